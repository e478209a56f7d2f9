#include "MachineEnvironment.h"

#include "machine/MachineFacts.h"
#include "machine/MachineFolder.h"

#include <cctype>
#include <utility>
#include <vector>

namespace WinShim {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// What a 64-bit process of the signed-in user gets on a default Windows 10 installation.
std::vector<std::pair<std::string, std::string>> Variables(const MachineFacts& facts)
{
    const std::string profile = "C:\\Users\\" + ProfileName(facts.user);
    return {
        {"ALLUSERSPROFILE", "C:\\ProgramData"},
        {"APPDATA", profile + "\\AppData\\Roaming"},
        {"CommonProgramFiles", "C:\\Program Files\\Common Files"},
        {"CommonProgramFiles(x86)", "C:\\Program Files (x86)\\Common Files"},
        {"CommonProgramW6432", "C:\\Program Files\\Common Files"},
        {"ComSpec", "C:\\Windows\\system32\\cmd.exe"},
        {"HOMEDRIVE", "C:"},
        {"HOMEPATH", "\\Users\\" + ProfileName(facts.user)},
        {"LOCALAPPDATA", profile + "\\AppData\\Local"},
        {"OS", "Windows_NT"},
        {"Path", "C:\\Windows\\system32;C:\\Windows;C:\\Windows\\System32\\Wbem"},
        {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
        {"PROCESSOR_ARCHITECTURE", "AMD64"},
        {"ProgramData", "C:\\ProgramData"},
        {"ProgramFiles", "C:\\Program Files"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
        {"ProgramW6432", "C:\\Program Files"},
        {"PUBLIC", "C:\\Users\\Public"},
        {"SystemDrive", "C:"},
        {"SystemRoot", "C:\\Windows"},
        {"TEMP", profile + "\\AppData\\Local\\Temp"},
        {"TMP", profile + "\\AppData\\Local\\Temp"},
        {"USERNAME", ProfileName(facts.user)},
        {"USERPROFILE", profile},
        {"windir", "C:\\Windows"},
    };
}

} // namespace

bool MachineVariable(std::string_view name, std::string& value)
{
    MachineFacts facts;
    if (name.empty() || !CurrentFacts(facts))
        return false;
    for (const auto& [known, text] : Variables(facts)) {
        if (SameName(known, name)) {
            value = text;
            return true;
        }
    }
    return false;
}

std::string ExpandMachineVariables(const std::string& text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('%', i);
        const size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        std::string value;
        if (MachineVariable(std::string_view(text).substr(open + 1, close - open - 1), value)) {
            out += value;
            i = close + 1;
        } else {
            out += text.substr(open, close - open + 1);
            i = close + 1;
        }
    }
    return out;
}

} // namespace WinShim
