#pragma once

namespace Veridock::Platform {

// A second start of the program, in the foreground, lets the first one's window come to the front:
// Windows lets only the foreground process hand the foreground on.
void AllowForegroundHandOver();

} // namespace Veridock::Platform
