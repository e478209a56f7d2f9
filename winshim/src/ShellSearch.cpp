#include "ShellSearch.h"

#include "AnsiCodePage.h"
#include "MachineEnvironment.h"

#include "machine/HostPath.h"

#include <windows.h>
#include <winreg.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace WinShim {

namespace {

bool IsFile(const std::string& host)
{
    struct stat info
    {
    };
    return !host.empty() && stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool HasExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot + 1 < name.size();
}

// The default value of App Paths\<name>: the program's full path, perhaps quoted, perhaps with variables.
std::string AppPath(HKEY root, const std::string& name)
{
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueA(root, key.c_str(), "", RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return {};
    std::string path = ExpandMachineVariables(AnsiToUtf8(buffer));
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    return path;
}

// The folders of the machine's Path variable (never the host's PATH).
void AddPathFolders(std::vector<std::string>& folders)
{
    std::string path;
    if (!MachineVariable("Path", path))
        return;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(';', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
}

// The host file of the first folder (a Windows path) that holds file.
std::string FindInFolders(const std::vector<std::string>& folders, const std::string& file)
{
    for (const std::string& folder : folders) {
        const std::string candidate = HostPath(std::string_view(folder + "\\" + file)).string();
        if (IsFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace

std::string ProgramPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return WindowsPathOf(std::string(path, static_cast<size_t>(length)));
}

std::string ShellFindProgram(const std::string& name)
{
    const std::string file = HasExtension(name) ? name : name + ".exe";
    std::vector<std::string> folders{CurrentFolder(), "C:\\Windows", "C:\\Windows\\System32"};
    AddPathFolders(folders);
    const std::string found = FindInFolders(folders, file);
    if (!found.empty())
        return found;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const std::string registered = AppPath(root, Utf8ToAnsi(file));
        if (!registered.empty() && IsFile(HostPath(std::string_view(registered)).string()))
            return HostPath(std::string_view(registered)).string();
    }
    return {};
}

std::string ProcessFindProgram(const std::string& name)
{
    const std::string file = HasExtension(name) ? name : name + ".exe";
    std::vector<std::string> folders;
    // A program outside the machine has no folder on it to search.
    const std::string program = ProgramPath();
    const size_t slash = program.rfind('\\');
    if (program.size() > 2 && program[1] == ':' && slash != std::string::npos)
        folders.push_back(program.substr(0, slash));
    for (const char* folder : {"", "C:\\Windows\\System32", "C:\\Windows\\System", "C:\\Windows"})
        folders.push_back(*folder ? folder : CurrentFolder());
    AddPathFolders(folders);
    return FindInFolders(folders, file);
}

} // namespace WinShim
