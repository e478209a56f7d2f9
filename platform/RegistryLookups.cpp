#include "platform/RegistryLookups.h"

#include "platform/SystemError.h"

#include "core/Log.h"
#include "core/TextEncoding.h"

namespace Veridock::Platform {

namespace {

struct UninstallRoot
{
    HKEY root;
    const char* path;
};

const UninstallRoot uninstallRoots[] = {
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
};

std::string RootName(HKEY root)
{
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    return {};
}

std::string ReadProductValue(const std::string& name, const char* valueName,
                             UninstallScope scope = UninstallScope::AnyUser)
{
    std::optional<RegKey> key = FindUninstallKey(name, scope);
    if (!key)
        return {};
    std::string value;
    if (const std::error_code result = key->GetStringValue(valueName, value)) {
        Core::Log("DisplayName: \"" + name + "\", " + valueName + ": " + ErrorText(result), Core::LogLevel::Error,
                  true);
        return {};
    }
    return value;
}

} // namespace

std::string ErrorText(const std::error_code& code)
{
    std::string text = code.category() == SystemCategory() ? "sys_" : "";
    text += "error: code: \"" + std::to_string(code.value()) + "\", msg: \"" + code.message() + "\"";
    return text;
}

std::optional<RegKey> FindUninstallKey(const std::string& name, UninstallScope scope)
{
    const std::string wanted = Core::Utf8ToAnsi(name);
    for (const UninstallRoot& root : uninstallRoots) {
        if (scope == UninstallScope::MachineOnly && root.root != HKEY_LOCAL_MACHINE)
            continue;
        RegKey rootKey;
        if (rootKey.Open(root.root, root.path, KEY_READ))
            continue;
        std::vector<std::string> products;
        if (rootKey.EnumSubKeyNames(products))
            continue;
        for (const std::string& product : products) {
            RegKey key;
            if (key.Open(root.root, std::string(root.path) + "\\" + product, KEY_READ))
                continue;
            std::vector<BYTE> bytes;
            DWORD type = REG_NONE;
            if (key.GetValue("DisplayName", RRF_RT_REG_SZ, bytes, type) || type != REG_SZ)
                continue;
            const std::string displayName(reinterpret_cast<const char*>(bytes.data()),
                                          std::char_traits<char>::length(reinterpret_cast<const char*>(bytes.data())));
            if (displayName.find(wanted) != std::string::npos)
                return key;
        }
    }
    return std::nullopt;
}

std::string GetDisplayVersion(const std::string& name)
{
    return ReadProductValue(name, "DisplayVersion");
}

std::string GetInstallLocation(const std::string& name, UninstallScope scope)
{
    return ReadProductValue(name, "InstallLocation", scope);
}

std::vector<std::string> EnumSubKeys(HKEY root, const std::string& path)
{
    std::string record = "Veridock::Platform::EnumSubKeys: \"" + RootName(root) + "\\" + path + "\": ";
    RegKey key;
    if (const std::error_code result = key.Open(root, path, KEY_READ)) {
        Core::Log(record + "Open: " + ErrorText(result), Core::LogLevel::Trace, true);
        return {};
    }
    std::vector<std::string> names;
    if (const std::error_code result = key.EnumSubKeyNames(names)) {
        Core::Log(record + ErrorText(result), Core::LogLevel::Trace, true);
        return {};
    }
    for (size_t i = 0; i < names.size(); ++i)
        record += (i ? ", \"" : "\"") + names[i] + "\"";
    Core::Log(record, Core::LogLevel::Trace, true);
    return names;
}

} // namespace Veridock::Platform
