#pragma once

#include "core/Services.h"

namespace Veridock::QDependent {

// The start-up steps of the main window's Init that belong to the application frame: the
// endpoints, remote logging on, the application-information record and the fonts.
void RunFrameStartup(const Core::Services& services);

} // namespace Veridock::QDependent
