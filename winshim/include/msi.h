#pragma once
// The Windows Installer entry points the platform layer calls: real .msi packages installed into
// the emulated machine (registry, Uninstall entry, files in drive_c).

#include <windows.h>

typedef enum tagINSTALLUILEVEL
{
    INSTALLUILEVEL_NOCHANGE = 0,
    INSTALLUILEVEL_DEFAULT = 1,
    INSTALLUILEVEL_NONE = 2,
    INSTALLUILEVEL_BASIC = 3,
    INSTALLUILEVEL_REDUCED = 4,
    INSTALLUILEVEL_FULL = 5,
    INSTALLUILEVEL_HIDECANCEL = 0x20,
    INSTALLUILEVEL_PROGRESSONLY = 0x40,
    INSTALLUILEVEL_ENDDIALOG = 0x80,
    INSTALLUILEVEL_SOURCERESONLY = 0x100,
} INSTALLUILEVEL;

// Sets the UI level of this process's installations; answers the previous level, or
// INSTALLUILEVEL_NOCHANGE for a level it does not know.
INSTALLUILEVEL MsiSetInternalUI(INSTALLUILEVEL level, HWND* window);

// Installs a package with public properties given as NAME=value (value quoted when it holds
// blanks). Answers ERROR_SUCCESS, ERROR_SUCCESS_REBOOT_REQUIRED or an ERROR_INSTALL_* code.
UINT MsiInstallProductW(LPCWSTR packagePath, LPCWSTR commandLine);
UINT MsiInstallProductA(LPCSTR packagePath, LPCSTR commandLine);
