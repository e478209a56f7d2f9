// The desktop shell of the signed-in user's session as another program reaches it: its shell
// windows collection, the desktop window in it, the desktop's view and the Shell application
// object. ShellExecute there starts programs from the shell's process, so they get the shell's
// token: the user's filtered one, not the elevated token of the program that asked.
#include "DesktopShell.h"

#include "Internal.h"

#include "machine/MachineFolder.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>

// These are the identifiers the Find methods and QueryService compare against. A caller's riid
// must equal one of them bit for bit, or Query answers E_NOINTERFACE.
const CLSID CLSID_ShellWindows = {0x9BA05972, 0xF6A8, 0x11CF, {0xA4, 0x42, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x39}};
const IID IID_IShellWindows = {0x85CB6900, 0x4D95, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
const IID IID_IServiceProvider = {0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
const GUID SID_STopLevelBrowser = {0x4C96BE40, 0x915C, 0x11CF, {0x99, 0xD3, 0x00, 0xAA, 0x00, 0x4A, 0xE8, 0x37}};
const IID IID_IShellBrowser = {0x000214E2, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellView = {0x000214E3, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellFolderViewDual = {0xE7A1AF80, 0x4D96, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
const IID IID_IShellDispatch = {0xD8F015C0, 0xC278, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IShellDispatch2 = {0xA4C6892C, 0x3BA9, 0x11D2, {0x9D, 0xEA, 0x00, 0xC0, 0x4F, 0xB1, 0x61, 0x62}};

namespace {

// The machine has no window manager: the desktop's window is one handle that names nothing else.
constexpr long kDesktopWindow = 0x10010;

// Reads the machine's facts afresh on every call. A failure to read them counts the same as a
// machine without a desktop shell, so CreateShellWindows and FindWindowSW both then act as if no
// shell were running.
bool DesktopShellRunning()
{
    WinShim::MachineFacts facts;
    return WinShim::CurrentFacts(facts) && facts.desktopShell;
}

// Reference counting; Derived answers which of its interfaces riid names (nullptr for none).
template <typename Derived> class Counted
{
public:
    virtual ~Counted() = default;

protected:
    // Asks Derived::Find for the pointer, so each class lists the IIDs it answers in one place.
    // The count rises only on success. On failure *object is left as the nullptr Find returned.
    HRESULT Query(REFIID riid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = static_cast<Derived*>(this)->Find(riid);
        if (!*object)
            return E_NOINTERFACE;
        ++references_;
        return S_OK;
    }
    ULONG Add() { return ++references_; }
    // Decrement and read happen in one atomic step, so exactly one Release sees zero and deletes.
    // The virtual destructor lets delete through the Counted base destroy the whole derived
    // object.
    ULONG Drop()
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // Starts at 1 because the creator holds the first reference. Each new object is therefore
    // either handed out as it is (get_Application, QueryActiveShellView, FindWindowSW) or queried
    // once and then released (GetItemObject, CreateShellWindows).
    std::atomic<ULONG> references_{1};
};

// Late binding (type information, names, Invoke) is not modelled: callers here bind early.
#define WINSHIM_EARLY_BOUND_DISPATCH                                                                               \
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override                                              \
    {                                                                                                              \
        if (count)                                                                                                 \
            *count = 0;                                                                                            \
        return count ? S_OK : E_POINTER;                                                                           \
    }                                                                                                              \
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                  \
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, struct tagDISPPARAMS*, VARIANT*,                  \
                                     struct tagEXCEPINFO*, UINT*) override                                         \
    {                                                                                                              \
        return E_NOTIMPL;                                                                                          \
    }

// Routes IUnknown to the Counted base. A class using this must derive from Counted of itself and
// declare a public Find, which Query reaches through static_cast.
#define WINSHIM_COUNTED_UNKNOWN                                                                                    \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override { return Query(riid, object); } \
    ULONG STDMETHODCALLTYPE AddRef() override { return Add(); }                                                    \
    ULONG STDMETHODCALLTYPE Release() override { return Drop(); }

// Follows one level of VT_VARIANT|VT_BYREF, as script callers pass it. Any non-string type, a null
// BSTR or an empty variant gives an empty string, which the callers treat as not given. The length
// comes from SysStringLen, not from a terminator.
std::string Text(const VARIANT& value)
{
    const VARIANT& v = value.vt == (VT_VARIANT | VT_BYREF) && value.pvarVal ? *value.pvarVal : value;
    return v.vt == VT_BSTR && v.bstrVal ? WinShim::Narrow(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal)))
                                        : std::string();
}

// IShellDispatch2 derives through IShellDispatch from IDispatch, so one static_cast pointer serves
// all four IIDs. Only ShellExecute does work.
class ShellApplication final : public IShellDispatch2, public Counted<ShellApplication>
{
public:
    WINSHIM_COUNTED_UNKNOWN
    WINSHIM_EARLY_BOUND_DISPATCH
    void* Find(REFIID riid)
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IShellDispatch || riid == IID_IShellDispatch2)
            return static_cast<IShellDispatch2*>(this);
        return nullptr;
    }
    // The fifth argument, the show mode, is ignored. The result of ShellStart is read like a
    // ShellExecute instance value: 33 or more gives S_OK, and 32 or less gives S_FALSE. A null or
    // empty file also gives S_FALSE, never an error HRESULT.
    HRESULT STDMETHODCALLTYPE ShellExecute(BSTR file, VARIANT arguments, VARIANT directory, VARIANT verb,
                                           VARIANT) override
    {
        if (!file || SysStringLen(file) == 0)
            return S_FALSE;
        // The shell's own folder is the working folder of what it starts without one.
        std::string folder = Text(directory);
        // For example, a directory of VT_EMPTY and a zero-length BSTR both end up with this fixed
        // folder.
        if (folder.empty())
            folder = "C:\\Windows\\System32";
        const INT_PTR started = WinShim::ShellStart(Text(verb), WinShim::Narrow(std::wstring_view(file, SysStringLen(file))),
                                                    Text(arguments), folder, true);
        return started > 32 ? S_OK : S_FALSE;
    }
};

// The background object of the desktop's view. Each get_Application call hands out a fresh
// ShellApplication, owned by the caller through the reference it was born with.
class FolderViewDual final : public IShellFolderViewDual, public Counted<FolderViewDual>
{
public:
    WINSHIM_COUNTED_UNKNOWN
    WINSHIM_EARLY_BOUND_DISPATCH
    void* Find(REFIID riid)
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IShellFolderViewDual)
            return static_cast<IShellFolderViewDual*>(this);
        return nullptr;
    }
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override
    {
        if (!application)
            return E_POINTER;
        *application = new ShellApplication;
        return S_OK;
    }
};

class DesktopView final : public IShellView, public Counted<DesktopView>
{
public:
    WINSHIM_COUNTED_UNKNOWN
    void* Find(REFIID riid)
    {
        return riid == IID_IUnknown || riid == IID_IShellView ? static_cast<IShellView*>(this) : nullptr;
    }
    // Creates the background, lets QueryInterface add the caller's reference, then drops the
    // creation reference. On success the caller holds the only reference. On an unsupported riid
    // the object is deleted here and *object stays nullptr.
    HRESULT STDMETHODCALLTYPE GetItemObject(UINT item, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // The desktop's view selects nothing: only its background has an object.
        if (item != SVGIO_BACKGROUND)
            return E_INVALIDARG;
        auto* background = new FolderViewDual;
        const HRESULT result = background->QueryInterface(riid, object);
        background->Release();
        return result;
    }
};

// The desktop window as the shell windows collection hands it out, and the browser that hosts its view.
class DesktopWindow final : public IDispatch, public IServiceProvider, public IShellBrowser,
                            public Counted<DesktopWindow>
{
public:
    WINSHIM_COUNTED_UNKNOWN
    WINSHIM_EARLY_BOUND_DISPATCH
    void* Find(REFIID riid)
    {
        // IUnknown is answered with the IDispatch base, so every query for IUnknown returns the
        // same pointer, which COM identity comparisons rely on.
        if (riid == IID_IUnknown || riid == IID_IDispatch)
            return static_cast<IDispatch*>(this);
        if (riid == IID_IServiceProvider)
            return static_cast<IServiceProvider*>(this);
        if (riid == IID_IShellBrowser)
            return static_cast<IShellBrowser*>(this);
        return nullptr;
    }
    // Only the top-level browser service is offered, and it is this same object. For example,
    // SID_STopLevelBrowser with IID_IShellBrowser returns the IShellBrowser base with one more
    // reference.
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (service != SID_STopLevelBrowser)
            return E_NOINTERFACE;
        return QueryInterface(riid, object);
    }
    // Each call makes a new DesktopView rather than sharing one, and the caller owns its starting
    // reference.
    HRESULT STDMETHODCALLTYPE QueryActiveShellView(IShellView** view) override
    {
        if (!view)
            return E_POINTER;
        *view = new DesktopView;
        return S_OK;
    }
};

class ShellWindows final : public IShellWindows, public Counted<ShellWindows>
{
public:
    WINSHIM_COUNTED_UNKNOWN
    WINSHIM_EARLY_BOUND_DISPATCH
    void* Find(REFIID riid)
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IShellWindows)
            return static_cast<IShellWindows*>(this);
        return nullptr;
    }
    // Only the desktop is ever found. The location must be CSIDL_DESKTOP as a 4-byte or 2-byte
    // integer, the class must include SWC_DESKTOP, and the shell must be running. Anything else
    // returns S_FALSE with *hwnd 0 and *window nullptr, and the second location argument is never
    // read.
    HRESULT STDMETHODCALLTYPE FindWindowSW(VARIANT* location, VARIANT*, int windowClass, long* hwnd, int options,
                                           IDispatch** window) override
    {
        if (!hwnd || !window || !location)
            return E_POINTER;
        *hwnd = 0;
        *window = nullptr;
        // The collection holds the desktop only (no folder windows are open): it is found by CSIDL_DESKTOP.
        const VARIANT& at =
            location->vt == (VT_VARIANT | VT_BYREF) && location->pvarVal ? *location->pvarVal : *location;
        // A script passing the constant as a short arrives as VT_I2, while a caller filling lVal
        // arrives as VT_I4; both match.
        const bool desktop = (at.vt == VT_I4 && at.lVal == CSIDL_DESKTOP) || (at.vt == VT_I2 && at.iVal == CSIDL_DESKTOP);
        if (!desktop || !(windowClass & SWC_DESKTOP) || !DesktopShellRunning())
            return S_FALSE;
        *hwnd = kDesktopWindow;
        // Without SWFO_NEEDDISPATCH the caller gets only the handle and S_OK, and *window stays
        // nullptr.
        if (options & SWFO_NEEDDISPATCH)
            *window = static_cast<IDispatch*>(new DesktopWindow);
        return S_OK;
    }
};

} // namespace

namespace WinShim {

// A request lacking CLSCTX_LOCAL_SERVER, such as CLSCTX_INPROC_SERVER alone, is reported as an
// unregistered class, and so is a machine without the shell. The new collection gains the caller's
// reference from QueryInterface and loses its creation reference to Release, so an unsupported
// riid or a null out-pointer frees it at once.
HRESULT CreateShellWindows(DWORD context, REFIID riid, void** object)
{
    if (!(context & CLSCTX_LOCAL_SERVER) || !DesktopShellRunning())
        return REGDB_E_CLASSNOTREG;
    auto* windows = new ShellWindows;
    const HRESULT result = windows->QueryInterface(riid, object);
    windows->Release();
    return result;
}

} // namespace WinShim
