#pragma once

#include <QString>

#include <functional>
#include <string>

namespace Veridock::QDependent::LicenceLink {

// Opens the licence agreement a link of the user form points to with the user's default browser, in
// the user's own session (never elevated) through openAsUser, the platform's way to do so. False, with
// an ERROR record, for anything but a plain http or https address or when it cannot be opened.
bool Open(const QString& link,
          const std::function<bool(const std::string& context, const std::string& address)>& openAsUser);

} // namespace Veridock::QDependent::LicenceLink
