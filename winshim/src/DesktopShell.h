#pragma once

#include <unknwn.h>

namespace WinShim {

// The shell windows collection of the running desktop shell, for CoCreateInstance: the shell
// registers it when it starts, so without one (machine.json "desktopShell": false) the class is not
// registered. It lives in the shell's process, so only CLSCTX_LOCAL_SERVER reaches it.
HRESULT CreateShellWindows(DWORD context, REFIID riid, void** object);

} // namespace WinShim
