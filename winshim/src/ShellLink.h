#pragma once
// The shell link class behind CLSID_ShellLink.

#include <shobjidl.h>

namespace WinShim {

// A new link object asked for one of its interfaces; the caller owns that one reference.
HRESULT CreateShellLink(REFIID riid, void** object);

} // namespace WinShim
