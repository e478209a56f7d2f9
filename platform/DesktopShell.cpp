// An elevated process cannot hand its own children the user's token, but the desktop shell runs with
// it: the documented way is to ask the shell's own Shell application object to start the program.
// The chain: the shell windows collection, its desktop window, that window's top-level browser, the
// browser's active view, the view's background object, and its Shell application object.
#include "platform/DesktopShell.h"

#include "platform/ComRef.h"
#include "platform/RegistryLookups.h"
#include "platform/SystemError.h"

#include "core/Log.h"
#include "core/TextEncoding.h"

#include <windows.h>

#include <exdisp.h>
#include <objbase.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstdio>

namespace Veridock::Platform {

namespace {

class Variant
{
public:
    Variant() { VariantInit(&value_); }
    explicit Variant(const std::wstring& text) : Variant()
    {
        value_.vt = VT_BSTR;
        value_.bstrVal = SysAllocString(text.c_str());
    }
    explicit Variant(LONG number) : Variant()
    {
        value_.vt = VT_I4;
        value_.lVal = number;
    }
    ~Variant() { VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT& get() { return value_; }

private:
    VARIANT value_;
};

// The thread's apartment for the calls; one of the other kind serves as it is (the shell's objects
// live in its own process, so either kind reaches them).
class Apartment
{
public:
    Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Apartment()
    {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    HRESULT Result() const { return result_ == RPC_E_CHANGED_MODE ? S_OK : result_; }

private:
    HRESULT result_;
};

std::string Hex(HRESULT result)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(result)));
    return text;
}

bool Failed(const std::string& context, const char* step, HRESULT result)
{
    Core::Log(context + ": not started through the desktop shell: " + step + ": " + Hex(result) + " " +
                  ErrorText(SystemError(result)),
              Core::LogLevel::Error, true);
    return false;
}

} // namespace

bool StartFromDesktop(const std::string& context, const std::wstring& file, const std::wstring& parameters)
{
    const Apartment apartment;
    if (FAILED(apartment.Result()))
        return Failed(context, "CoInitializeEx", apartment.Result());
    ComRef<IShellWindows> windows;
    // The collection is served by the running shell; without one the class is not there at all.
    HRESULT result =
        CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.Out());
    if (result == REGDB_E_CLASSNOTREG) {
        Core::Log(
            context +
                ": not started: no desktop shell runs in the user's session (CoCreateInstance(CLSID_ShellWindows): " +
                Hex(result) + "); it is never started with this program's elevation",
            Core::LogLevel::Error, true);
        return false;
    }
    if (FAILED(result))
        return Failed(context, "CoCreateInstance(CLSID_ShellWindows)", result);
    Variant desktop(static_cast<LONG>(CSIDL_DESKTOP));
    Variant root;
    long hwnd = 0;
    ComRef<IDispatch> window;
    result = windows->FindWindowSW(&desktop.get(), &root.get(), SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, window.Put());
    if (result == S_FALSE || (SUCCEEDED(result) && !window.get())) {
        Core::Log(context + ": not started: the desktop shell has no desktop window; it is never started with this "
                            "program's elevation",
                  Core::LogLevel::Error, true);
        return false;
    }
    if (FAILED(result))
        return Failed(context, "IShellWindows::FindWindowSW", result);
    ComRef<IServiceProvider> services;
    if (FAILED(result = window->QueryInterface(IID_IServiceProvider, services.Out())))
        return Failed(context, "QueryInterface(IServiceProvider)", result);
    ComRef<IShellBrowser> browser;
    if (FAILED(result = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Out())))
        return Failed(context, "QueryService(SID_STopLevelBrowser)", result);
    ComRef<IShellView> view;
    if (FAILED(result = browser->QueryActiveShellView(view.Put())))
        return Failed(context, "IShellBrowser::QueryActiveShellView", result);
    ComRef<IDispatch> background;
    if (FAILED(result = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Out())))
        return Failed(context, "IShellView::GetItemObject", result);
    ComRef<IShellFolderViewDual> folderView;
    if (FAILED(result = background->QueryInterface(IID_IShellFolderViewDual, folderView.Out())))
        return Failed(context, "QueryInterface(IShellFolderViewDual)", result);
    ComRef<IDispatch> application;
    if (FAILED(result = folderView->get_Application(application.Put())))
        return Failed(context, "IShellFolderViewDual::get_Application", result);
    ComRef<IShellDispatch2> shell;
    if (FAILED(result = application->QueryInterface(IID_IShellDispatch2, shell.Out())))
        return Failed(context, "QueryInterface(IShellDispatch2)", result);

    BSTR fileText = SysAllocString(file.c_str());
    if (!fileText)
        return Failed(context, "SysAllocString", E_OUTOFMEMORY);
    Variant arguments(parameters);
    Variant directory;
    Variant verb(std::wstring(L"open"));
    Variant show(static_cast<LONG>(SW_SHOWNORMAL));
    result = shell->ShellExecute(fileText, arguments.get(), directory.get(), verb.get(), show.get());
    SysFreeString(fileText);
    // The shell answers S_FALSE when it could not start the file (and tells the user itself).
    if (result == S_FALSE) {
        Core::Log(context + ": the desktop shell could not start \"" + Core::WideToUtf8(file) + "\"",
                  Core::LogLevel::Error, true);
        return false;
    }
    if (FAILED(result))
        return Failed(context, "IShellDispatch2::ShellExecute", result);
    return true;
}

bool OpenAddressAsUser(const std::string& context, const std::string& address)
{
    return StartFromDesktop(context, Core::Utf8ToWide(address), std::wstring());
}

} // namespace Veridock::Platform
