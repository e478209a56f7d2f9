#pragma once
// Cases shared by the Linux build (against winshim) and the Windows build that Wine runs: where Wine
// is known to answer differently from Windows, the case is skipped there, naming what Windows
// documents. tests/wine/README.md lists every such case.

#include <windows.h>

#include <gtest/gtest.h>

namespace Veridock::Test {

// True in a Windows build that Wine runs; false on Windows itself and against winshim.
inline bool RunningUnderWine()
{
#ifdef _WIN32
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

} // namespace Veridock::Test

#define VERIDOCK_SKIP_UNDER_WINE(windowsBehaviour)                                                                    \
    do {                                                                                                               \
        if (::Veridock::Test::RunningUnderWine())                                                                      \
            GTEST_SKIP() << "Wine differs from Windows, which " << (windowsBehaviour);                                \
    } while (false)
