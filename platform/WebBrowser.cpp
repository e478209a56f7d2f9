#include "platform/WebBrowser.h"

#include "platform/DesktopShell.h"
#include "platform/RegKey.h"
#include "platform/RegistryLookups.h"
#include "platform/SystemError.h"

#include "core/BrowserCatalog.h"
#include "core/Log.h"
#include "core/TextEncoding.h"
#include "core/Version.h"

#include <windows.h>

#include <algorithm>

namespace Veridock::Platform {

using Core::WebBrowserType;

namespace {

struct ClientRoot
{
    HKEY root;
    const char* rootName;
    const char* path;
};

const ClientRoot clientRoots[] = {
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Software\\Clients\\StartMenuInternet"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "SOFTWARE\\WOW6432Node\\Clients\\StartMenuInternet"},
};

const char* const userChoicePath =
    "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice";

} // namespace

WebBrowserType BrowserTypeOfName(const std::string& name)
{
    return Core::BrowserCatalog::TypeOfRegistration(name);
}

std::wstring FindBin(WebBrowserType type)
{
    const ClientRoot* found = nullptr;
    std::string client;
    for (const ClientRoot& root : clientRoots) {
        for (const std::string& name : EnumSubKeys(root.root, root.path)) {
            if (BrowserTypeOfName(name) == type) {
                found = &root;
                client = name;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found)
        return {};

    const std::string keyPath = std::string(found->path) + "\\" + client + "\\shell\\open\\command";
    std::string record = std::string("Veridock::Platform::FindBin: \"") + found->rootName + "\\" + keyPath + "\"";
    RegKey key;
    if (const std::error_code result = key.Open(found->root, keyPath, KEY_READ)) {
        Core::Log(record + "Open: " + ErrorText(result), Core::LogLevel::Error, true);
        return {};
    }
    record += ": GetStringValue: ";
    std::string command;
    if (const std::error_code result = key.GetStringValue("", command)) {
        Core::Log(record + ErrorText(result), Core::LogLevel::Error, true);
        return {};
    }
    Core::Log(record + command, Core::LogLevel::Trace, true);
    return Core::AnsiToWide(command);
}

std::vector<WebBrowserType> WebBrowser::Installed()
{
    std::vector<std::string> names;
    for (const ClientRoot& root : clientRoots) {
        std::vector<std::string> clients = EnumSubKeys(root.root, root.path);
        names.insert(names.end(), clients.begin(), clients.end());
    }
    std::vector<WebBrowserType> collected;
    std::string listed;
    for (const std::string& name : names) {
        const WebBrowserType type = BrowserTypeOfName(name);
        if (type == WebBrowserType::None || std::find(collected.begin(), collected.end(), type) != collected.end())
            continue;
        listed += (collected.empty() ? "\"" : ", \"") + Core::WebBrowserTypeName(type) + "\"";
        collected.push_back(type);
    }
    Core::Log("Veridock::Platform::WebBrowser::Installed: " + (collected.empty() ? std::string("none") : listed),
              Core::LogLevel::Trace, true);
    std::sort(collected.begin(), collected.end());
    return collected;
}

WebBrowserType WebBrowser::Default()
{
    std::string record = "Veridock::Platform::WebBrowser::Default: ";
    RegKey key;
    if (const std::error_code result = key.Open(HKEY_CURRENT_USER, userChoicePath, KEY_READ)) {
        Core::Log(record + "\"HKEY_CURRENT_USER" + userChoicePath + "\": Open: " + ErrorText(result),
                  Core::LogLevel::Error, true);
        return WebBrowserType::None;
    }
    std::string progId;
    if (const std::error_code result = key.GetStringValue("ProgId", progId)) {
        Core::Log(record + "\"HKEY_CURRENT_USER" + userChoicePath + "\\ProgId\": GetStringValue: " + ErrorText(result),
                  Core::LogLevel::Error, true);
        return WebBrowserType::None;
    }
    const WebBrowserType type = BrowserTypeOfName(progId);
    if (type == WebBrowserType::None) {
        Core::Log(record + "unknown reg value \"" + progId + "\"", Core::LogLevel::Warn, true);
        return WebBrowserType::None;
    }
    Core::Log(record + Core::WebBrowserTypeName(type), Core::LogLevel::Trace, true);
    return type;
}

bool WebBrowser::Init(int type)
{
    std::string stage = "Veridock::Platform::WebBrowser::Init: ";
    WebBrowserType wanted = static_cast<WebBrowserType>(type);
    if (type == -1) {
        stage += "by default";
        Core::LogStage(stage, Core::StageStart, true);
        wanted = Default();
        if (wanted == WebBrowserType::None) {
            Core::LogStage(stage, Core::StageFailed, true);
            return false;
        }
    } else {
        // -1 is in the table too, but it was taken above; anything else outside it is no browser.
        if (Core::WebBrowserTypeName(wanted).empty())
            return false;
        stage += "by \"" + Core::WebBrowserTypeName(wanted) + "\"";
        Core::LogStage(stage, Core::StageStart, true);
    }
    const std::string name = Core::WebBrowserTypeName(wanted);
    if (name.empty())
        return false;
    std::wstring command = FindBin(wanted);
    if (command.empty()) {
        Core::LogStage(stage, Core::StageUnsuccessful, true);
        return false;
    }
    type_ = wanted;
    displayName_ = name;
    programCommand_ = std::move(command);
    Core::LogStage(stage, Core::StageSuccessful, true);
    return true;
}

bool WebBrowser::InitByName(const std::string& displayName)
{
    const int type = Core::WebBrowserTypeFromName(displayName);
    // "None" names the table's -1, which Init reads as the default browser.
    if (type == -1 && displayName != Core::WebBrowserTypeName(WebBrowserType::None))
        return false;
    return Init(type);
}

std::vector<uint32_t> WebBrowser::Version()
{
    // Uninitialized, the empty name would match the first product of the Uninstall keys.
    if (displayName_.empty())
        return {};
    const std::string version = GetDisplayVersion(displayName_);
    if (version.empty())
        return {};
    Core::Log("Veridock::Platform::WebBrowser::Version: found \"" + displayName_ + " " + version + "\"",
              Core::LogLevel::Trace, true);
    return Core::ToNumbers(version, '.');
}

bool WebBrowser::Open(const std::string& parameters)
{
    const std::string stage =
        "Veridock::Platform::WebBrowser::Open: \"" + parameters + "\": by \"" + displayName_ + "\"";
    Core::LogStage(stage, Core::StageStart, true);
    // The registered command is the program, mostly quoted, perhaps with arguments of its own.
    std::wstring program = programCommand_;
    std::wstring arguments;
    if (!program.empty() && program.front() == L'"') {
        const size_t close = program.find(L'"', 1);
        if (close != std::wstring::npos) {
            arguments = program.substr(close + 1);
            program = program.substr(1, close - 1);
        }
    }
    const size_t first = arguments.find_first_not_of(L' ');
    arguments = first == std::wstring::npos ? std::wstring() : arguments.substr(first) + L" ";
    // The browser runs as the signed-in user, never with this program's elevation.
    if (StartFromDesktop(stage, program, arguments + Core::AnsiToWide(parameters))) {
        Core::LogStage(stage, Core::StageSuccessful, true);
        return true;
    }
    Core::LogStage(stage, Core::StageFailed, true);
    return false;
}

} // namespace Veridock::Platform
