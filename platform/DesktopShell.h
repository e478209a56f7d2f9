#pragma once

#include <string>

namespace Veridock::Platform {

// Starts file (a program or an address) with parameters from the desktop shell of the signed-in
// user's session, so that it runs with the user's own token and never with this process's elevated
// one. Without a desktop shell (a service session, Explorer not running) nothing is started: there
// is no fallback to starting it from here. Each failure writes an ERROR record under context.
bool StartFromDesktop(const std::string& context, const std::wstring& file, const std::wstring& parameters);

// Opens a web address with the signed-in user's default handler, in the user's own session and never
// with this program's elevation. False (with its ERROR record under context) when it cannot.
bool OpenAddressAsUser(const std::string& context, const std::string& address);

} // namespace Veridock::Platform
