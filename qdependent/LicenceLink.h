#pragma once

#include <QString>

namespace Veridock::QDependent::LicenceLink {

// Opens the licence agreement a link of the user form points to with the user's default browser, in
// the user's own session (never elevated). False, with an ERROR record, for anything but a plain
// http or https address or when it cannot be opened.
bool Open(const QString& link);

} // namespace Veridock::QDependent::LicenceLink
