// An executable installer fixture for the Windows product's run under Wine, as the Linux build's
// script fixture behaves: it hands the work to a child of its own and ends at once; the child
// puts the product's folder in place and its Uninstall entry (32-bit view) after a while.
//   /fail           end with exit code 1 and install nothing
//   /child=SECONDS  how long the child works (default 4)
#include <windows.h>

#include <string>

namespace {

const wchar_t* const kFolder = L"C:\\Program Files (x86)\\" VERIDOCK_FIXTURE_FOLDER;

bool SetText(HKEY key, const wchar_t* name, const std::wstring& value)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

int Work(DWORD seconds)
{
    Sleep(seconds * 1000);
    const std::wstring folder = kFolder;
    for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
        CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    HKEY key = nullptr;
    const std::wstring path =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" VERIDOCK_FIXTURE_PRODUCT;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    const bool written = SetText(key, L"DisplayName", VERIDOCK_FIXTURE_PRODUCT) &&
                         SetText(key, L"DisplayVersion", VERIDOCK_FIXTURE_VERSION) &&
                         SetText(key, L"Publisher", VERIDOCK_FIXTURE_PUBLISHER) &&
                         SetText(key, L"InstallLocation", folder + L"\\");
    RegCloseKey(key);
    return written ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    DWORD seconds = 4;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"/fail")
            return 1;
        if (arg.rfind(L"/child=", 0) == 0)
            seconds = static_cast<DWORD>(std::stoul(arg.substr(7)));
        if (arg == L"/work")
            return Work(seconds);
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" /work /child=" + std::to_wstring(seconds);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
