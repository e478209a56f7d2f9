// reg import|export|query and installed.

#include "Commands.h"

#include "machine/MachineFolder.h"
#include "machine/NameFold.h"
#include "machine/RegFile.h"
#include "machine/RegistryStore.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace MachineTool {

using namespace WinShim;

namespace {

int Fail(const std::string& message)
{
    std::fprintf(stderr, "veridock-machine: %s\n", message.c_str());
    return 1;
}

std::shared_ptr<RegistryStore> OpenRegistry(std::string& error)
{
    const std::filesystem::path machine = CurrentMachine(&error);
    if (machine.empty())
        return nullptr;
    LONG status = ERROR_SUCCESS;
    std::shared_ptr<RegistryStore> registry = RegistryStore::ForMachine(machine, status);
    if (!registry)
        error = "cannot open the registry of " + machine.string() + " (status " + std::to_string(status) + ")";
    return registry;
}

const char* TypeName(DWORD type)
{
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        return "REG_UNKNOWN";
    }
}

// One value as reg query shows it.
std::string Shown(const RegistryValue& value)
{
    std::string data = value.data;
    char buffer[32];
    switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return data.substr(0, data.find('\0'));
    case REG_MULTI_SZ: {
        while (!data.empty() && data.back() == '\0')
            data.pop_back();
        std::string shown;
        for (char c : data)
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        return shown;
    }
    case REG_DWORD:
        if (data.size() == 4) {
            uint32_t number = 0;
            std::memcpy(&number, data.data(), 4);
            std::snprintf(buffer, sizeof buffer, "0x%x", number);
            return buffer;
        }
        [[fallthrough]];
    default: {
        std::string hex;
        for (unsigned char c : data) {
            std::snprintf(buffer, sizeof buffer, "%02X", c);
            hex += buffer;
        }
        return hex;
    }
    }
}

// The key's line and its values (only the one named, when a name is given).
LONG PrintKey(RegistryStore& registry, KeyId key, const std::string& full, const std::string* only, bool& found)
{
    std::printf("\n%s\n", full.c_str());
    std::vector<RegistryValue> values;
    if (LONG status = registry.Values(key, values); status != ERROR_SUCCESS)
        return status;
    found = only == nullptr;
    for (const RegistryValue& value : values) {
        if (only && FoldName(value.name) != FoldName(*only))
            continue;
        found = true;
        std::printf("    %s    %s    %s\n", value.name.empty() ? "(Default)" : value.name.c_str(), TypeName(value.type),
                    Shown(value).c_str());
    }
    return ERROR_SUCCESS;
}

LONG Query(RegistryStore& registry, KeyId key, const std::string& full, const std::string* only, bool recursive)
{
    if (recursive) {
        return WalkKeyTree(registry, key, full, [&](KeyId each, const std::string& eachPath) {
            bool found = false;
            return PrintKey(registry, each, eachPath, only, found);
        });
    }
    bool found = false;
    if (LONG status = PrintKey(registry, key, full, only, found); status != ERROR_SUCCESS)
        return status;
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    std::vector<std::string> children;
    if (LONG status = registry.SubKeys(key, children); status != ERROR_SUCCESS)
        return status;
    if (!only) {
        for (const std::string& child : children)
            std::printf("%s\\%s\n", full.c_str(), child.c_str());
    }
    return ERROR_SUCCESS;
}

int Import(const std::vector<std::string>& files)
{
    if (files.empty())
        return Fail("reg import wants at least one file");
    std::string error;
    std::shared_ptr<RegistryStore> registry = OpenRegistry(error);
    if (!registry)
        return Fail(error);
    for (const std::string& file : files) {
        if (!ImportRegFile(*registry, file, error))
            return Fail("reg import: " + error);
    }
    return 0;
}

int Export(const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    bool utf16 = false;
    for (const std::string& arg : args) {
        if (arg == "--utf16")
            utf16 = true;
        else
            positional.push_back(arg);
    }
    if (positional.empty() || positional.size() > 2)
        return Fail("reg export wants KEY [FILE]");
    std::string error;
    std::shared_ptr<RegistryStore> registry = OpenRegistry(error);
    if (!registry)
        return Fail(error);
    std::string text;
    if (!ExportRegText(*registry, positional[0], text, error))
        return Fail("reg export: " + error);
    if (utf16)
        text = ToUtf16File(text);
    if (positional.size() == 1) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::ofstream stream(positional[1], std::ios::binary | std::ios::trunc);
    stream << text;
    if (!stream.flush())
        return Fail("reg export: cannot write " + positional[1]);
    return 0;
}

int QueryCommand(const std::vector<std::string>& args)
{
    if (args.empty())
        return Fail("reg query wants a key");
    std::string valueName;
    bool hasValue = false;
    bool recursive = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if ((args[i] == "/v" || args[i] == "-v") && i + 1 < args.size()) {
            valueName = args[++i];
            hasValue = true;
        } else if (args[i] == "/ve" || args[i] == "-ve") {
            valueName.clear();
            hasValue = true;
        } else if (args[i] == "/s" || args[i] == "-s") {
            recursive = true;
        } else {
            return Fail("reg query: unknown option " + args[i]);
        }
    }
    std::string error;
    std::shared_ptr<RegistryStore> registry = OpenRegistry(error);
    if (!registry)
        return Fail(error);
    KeyId root = 0;
    std::string path;
    std::string rootName;
    if (!SplitRootedPath(args[0], root, path, rootName))
        return Fail("reg query: unknown root key in \"" + args[0] + "\"");
    KeyId key = 0;
    if (registry->Open(root, path, key) != ERROR_SUCCESS)
        return Fail("reg query: the system was unable to find the specified registry key or value");
    const std::string full = rootName + (path.empty() ? "" : "\\" + path);
    if (Query(*registry, key, full, hasValue ? &valueName : nullptr, recursive) != ERROR_SUCCESS)
        return Fail("reg query: the system was unable to find the specified registry key or value");
    return 0;
}

} // namespace

int Reg(const std::vector<std::string>& args)
{
    if (args.empty())
        return Fail("reg wants import, export or query");
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "import")
        return Import(rest);
    if (args[0] == "export")
        return Export(rest);
    if (args[0] == "query")
        return QueryCommand(rest);
    return Fail("reg: unknown command \"" + args[0] + "\"");
}

int Installed(const std::vector<std::string>& args)
{
    if (!args.empty())
        return Fail("installed takes no arguments");
    std::string error;
    std::shared_ptr<RegistryStore> registry = OpenRegistry(error);
    if (!registry)
        return Fail(error);
    const std::pair<KeyId, const char*> roots[] = {
        {CurrentUserKey, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {LocalMachineKey, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {LocalMachineKey, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    };
    auto text = [&](KeyId key, const char* name) {
        RegistryValue value;
        if (registry->Get(key, name, value) != ERROR_SUCCESS || (value.type != REG_SZ && value.type != REG_EXPAND_SZ))
            return std::string();
        return value.data.substr(0, value.data.find('\0'));
    };
    for (const auto& [root, path] : roots) {
        KeyId uninstall = 0;
        std::vector<std::string> products;
        if (registry->Open(root, path, uninstall) != ERROR_SUCCESS ||
            registry->SubKeys(uninstall, products) != ERROR_SUCCESS)
            continue;
        for (const std::string& product : products) {
            KeyId key = 0;
            if (registry->Open(uninstall, product, key) != ERROR_SUCCESS)
                continue;
            const std::string name = text(key, "DisplayName");
            if (name.empty())
                continue;
            std::printf("%s\t%s\t%s\n", name.c_str(), text(key, "DisplayVersion").c_str(),
                        text(key, "InstallLocation").c_str());
        }
    }
    return 0;
}

} // namespace MachineTool
