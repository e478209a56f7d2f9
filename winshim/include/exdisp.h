#pragma once
// The shell windows collection (CLSID_ShellWindows): the open shell windows of the signed-in user's
// session and its desktop, served by the desktop shell's own process.

#include <oleauto.h>

// ShellWindowTypeConstants
#define SWC_EXPLORER 0x0
#define SWC_BROWSER 0x1
#define SWC_3RDPARTY 0x2
#define SWC_CALLBACK 0x4
#define SWC_DESKTOP 0x8
// ShellWindowFindWindowOptions
#define SWFO_NEEDDISPATCH 0x1
#define SWFO_INCLUDEPENDING 0x2
#define SWFO_COOKIEPASSED 0x4

// The member the platform calls; the collection's enumeration and registration members are left out.
struct IShellWindows : IDispatch
{
    // S_OK with the window; S_FALSE (hwnd 0, no object) when none matches; E_NOINTERFACE when one
    // matches but SWFO_NEEDDISPATCH asked for an object it cannot give.
    virtual HRESULT STDMETHODCALLTYPE FindWindowSW(VARIANT* location, VARIANT* locationRoot, int windowClass,
                                                   long* hwnd, int options, IDispatch** window) = 0;
};

extern const CLSID CLSID_ShellWindows;
extern const IID IID_IShellWindows;
