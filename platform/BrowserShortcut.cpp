// WebBrowser::CreateShortcut: a shell link to the browser on the user's desktop, through COM.
#include "platform/WebBrowser.h"

#include "platform/ComRef.h"
#include "platform/SystemError.h"
#include "platform/SystemPath.h"

#include "core/TextEncoding.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <system_error>

namespace Veridock::Platform {

namespace {

[[noreturn]] void Raise(long result, const char* message)
{
    throw std::system_error(SystemError(result), message);
}

// Balances one successful CoInitialize, "already initialized" included.
class ComScope
{
public:
    ComScope()
    {
        const HRESULT result = CoInitialize(nullptr);
        if (FAILED(result))
            Raise(result, "CoInitialize has returned an error");
    }
    ~ComScope() { CoUninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

// The text in a buffer of MAX_PATH wide characters. Text that does not fit is refused rather
// than cut short (the converter leaves a too small buffer without its terminating NUL).
void ToPathBuffer(const std::string& utf8, WCHAR (&buffer)[MAX_PATH], const char* message)
{
    if (MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, buffer, MAX_PATH) == 0)
        Raise(HRESULT_FROM_WIN32(GetLastError()), message);
}

} // namespace

void WebBrowser::CreateShortcut(const std::string& arguments, const std::string& shortcutName,
                                const std::string& iconPath)
{
    // Declared first so the interfaces are released before COM is uninitialized.
    ComScope com;
    ComRef<IShellLinkW> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Out());
    if (FAILED(result))
        Raise(result, "CoCreateInstance has returned an error");
    if (FAILED(result = link->SetPath(programCommand_.c_str())))
        Raise(result, "shell_link->SetPath has returned an error");

    WCHAR buffer[MAX_PATH] = {};
    const char* const argumentsFailed = "shell_link->SetArguments has returned an error";
    ToPathBuffer(arguments, buffer, argumentsFailed);
    if (FAILED(result = link->SetArguments(buffer)))
        Raise(result, argumentsFailed);
    if (!iconPath.empty()) {
        const char* const iconFailed = "shell_link->SetIconLocation has returned an error";
        ToPathBuffer(iconPath, buffer, iconFailed);
        if (FAILED(result = link->SetIconLocation(buffer, 0)))
            Raise(result, iconFailed);
    }

    ComRef<IPersistFile> file;
    if (FAILED(result = link->QueryInterface(IID_IPersistFile, file.Out())))
        Raise(result, "shell_link->QueryInterface has returned an error");

    WCHAR desktop[MAX_PATH] = {};
    if (FAILED(result = SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, desktop)))
        Raise(result, "SHGetFolderPathW has returned an error");
    std::filesystem::path name = PathFromWide(desktop) / PathFromWide(Core::Utf8ToWide(shortcutName));
    name += ".lnk";
    if (FAILED(result = file->Save(Core::PathToWide(name).c_str(), TRUE)))
        Raise(result, "file->Save has returned an error");
}

} // namespace Veridock::Platform
