#include "Internal.h"

#include "msi/Installer.h"

#include <msi.h>

#include <atomic>

namespace {

std::atomic<int> uiLevel{INSTALLUILEVEL_DEFAULT};

} // namespace

INSTALLUILEVEL MsiSetInternalUI(INSTALLUILEVEL level, HWND* window)
{
    const int base = level & 0x0F;
    const int flags = level & ~0x0F;
    if (base > INSTALLUILEVEL_FULL || (flags & ~(INSTALLUILEVEL_HIDECANCEL | INSTALLUILEVEL_PROGRESSONLY |
                                                 INSTALLUILEVEL_ENDDIALOG | INSTALLUILEVEL_SOURCERESONLY)))
        return INSTALLUILEVEL_NOCHANGE;
    if (window)
        *window = nullptr;
    if (level == INSTALLUILEVEL_NOCHANGE)
        return static_cast<INSTALLUILEVEL>(uiLevel.load());
    return static_cast<INSTALLUILEVEL>(uiLevel.exchange(level));
}

UINT MsiInstallProductW(LPCWSTR packagePath, LPCWSTR commandLine)
{
    if (!packagePath || !*packagePath)
        return ERROR_INVALID_PARAMETER;
    std::string reason;
    return WinShim::Msi::Install(WinShim::Narrow(packagePath), commandLine ? WinShim::Narrow(commandLine) : "",
                                 uiLevel.load() & 0x0F, reason);
}

UINT MsiInstallProductA(LPCSTR packagePath, LPCSTR commandLine)
{
    return MsiInstallProductW(packagePath ? WinShim::Widen(packagePath).c_str() : nullptr,
                              commandLine ? WinShim::Widen(commandLine).c_str() : nullptr);
}
