#include "HostPath.h"

#include "Utf8.h"

#include "MachineFolder.h"
#include "NameFold.h"

#include <cctype>
#include <vector>

namespace WinShim {

namespace fs = std::filesystem;

namespace {

// The entry of folder whose name equals name without regard to case, preferring an exact match.
fs::path MatchComponent(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    if (fs::exists(folder / name, ec))
        return folder / name;
    const std::string folded = FoldName(name);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (FoldName(it->path().filename().string()) == folded)
            return it->path();
    }
    return folder / name;
}

bool IsDrive(std::string_view text)
{
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// Adds the components of text (backslash-separated) to parts, resolving "." and "..": a ".." at the
// root stays at the root, as Windows' path normalization has it.
void AddComponents(std::string_view text, std::vector<std::string>& parts)
{
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\\', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
}

// The drive letter (lower case) and components of the current folder.
char CurrentComponents(std::vector<std::string>& parts)
{
    const std::string folder = CurrentFolder();
    AddComponents(std::string_view(folder).substr(2), parts);
    return static_cast<char>(std::tolower(static_cast<unsigned char>(folder[0])));
}

} // namespace

std::string CurrentFolder()
{
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    const std::string text = ec ? std::string() : WindowsPathOf(here);
    return IsDrive(text) ? text : std::string("C:\\");
}

fs::path HostPath(std::string_view windowsPath)
{
    std::string text(windowsPath);
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    std::string_view rest = text;
    // \\?\C:\x and \\.\C:\x name the same file as C:\x; what else follows them is a device or, like
    // \\server\share, a network path, and there is no network here.
    if (rest.substr(0, 4) == "\\\\?\\" || rest.substr(0, 4) == "\\\\.\\") {
        rest.remove_prefix(4);
        if (!IsDrive(rest) || (rest.size() > 2 && rest[2] != '\\'))
            return {};
    } else if (rest.substr(0, 2) == "\\\\") {
        return {};
    }
    std::vector<std::string> parts;
    char letter = 0;
    if (IsDrive(rest)) {
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
        rest.remove_prefix(2);
        // "C:name" is relative to the drive's current folder; only the current drive has one here.
        if (rest.empty() || rest[0] != '\\') {
            std::vector<std::string> current;
            if (CurrentComponents(current) == letter)
                parts = current;
        }
    } else if (!rest.empty() && rest[0] == '\\') {
        std::vector<std::string> current;
        letter = CurrentComponents(current);
    } else {
        letter = CurrentComponents(parts);
    }
    AddComponents(rest, parts);
    const fs::path machine = CurrentMachine();
    if (machine.empty())
        return {};
    fs::path host = letter == 'c' ? DriveC(machine) : machine / (std::string("drive_") + letter);
    for (const std::string& part : parts)
        host = MatchComponent(host, part);
    return host;
}

fs::path HostPath(std::wstring_view windowsPath)
{
    return HostPath(std::string_view(WideToUtf8(windowsPath)));
}

std::string WindowsPathOf(const fs::path& host)
{
    const std::string drive = DriveC(MachineFolder()).lexically_normal().string();
    std::string text = fs::absolute(host).lexically_normal().string();
    if (text.compare(0, drive.size(), drive) != 0 || (text.size() > drive.size() && text[drive.size()] != '/'))
        return host.string();
    std::string rest = text.substr(drive.size());
    for (char& c : rest) {
        if (c == '/')
            c = '\\';
    }
    return "C:" + (rest.empty() ? std::string("\\") : rest);
}

} // namespace WinShim
