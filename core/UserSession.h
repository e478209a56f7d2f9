#pragma once

#include <string>

namespace Veridock::Core {

// Opens a web address with the signed-in user's default handler, in the user's own session and never
// with this program's elevation. False (with its ERROR record under context) when it cannot.
bool OpenAddressAsUser(const std::string& context, const std::string& address);

} // namespace Veridock::Core
