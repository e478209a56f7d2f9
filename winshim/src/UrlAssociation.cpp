#include "UrlAssociation.h"

#include "AnsiCodePage.h"
#include "MachineEnvironment.h"

#include <windows.h>

#include <cctype>

namespace WinShim {

namespace {

std::string DefaultValue(HKEY root, const std::string& key, const char* name = "")
{
    char buffer[2048] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return {};
    return ExpandMachineVariables(AnsiToUtf8(buffer));
}

// HKEY_CLASSES_ROOT\<name>\shell\open\command: the user's classes over the machine's.
std::string OpenCommand(const std::string& name)
{
    const std::string key = name + "\\shell\\open\\command";
    std::string command = DefaultValue(HKEY_CURRENT_USER, "Software\\Classes\\" + key);
    return command.empty() ? DefaultValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\" + key) : command;
}

} // namespace

bool IsUrl(const std::string& file)
{
    const size_t colon = file.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(file[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(file[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string UrlCommand(const std::string& url)
{
    std::string scheme = url.substr(0, url.find(':'));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string choice = DefaultValue(
        HKEY_CURRENT_USER,
        "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\" + scheme + "\\UserChoice", "ProgId");
    std::string command = choice.empty() ? std::string() : OpenCommand(choice);
    if (command.empty())
        command = OpenCommand(scheme);
    if (command.empty())
        return {};
    const size_t at = command.find("%1");
    if (at == std::string::npos)
        return command + " \"" + url + "\"";
    return command.replace(at, 2, url);
}

} // namespace WinShim
