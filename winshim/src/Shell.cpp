#include "AnsiCodePage.h"
#include "Internal.h"
#include "ShellSearch.h"
#include "UrlAssociation.h"

#include "machine/HostPath.h"
#include "machine/MachineFolder.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The folder behind a CSIDL on the current machine, as Windows names it; empty for one the machine lacks.
std::string FolderOf(int folder)
{
    WinShim::MachineFacts facts;
    if (WinShim::CurrentMachine().empty() || !WinShim::CurrentFacts(facts))
        return {};
    const std::string profile = "C:\\Users\\" + WinShim::ProfileName(facts.user);
    switch (folder) {
    case CSIDL_APPDATA:
        return profile + "\\AppData\\Roaming";
    case CSIDL_LOCAL_APPDATA:
        return profile + "\\AppData\\Local";
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return profile + "\\Desktop";
    case CSIDL_PROFILE:
        return profile;
    case CSIDL_COMMON_APPDATA:
        return "C:\\ProgramData";
    case CSIDL_COMMON_DESKTOPDIRECTORY:
        return "C:\\Users\\Public\\Desktop";
    case CSIDL_WINDOWS:
        return "C:\\Windows";
    case CSIDL_SYSTEM:
        return "C:\\Windows\\System32";
    case CSIDL_PROGRAM_FILES:
        return "C:\\Program Files";
    case CSIDL_PROGRAM_FILESX86:
        return "C:\\Program Files (x86)";
    default:
        return {};
    }
}

HINSTANCE Result(INT_PTR code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

} // namespace

namespace WinShim {

INT_PTR ShellStart(const std::string& verb, const std::string& requested, const std::string& parameters,
                   const std::string& directory, bool limitedToken)
{
    if (!verb.empty() && verb != "open" && verb != "runas") {
        SetLastError(ERROR_NO_ASSOCIATION);
        return SE_ERR_NOASSOC;
    }
    // An address opens with the handler registered for its scheme.
    std::string file = requested;
    if (IsUrl(requested)) {
        file = UrlCommand(requested);
        if (file.empty()) {
            SetLastError(ERROR_NO_ASSOCIATION);
            return SE_ERR_NOASSOC;
        }
    }
    // A program command as the registry keeps it: the program in quotes, maybe followed by arguments.
    std::vector<std::string> argv{file};
    if (!file.empty() && file.front() == '"') {
        argv.clear();
        for (const std::wstring& part : WinShim::SplitCommandLine(WinShim::Widen(file)))
            argv.push_back(WinShim::Narrow(part));
    }
    if (argv.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return SE_ERR_FNF;
    }
    DWORD status = ERROR_FILE_NOT_FOUND;
    // A plain name is sought where the shell seeks it; a path is taken as it is.
    const bool plain = argv.front().find_first_of("/\\:") == std::string::npos;
    const std::string program =
        plain ? WinShim::ShellFindProgram(argv.front()) : WinShim::ResolveProgram(argv.front(), status);
    if (program.empty()) {
        SetLastError(status);
        return SE_ERR_FNF;
    }
    WinShim::MakeProgramRunnable(program);
    // Only programs start here; a document would need a file association the machine lacks.
    if (access(program.c_str(), X_OK) != 0) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return SE_ERR_NOASSOC;
    }
    const std::vector<std::wstring> split = WinShim::SplitCommandLine(WinShim::Widen("x " + parameters));
    for (size_t k = 1; k < split.size(); ++k)
        argv.push_back(WinShim::Narrow(split[k]));
    pid_t pid = -1;
    status =
        WinShim::SpawnProcess(program, argv, directory.empty() ? std::string() : WinShim::HostPath(directory).string(),
                              nullptr, -1, 1, 2, pid, limitedToken);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        // The file is there, so a missing file is the loader or interpreter it names.
        if (status == ERROR_FILE_NOT_FOUND)
            return SE_ERR_DLLNOTFOUND;
        if (status == ERROR_BAD_EXE_FORMAT)
            return ERROR_BAD_FORMAT;
        return status == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF;
    }
    // The caller does not wait; a child record collects the process when it ends.
    auto child = std::make_shared<WinShim::ChildProcess>();
    child->pid = pid;
    return 42;
}

} // namespace WinShim

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path)
{
    if (!path)
        return E_INVALIDARG;
    path[0] = L'\0';
    const std::string windows = FolderOf(folder & ~CSIDL_FLAG_CREATE);
    if (windows.empty())
        return E_INVALIDARG;
    const fs::path host = WinShim::HostPath(std::string_view(windows));
    std::error_code ec;
    if (!fs::is_directory(host, ec)) {
        if (!(folder & CSIDL_FLAG_CREATE))
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        fs::create_directories(host, ec);
        if (ec)
            return E_FAIL;
    }
    const std::wstring text = WinShim::Widen(windows);
    if (text.size() >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(path, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT)
{
    if (!file || !*file)
        return Result(SE_ERR_FNF);
    return Result(WinShim::ShellStart(verb ? WinShim::Narrow(verb) : "", WinShim::Narrow(file),
                                      parameters ? WinShim::Narrow(parameters) : "",
                                      directory ? WinShim::Narrow(directory) : "", false));
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT)
{
    if (!file || !*file)
        return Result(SE_ERR_FNF);
    const auto utf8 = [](LPCSTR text) { return text ? WinShim::AnsiToUtf8(text) : std::string(); };
    return Result(WinShim::ShellStart(utf8(verb), utf8(file), utf8(parameters), utf8(directory), false));
}
