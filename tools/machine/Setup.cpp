// init and reset: laying out machines.

#include "Commands.h"

#include "machine/HostPath.h"
#include "machine/MachineFolder.h"
#include "machine/RegistryStore.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace MachineTool {

namespace fs = std::filesystem;
using namespace WinShim;

namespace {

struct Browser
{
    std::string name;
    std::string command;
    bool perUser = false;
};

int Fail(const std::string& message)
{
    std::fprintf(stderr, "veridock-machine: %s\n", message.c_str());
    return 1;
}

// Removes what makes a folder a machine; refuses folders that hold anything else.
bool Wipe(const fs::path& folder, std::string& error)
{
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return true;
    if (!fs::exists(folder / "machine.json", ec) && !fs::is_empty(folder, ec)) {
        error = folder.string() + " is neither empty nor a machine; not touching it";
        return false;
    }
    for (const char* part : {"machine.json", "registry.sqlite", "registry.sqlite-wal", "registry.sqlite-shm", "drive_c",
                             "launched.log", ".msi-execute.lock"}) {
        fs::remove_all(folder / part, ec);
        if (ec) {
            error = "cannot remove " + (folder / part).string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

std::string Text(const std::string& value)
{
    return value + '\0';
}

LONG RegisterBrowsers(RegistryStore& registry, const std::vector<Browser>& browsers, const std::string& progId)
{
    return registry.Transaction([&]() -> LONG {
        for (const Browser& browser : browsers) {
            const KeyId root = browser.perUser ? CurrentUserKey : LocalMachineKey;
            const std::string base = browser.perUser ? "Software\\Clients\\StartMenuInternet\\"
                                                     : "SOFTWARE\\WOW6432Node\\Clients\\StartMenuInternet\\";
            KeyId key = 0;
            LONG status = registry.Create(root, base + browser.name, key);
            if (status == ERROR_SUCCESS)
                status = registry.Set(key, "", REG_SZ, Text(browser.name));
            if (status == ERROR_SUCCESS)
                status = registry.Create(root, base + browser.name + "\\shell\\open\\command", key);
            if (status == ERROR_SUCCESS)
                status = registry.Set(key, "", REG_SZ, Text("\"" + browser.command + "\""));
            if (status != ERROR_SUCCESS)
                return status;
        }
        if (progId.empty())
            return ERROR_SUCCESS;
        for (const char* scheme : {"http", "https"}) {
            KeyId key = 0;
            LONG status =
                registry.Create(CurrentUserKey,
                                std::string("Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\") +
                                    scheme + "\\UserChoice",
                                key);
            if (status == ERROR_SUCCESS)
                status = registry.Set(key, "ProgId", REG_SZ, Text(progId));
            if (status != ERROR_SUCCESS)
                return status;
        }
        return ERROR_SUCCESS;
    });
}

Browser ParseBrowser(const std::string& value, bool perUser)
{
    Browser browser;
    const size_t equals = value.find('=');
    browser.name = value.substr(0, equals);
    browser.perUser = perUser;
    if (equals != std::string::npos)
        browser.command = value.substr(equals + 1);
    if (browser.name.empty())
        throw std::invalid_argument("a browser needs a name");
    return browser;
}

// Where the browser's installer would have put it: the machine's program folder, or the user's
// local application data for a per-user install.
void SetDefaultCommand(Browser& browser, const fs::path& machine, const MachineFacts& facts)
{
    if (!browser.command.empty())
        return;
    std::string file;
    for (char c : browser.name) {
        if (c != ' ')
            file += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string folder =
        browser.perUser ? WindowsPathOf(UserProfile(machine, facts)) + "\\AppData\\Local" : "C:\\Program Files";
    browser.command = folder + "\\" + browser.name + "\\Application\\" + file + ".exe";
}

// A registered browser has a program behind its command: the stand-in, unless a file is there.
bool InstallStandIn(const Browser& browser, std::string& error)
{
    const std::string& command = browser.command;
    if (command.size() < 3 || command[1] != ':' || command[2] != '\\')
        return true; // not a path on the machine's drive
    const fs::path program = HostPath(std::string_view(command));
    std::error_code ec;
    if (fs::exists(program, ec))
        return true;
    fs::create_directories(program.parent_path(), ec);
    if (!ec)
        fs::copy_file(VERIDOCK_BROWSER_STANDIN, program, ec);
    if (ec)
        error = "cannot put a stand-in at " + program.string() + ": " + ec.message();
    return !ec;
}

void ParseWindows(const std::string& value, MachineFacts& facts)
{
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    const int fields = std::sscanf(value.c_str(), "%u.%u.%u", &major, &minor, &build);
    if (fields < 2)
        throw std::invalid_argument("--windows wants MAJOR.MINOR[.BUILD], got \"" + value + "\"");
    facts.major = major;
    facts.minor = minor;
    if (fields == 3) {
        facts.build = build;
    } else {
        // The build of the last release of that version.
        facts.build = major == 6 && minor == 1   ? 7601
                      : major == 6 && minor == 2 ? 9200
                      : major == 6 && minor == 3 ? 9600
                                                 : 19045;
    }
}

} // namespace

int Init(const std::vector<std::string>& args)
{
    MachineFacts facts = DefaultFacts();
    std::vector<Browser> browsers;
    std::string progId;
    bool disksGiven = false;
    try {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& option = args[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size())
                    throw std::invalid_argument(option + " needs a value");
                return args[++i];
            };
            if (option == "--windows")
                ParseWindows(value(), facts);
            else if (option == "--service-pack")
                facts.servicePackMajor = static_cast<unsigned>(std::stoul(value()));
            else if (option == "--user")
                facts.user = value();
            else if (option == "--elevated")
                facts.elevated = true;
            else if (option == "--not-elevated")
                facts.elevated = false;
            else if (option == "--no-desktop-shell")
                facts.desktopShell = false;
            else if (option == "--uuid")
                facts.uuid = value();
            else if (option == "--processor-id")
                facts.processorId = value();
            else if (option == "--bios-serial")
                facts.biosSerial = value();
            else if (option == "--disk-serial") {
                if (!disksGiven)
                    facts.diskSerials.clear();
                disksGiven = true;
                facts.diskSerials.push_back(value());
            } else if (option == "--utc-offset")
                facts.utcOffsetMinutes = std::stoi(value());
            else if (option == "--browser")
                browsers.push_back(ParseBrowser(value(), false));
            else if (option == "--user-browser")
                browsers.push_back(ParseBrowser(value(), true));
            else if (option == "--default-browser")
                progId = value();
            else
                throw std::invalid_argument("unknown option " + option);
        }
    } catch (const std::exception& e) {
        return Fail(std::string("init: ") + e.what());
    }
    if (facts.user.empty() || facts.user.find('/') != std::string::npos)
        return Fail("init: a user name must not be empty or hold a slash");

    const fs::path folder = MachineFolder();
    std::string error;
    if (!Wipe(folder, error) || !CreateMachine(folder, facts, error))
        return Fail("init: " + error);
    for (Browser& browser : browsers)
        SetDefaultCommand(browser, folder, facts);
    LONG status = ERROR_SUCCESS;
    std::shared_ptr<RegistryStore> registry = RegistryStore::ForMachine(folder, status);
    if (registry)
        status = RegisterBrowsers(*registry, browsers, progId);
    if (status != ERROR_SUCCESS)
        return Fail("init: cannot register the browsers (status " + std::to_string(status) + ")");
    for (const Browser& browser : browsers) {
        if (!InstallStandIn(browser, error))
            return Fail("init: " + error);
    }
    std::printf("%s\n", folder.c_str());
    return 0;
}

int Reset(const std::vector<std::string>& args)
{
    if (!args.empty())
        return Fail("reset takes no arguments");
    const fs::path folder = MachineFolder();
    MachineFacts facts;
    std::string error;
    if (!ReadFacts(folder / "machine.json", facts, error))
        return Fail("reset: no machine at " + folder.string() + " (" + error + ")");
    if (!Wipe(folder, error) || !CreateMachine(folder, facts, error))
        return Fail("reset: " + error);
    return 0;
}

int Path(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return Fail("path wants one Windows path");
    if (CurrentMachine().empty())
        return Fail("path: no machine");
    std::printf("%s\n", HostPath(std::string_view(args[0])).c_str());
    return 0;
}

} // namespace MachineTool
