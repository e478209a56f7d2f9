#include "HostPath.h"

#include "Utf8.h"

#include "MachineFolder.h"
#include "NameFold.h"

#include <cctype>

namespace WinShim {

namespace fs = std::filesystem;

namespace {

// The entry of folder whose name equals name without regard to case, preferring an exact match.
fs::path MatchComponent(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    if (name == "." || name == ".." || fs::exists(folder / name, ec))
        return folder / name;
    const std::string folded = FoldName(name);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (FoldName(it->path().filename().string()) == folded)
            return it->path();
    }
    return folder / name;
}

} // namespace

fs::path HostPath(std::string_view windowsPath)
{
    // A path rooted with a backslash (\Windows) is on the current drive, which is C:. UNC names
    // (\\server\share) are not.
    const bool rooted =
        !windowsPath.empty() && windowsPath[0] == '\\' && (windowsPath.size() == 1 || windowsPath[1] != '\\');
    std::string text = rooted ? "C:" + std::string(windowsPath) : std::string(windowsPath);
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    const bool drive = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
                       (text.size() == 2 || text[2] == '/');
    if (!drive)
        return fs::path(text);
    const fs::path machine = CurrentMachine();
    if (machine.empty())
        return fs::path(text);
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    fs::path host = letter == 'c' ? DriveC(machine) : machine / (std::string("drive_") + letter);
    size_t start = 3;
    while (start < text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            host = MatchComponent(host, text.substr(start, end - start));
        start = end + 1;
    }
    return host;
}

fs::path HostPath(std::wstring_view windowsPath)
{
    return HostPath(std::string_view(WideToUtf8(windowsPath)));
}

std::string WindowsPathOf(const fs::path& host)
{
    const std::string drive = DriveC(MachineFolder()).lexically_normal().string();
    std::string text = host.lexically_normal().string();
    if (text.compare(0, drive.size(), drive) != 0 || (text.size() > drive.size() && text[drive.size()] != '/'))
        return text;
    std::string rest = text.substr(drive.size());
    for (char& c : rest) {
        if (c == '/')
            c = '\\';
    }
    return "C:" + (rest.empty() ? std::string("\\") : rest);
}

} // namespace WinShim
