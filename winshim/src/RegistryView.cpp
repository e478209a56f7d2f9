#include "RegistryView.h"

#include "machine/NameFold.h"

#include <vector>

namespace WinShim {

namespace {

// Keys under SOFTWARE that one physical copy serves in both views (Windows 7 and later).
const char* const sharedKeys[] = {
    "Classes",
    "Microsoft\\COM3",
    "Microsoft\\Cryptography\\Calais\\Current",
    "Microsoft\\Cryptography\\Calais\\Readers",
    "Microsoft\\Cryptography\\Services",
    "Microsoft\\CTF\\SystemShared",
    "Microsoft\\CTF\\TIP",
    "Microsoft\\DFS",
    "Microsoft\\Driver Signing",
    "Microsoft\\EnterpriseCertificates",
    "Microsoft\\EventSystem",
    "Microsoft\\MSMQ",
    "Microsoft\\Non-Driver Signing",
    "Microsoft\\Notepad\\DefaultFonts",
    "Microsoft\\OLE",
    "Microsoft\\RAS",
    "Microsoft\\RPC",
    "Microsoft\\Shared Tools\\MSInfo",
    "Microsoft\\SystemCertificates",
    "Microsoft\\TermServLicensing",
    "Microsoft\\Transaction Server",
    "Microsoft\\Windows\\CurrentVersion\\App Paths",
    "Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap",
    "Microsoft\\Windows\\CurrentVersion\\Group Policy",
    "Microsoft\\Windows\\CurrentVersion\\Policies",
    "Microsoft\\Windows\\CurrentVersion\\PreviewHandlers",
    "Microsoft\\Windows\\CurrentVersion\\Setup",
    "Microsoft\\Windows\\CurrentVersion\\Telephony",
    "Microsoft\\Windows NT\\CurrentVersion\\Console",
    "Microsoft\\Windows NT\\CurrentVersion\\FontDpi",
    "Microsoft\\Windows NT\\CurrentVersion\\FontLink",
    "Microsoft\\Windows NT\\CurrentVersion\\FontMapper",
    "Microsoft\\Windows NT\\CurrentVersion\\Fonts",
    "Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
    "Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize",
    "Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
    "Microsoft\\Windows NT\\CurrentVersion\\LanguagePack",
    "Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
    "Microsoft\\Windows NT\\CurrentVersion\\Perflib",
    "Microsoft\\Windows NT\\CurrentVersion\\Ports",
    "Microsoft\\Windows NT\\CurrentVersion\\Print",
    "Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
    "Microsoft\\Windows NT\\CurrentVersion\\Time Zones",
    "Policies",
    "RegisteredApplications",
};

// Classes is shared except for these, which each view keeps apart.
const char* const redirectedClasses[] = {"CLSID", "DirectShow", "Interface", "Media Type", "MediaFoundation"};

std::vector<std::string> Split(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Whether parts[1..] begins with the components of prefix.
bool Under(const std::vector<std::string>& parts, std::string_view prefix)
{
    const std::vector<std::string> wanted = Split(prefix);
    if (parts.size() < wanted.size() + 1)
        return false;
    for (size_t k = 0; k < wanted.size(); ++k) {
        if (FoldName(parts[k + 1]) != FoldName(wanted[k]))
            return false;
    }
    return true;
}

} // namespace

std::string Wow32Path(std::string_view path)
{
    const std::vector<std::string> parts = Split(path);
    if (parts.empty() || FoldName(parts[0]) != FoldName("SOFTWARE"))
        return std::string(path);
    if (parts.size() > 1 && FoldName(parts[1]) == FoldName("WOW6432Node"))
        return std::string(path);
    for (const char* shared : sharedKeys) {
        if (!Under(parts, shared))
            continue;
        if (std::string_view(shared) != "Classes")
            return std::string(path);
        bool redirected = false;
        for (const char* own : redirectedClasses)
            redirected = redirected || (parts.size() > 2 && FoldName(parts[2]) == FoldName(own));
        if (!redirected)
            return std::string(path);
    }
    std::string out = parts[0] + "\\WOW6432Node";
    for (size_t k = 1; k < parts.size(); ++k)
        out += "\\" + parts[k];
    return out;
}

} // namespace WinShim
