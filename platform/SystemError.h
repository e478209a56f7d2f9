#pragma once

#include <system_error>

namespace Veridock::Platform {

// The category of Windows status codes: the standard system category on Windows, and on the
// emulated machine one that gives the same texts for the same codes.
const std::error_category& SystemCategory();

inline std::error_code SystemError(long status)
{
    return std::error_code(static_cast<int>(status), SystemCategory());
}

// The ERROR record of a failure the C++ library reports (the file-system library), whose text is
// in the system's ANSI code page on Windows: "context: text".
void LogLibraryError(const char* context, const std::error_code& code);

} // namespace Veridock::Platform
