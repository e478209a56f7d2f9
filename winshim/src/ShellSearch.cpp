#include "ShellSearch.h"

#include "AnsiCodePage.h"
#include "MachineEnvironment.h"

#include "machine/HostPath.h"

#include <windows.h>
#include <winreg.h>

#include <sys/stat.h>
#include <vector>

namespace WinShim {

namespace {

bool IsFile(const std::string& host)
{
    struct stat info
    {
    };
    return stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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

} // namespace

std::string ShellFindProgram(const std::string& name)
{
    const std::string file = HasExtension(name) ? name : name + ".exe";
    std::vector<std::string> folders{"."};
    for (const char* folder : {"C:\\Windows", "C:\\Windows\\System32"})
        folders.push_back(HostPath(std::string_view(folder)).string());
    std::string path;
    if (MachineVariable("Path", path)) {
        for (size_t start = 0; start <= path.size();) {
            size_t end = path.find(';', start);
            if (end == std::string::npos)
                end = path.size();
            if (end > start)
                folders.push_back(HostPath(std::string_view(path).substr(start, end - start)).string());
            start = end + 1;
        }
    }
    for (const std::string& folder : folders) {
        const std::string candidate = HostPath(std::string_view(folder + "/" + file)).string();
        if (IsFile(candidate))
            return candidate;
    }
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const std::string registered = AppPath(root, Utf8ToAnsi(file));
        if (!registered.empty() && IsFile(HostPath(std::string_view(registered)).string()))
            return HostPath(std::string_view(registered)).string();
    }
    return {};
}

} // namespace WinShim
