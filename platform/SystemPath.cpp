#include "platform/SystemPath.h"

#ifndef _WIN32
#include "machine/HostPath.h"
#endif

namespace Veridock::Platform {

std::filesystem::path SystemPath(const std::wstring& windowsPath)
{
#ifdef _WIN32
    return std::filesystem::path(windowsPath);
#else
    return WinShim::HostPath(std::wstring_view(windowsPath));
#endif
}

} // namespace Veridock::Platform
