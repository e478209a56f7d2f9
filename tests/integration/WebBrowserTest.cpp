// Browsers on machines registered the way browser installers do it, with stand-in browser
// programs that record how they were started.
#include "TestMachine.h"

#include "platform/RegKey.h"
#include "platform/WebBrowser.h"
#include "support/PlatformServices.h"

#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace Veridock;
using Core::WebBrowserType;
using Platform::BrowserTypeOfName;
using Test::LogCapture;
using Test::TestMachine;

const char* const userChoice = "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice";
const char* const missingText = "sys_error: code: \"2\", msg: \"The system cannot find the file specified.\"";
const char* const userChrome = "C:\\Users\\ivan\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe";
const char* const userOpera = "C:\\Users\\ivan\\AppData\\Local\\Programs\\Opera\\launcher.exe";
const char* const machineEdge = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";

fs::path BrowserFixture(const std::string& name)
{
    if (name == "browser-standin")
        return Test::SourceDir() / "tools/machine/browser-standin";
    return Test::SourceDir() / "tests/fixtures/browsers" / name;
}

TEST(BrowserTypeOfName, FirstMatchingTestWins)
{
    struct Case
    {
        const char* name;
        WebBrowserType type;
    };
    const Case cases[] = {
        {"Yandex", WebBrowserType::Yandex},
        {"YandexHTML", WebBrowserType::Yandex},
        {"Google Chrome", WebBrowserType::Chrome},
        {"Google Chrome.VQ5KZ2F4LXMBE", WebBrowserType::Chrome},
        {"ChromeHTML", WebBrowserType::Chrome},
        {"Google Chrome Yandex", WebBrowserType::Yandex},
        {"Firefox-308046B0AF4A39CB", WebBrowserType::Firefox},
        {"FirefoxURL-308046B0AF4A39CB", WebBrowserType::Firefox},
        {"Mozilla Firefox Opera", WebBrowserType::Firefox},
        {"OperaStable", WebBrowserType::Opera},
        {"Opera GX Stable", WebBrowserType::Opera},
        {"Microsoft Edge", WebBrowserType::Edge},
        {"MSEdgeHTM", WebBrowserType::Edge},
        {"Atom", WebBrowserType::Atom},
        {"AtomHTM", WebBrowserType::Atom},
        {"google chrome", WebBrowserType::None}, // case-sensitive
        {"Chrome", WebBrowserType::None},
        {"MSEdge", WebBrowserType::None},
        {"IEXPLORE.EXE", WebBrowserType::None},
        {"", WebBrowserType::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserTypeOfName(c.name), c.type) << c.name;
}

class Browsers : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string message;
        ASSERT_TRUE(machine.Import("browsers.reg", &message)) << message;
    }

    // Puts a stand-in program where the machine's registration says the browser lies.
    void InstallProgram(const std::string& windowsPath, const std::string& fixture = "browser-standin")
    {
        std::string path = windowsPath.substr(3);
        std::replace(path.begin(), path.end(), '\\', '/');
        const fs::path host = machine.DriveC() / path;
        fs::create_directories(host.parent_path());
        fs::copy_file(BrowserFixture(fixture), host, fs::copy_options::overwrite_existing);
    }

    // The lines the stand-in wrote, waiting for the first one: the browser starts detached.
    std::vector<std::string> Launches(const std::string& windowsPath, size_t expected)
    {
        std::string path = windowsPath.substr(3);
        std::replace(path.begin(), path.end(), '\\', '/');
        const fs::path record = machine.DriveC() / (path + ".launches");
        std::vector<std::string> lines;
        for (int attempt = 0; attempt < 500 && lines.size() < expected; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lines.clear();
            std::ifstream in(record);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        return lines;
    }

    void SetProgId(const std::string& progId)
    {
        Platform::RegKey key;
        ASSERT_FALSE(key.Create(HKEY_CURRENT_USER, userChoice));
        ASSERT_FALSE(
            key.SetValue("ProgId", REG_SZ, std::vector<BYTE>(progId.c_str(), progId.c_str() + progId.size() + 1)));
    }

    void SetCommand(HKEY root, const std::string& client, const std::string& command)
    {
        const std::string base = root == HKEY_CURRENT_USER ? "Software\\Clients\\StartMenuInternet\\"
                                                           : "SOFTWARE\\WOW6432Node\\Clients\\StartMenuInternet\\";
        Platform::RegKey key;
        ASSERT_FALSE(key.Create(root, base + client + "\\shell\\open\\command"));
        ASSERT_FALSE(
            key.SetValue("", REG_SZ, std::vector<BYTE>(command.c_str(), command.c_str() + command.size() + 1)));
    }

    TestMachine machine;
    LogCapture log;
};

TEST_F(Browsers, InstalledListsEachKindOnceSortedByValue)
{
    Platform::WebBrowser browser;
    EXPECT_EQ(browser.Installed(),
              (std::vector<WebBrowserType>{WebBrowserType::Yandex, WebBrowserType::Chrome, WebBrowserType::Firefox,
                                           WebBrowserType::Opera, WebBrowserType::Edge, WebBrowserType::Atom}));
    const std::vector<std::string> traces = log.Records("TRACE");
    ASSERT_EQ(traces.size(), 3u);
    // The listings come first; the record keeps the order of discovery, per-user clients first.
    EXPECT_EQ(traces[0].rfind("Veridock::Platform::EnumSubKeys: \"HKEY_CURRENT_USER\\", 0), 0u);
    EXPECT_EQ(traces[1].rfind("Veridock::Platform::EnumSubKeys: \"HKEY_LOCAL_MACHINE\\", 0), 0u);
    EXPECT_EQ(traces[2], "Veridock::Platform::WebBrowser::Installed: \"Атом\", \"Google Chrome\", \"Opera\", "
                         "\"Yandex\", \"Mozilla Firefox\", \"Microsoft Edge\"");
}

TEST(BrowsersAbsent, InstalledSaysNoneAndDefaultFails)
{
    TestMachine machine;
    LogCapture log;
    Platform::WebBrowser browser;
    EXPECT_TRUE(browser.Installed().empty());
    EXPECT_EQ(log.Records("TRACE").back(), "Veridock::Platform::WebBrowser::Installed: none");
    EXPECT_EQ(browser.Default(), WebBrowserType::None);
    EXPECT_EQ(log.Records("ERROR"), std::vector<std::string>{std::string("Veridock::Platform::WebBrowser::Default: "
                                                                         "\"HKEY_CURRENT_USER") +
                                                             userChoice + "\": Open: " + missingText});
    EXPECT_FALSE(browser.Init(-1));
    EXPECT_EQ(browser.Type(), WebBrowserType::None);
}

TEST_F(Browsers, DefaultFollowsTheUserChoiceProgId)
{
    struct Case
    {
        const char* progId;
        WebBrowserType type;
    };
    const Case cases[] = {
        {"ChromeHTML", WebBrowserType::Chrome}, {"FirefoxURL-308046B0AF4A39CB", WebBrowserType::Firefox},
        {"MSEdgeHTM", WebBrowserType::Edge},    {"YandexHTML", WebBrowserType::Yandex},
        {"OperaStable", WebBrowserType::Opera}, {"IE.HTTPS", WebBrowserType::None},
    };
    Platform::WebBrowser browser;
    for (const Case& c : cases) {
        SetProgId(c.progId);
        EXPECT_EQ(browser.Default(), c.type) << c.progId;
    }
    EXPECT_EQ(log.Records("WARN"),
              std::vector<std::string>{"Veridock::Platform::WebBrowser::Default: unknown reg value \"IE.HTTPS\""});
    EXPECT_EQ(log.Records("TRACE").front(), "Veridock::Platform::WebBrowser::Default: Google Chrome");

    Platform::RegKey key;
    ASSERT_FALSE(key.Open(HKEY_CURRENT_USER, userChoice, KEY_ALL_ACCESS));
    ASSERT_EQ(RegDeleteValueA(key.Handle(), "ProgId"), ERROR_SUCCESS);
    EXPECT_EQ(browser.Default(), WebBrowserType::None);
    EXPECT_EQ(log.Records("ERROR"),
              std::vector<std::string>{std::string("Veridock::Platform::WebBrowser::Default: \"HKEY_CURRENT_USER") +
                                       userChoice + "\\ProgId\": GetStringValue: " + missingText});
}

TEST_F(Browsers, InitByDefaultTakesThePerUserClientFirst)
{
    std::unique_ptr<Core::WebBrowser> created = Veridock::Test::CoreServices().webBrowser();
    ASSERT_TRUE(created);
    auto& browser = dynamic_cast<Platform::WebBrowser&>(*created);
    EXPECT_EQ(browser.Type(), WebBrowserType::None);
    ASSERT_TRUE(browser.Init(-1));
    EXPECT_EQ(browser.Type(), WebBrowserType::Chrome);
    EXPECT_EQ(browser.DisplayName(), "Google Chrome");
    EXPECT_EQ(browser.ProgramCommand(), L"\"" + std::wstring(userChrome, userChrome + std::strlen(userChrome)) + L"\"");
    const std::vector<std::string> traces = log.Records("TRACE");
    EXPECT_EQ(traces.front(), "Veridock::Platform::WebBrowser::Init: by default: start");
    EXPECT_NE(std::find(traces.begin(), traces.end(),
                        std::string("Veridock::Platform::FindBin: \"HKEY_CURRENT_USER\\Software\\Clients\\"
                                    "StartMenuInternet\\Google Chrome.VQ5KZ2F4LXMBE\\shell\\open\\command\": "
                                    "GetStringValue: \"") +
                            userChrome + "\""),
              traces.end());
    EXPECT_EQ(traces.back(), "Veridock::Platform::WebBrowser::Init: by default: successful");

    SetProgId("IE.HTTPS");
    EXPECT_FALSE(browser.Init(-1));
    EXPECT_EQ(log.Records("TRACE").back(), "Veridock::Platform::WebBrowser::Init: by default: failed");
    EXPECT_EQ(browser.Type(), WebBrowserType::Chrome);
}

TEST_F(Browsers, FailedInitLeavesTheObjectAsItWas)
{
    Platform::WebBrowser browser;
    // The Atom client has no command key; no Yandex... type 9 is no browser at all.
    EXPECT_FALSE(browser.Init(static_cast<int>(WebBrowserType::Atom)));
    EXPECT_EQ(browser.Type(), WebBrowserType::None);
    EXPECT_TRUE(browser.DisplayName().empty());
    EXPECT_TRUE(browser.ProgramCommand().empty());
    EXPECT_EQ(log.Records("ERROR"),
              std::vector<std::string>{std::string("Veridock::Platform::FindBin: \"HKEY_CURRENT_USER\\Software\\"
                                                   "Clients\\StartMenuInternet\\Atom\\shell\\open\\command\"Open: ") +
                                       missingText});
    EXPECT_EQ(log.Records("TRACE").back(), "Veridock::Platform::WebBrowser::Init: by \"Атом\": unsuccessful");

    ASSERT_TRUE(browser.InitByName("Mozilla Firefox"));
    EXPECT_EQ(browser.ProgramCommand(), L"\"C:\\Program Files (x86)\\Mozilla Firefox\\firefox.exe\"");
    const size_t records = log.Lines().size();
    EXPECT_FALSE(browser.Init(9));
    EXPECT_FALSE(browser.InitByName("Firefox"));
    EXPECT_EQ(log.Lines().size(), records); // neither is a browser of the table: no record
    EXPECT_FALSE(browser.Init(static_cast<int>(WebBrowserType::Atom)));
    EXPECT_EQ(browser.Type(), WebBrowserType::Firefox);
    EXPECT_EQ(browser.DisplayName(), "Mozilla Firefox");
    EXPECT_EQ(browser.ProgramCommand(), L"\"C:\\Program Files (x86)\\Mozilla Firefox\\firefox.exe\"");

    // "None" is the table's name of the default browser.
    ASSERT_TRUE(browser.InitByName("None"));
    EXPECT_EQ(browser.Type(), WebBrowserType::Chrome);
}

TEST_F(Browsers, VersionComesFromTheUninstallEntry)
{
    Platform::WebBrowser browser;
    EXPECT_TRUE(browser.Version().empty()); // uninitialized: no name to look for
    ASSERT_TRUE(browser.Init(static_cast<int>(WebBrowserType::Chrome)));
    EXPECT_EQ(browser.Version(), (std::vector<uint32_t>{120, 0, 6099, 130}));
    EXPECT_EQ(log.Records("TRACE").back(),
              "Veridock::Platform::WebBrowser::Version: found \"Google Chrome 120.0.6099.130\"");
    ASSERT_TRUE(browser.Init(static_cast<int>(WebBrowserType::Opera)));
    const size_t records = log.Lines().size();
    EXPECT_TRUE(browser.Version().empty());
    EXPECT_EQ(log.Lines().size(), records);
}

TEST_F(Browsers, OpenStartsTheBrowserWithThePage)
{
    InstallProgram(userChrome);
    InstallProgram(userOpera);
    Platform::WebBrowser browser;
    ASSERT_TRUE(browser.Init(static_cast<int>(WebBrowserType::Chrome)));
    const std::string page = "https://127.0.0.1:8443/sign?doc=1&user=ivan";
    ASSERT_TRUE(browser.Open(page));
    EXPECT_EQ(Launches(userChrome, 1), std::vector<std::string>{"[" + page + "]"});
    const std::string stage = "Veridock::Platform::WebBrowser::Open: \"" + page + "\": by \"Google Chrome\"";
    const std::vector<std::string> traces = log.Records("TRACE");
    EXPECT_EQ(traces[traces.size() - 2], stage + ": start");
    EXPECT_EQ(traces.back(), stage + ": successful");

    // A command with arguments after the quoted program keeps them ahead of the parameters.
    ASSERT_TRUE(browser.Init(static_cast<int>(WebBrowserType::Opera)));
    ASSERT_TRUE(browser.Open("--new-window \"https://127.0.0.1/a b\""));
    EXPECT_EQ(Launches(userOpera, 1),
              std::vector<std::string>{"[--no-default-browser-check][--new-window][https://127.0.0.1/a b]"});
    EXPECT_TRUE(log.Records("ERROR").empty());
}

TEST_F(Browsers, OpenFailsWhenTheDesktopShellCannotStartTheBrowser)
{
    // Edge's program is there but its interpreter is not; Yandex has no program at all.
    InstallProgram(machineEdge, "missing-interpreter.exe");
    const struct
    {
        WebBrowserType type;
        const char* program;
    } cases[] = {
        {WebBrowserType::Edge, machineEdge},
        {WebBrowserType::Yandex, "C:\\Users\\ivan\\AppData\\Local\\Yandex\\YandexBrowser\\Application\\browser.exe"},
    };
    for (const auto& c : cases) {
        Platform::WebBrowser browser;
        ASSERT_TRUE(browser.Init(static_cast<int>(c.type)));
        EXPECT_FALSE(browser.Open("https://127.0.0.1/"));
        const std::string stage =
            "Veridock::Platform::WebBrowser::Open: \"https://127.0.0.1/\": by \"" + browser.DisplayName() + "\"";
        EXPECT_EQ(log.Records("ERROR").back(), stage + ": the desktop shell could not start \"" + c.program + "\"");
        EXPECT_EQ(log.Records("TRACE").back(), stage + ": failed");
    }
}

// The product runs elevated; the browser it opens must not. A browser that writes its own token's
// elevation and its arguments shows what it got.
TEST_F(Browsers, TheBrowserRunsWithTheUsersTokenNotThisProgramsOne)
{
    const fs::path program = machine.DriveC() / "Users/ivan/AppData/Local/Google/Chrome/Application/chrome.exe";
    fs::create_directories(program.parent_path());
    fs::copy_file(Veridock::Test::BuildDir() / "tests/shell/case_child", program, fs::copy_options::overwrite_existing);
    SetCommand(HKEY_CURRENT_USER, "Google Chrome.VQ5KZ2F4LXMBE",
               "\"" + std::string(userChrome) + "\" token \"C:\\Users\\ivan\\opened.txt\"");
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
    CloseHandle(token);
    ASSERT_TRUE(elevation.TokenIsElevated) << "the product runs elevated";

    Platform::WebBrowser browser;
    ASSERT_TRUE(browser.Init(static_cast<int>(WebBrowserType::Chrome)));
    const std::string page = "https://127.0.0.1:8443/files/check/sign.html?a=1&b=%22";
    ASSERT_TRUE(browser.Open("\"" + page + "\""));
    const fs::path opened = machine.DriveC() / "Users/ivan/opened.txt";
    std::string text;
    for (int attempt = 0; attempt < 500 && text.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(opened);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(text, "limited\n" + page + "\n");
    EXPECT_TRUE(log.Records("ERROR").empty());
}

// A service session, or Explorer not running: the browser is not started at all, least of all from
// this elevated process.
TEST_F(Browsers, WithoutADesktopShellNoBrowserStarts)
{
    InstallProgram(userChrome);
    WinShim::MachineFacts facts = TestMachine::DefaultFacts();
    facts.desktopShell = false;
    std::string error;
    ASSERT_TRUE(WinShim::WriteFacts(machine.folder() / "machine.json", facts, error)) << error;
    Platform::WebBrowser browser;
    ASSERT_TRUE(browser.Init(static_cast<int>(WebBrowserType::Chrome)));
    EXPECT_FALSE(browser.Open("\"https://127.0.0.1/\""));
    const std::string stage = "Veridock::Platform::WebBrowser::Open: \"\"https://127.0.0.1/\"\": by \"Google Chrome\"";
    EXPECT_EQ(log.Records("ERROR"),
              std::vector<std::string>{stage + ": not started: no desktop shell runs in the user's session "
                                               "(CoCreateInstance(CLSID_ShellWindows): 0x80040154); it is never "
                                               "started with this program's elevation"});
    EXPECT_EQ(log.Records("TRACE").back(), stage + ": failed");
    EXPECT_TRUE(Launches(userChrome, 1).empty()) << "started without a desktop shell";
}

TEST(BrowsersOfInit, MachineToolRegistersWhatDiscoveryFinds)
{
    // A folder of its own: the shim keeps each machine's registry open by folder.
    Veridock::Test::TempDir dir;
    const fs::path folder = dir / "machine";
    std::string errors;
    ASSERT_EQ(Veridock::Test::RunTool({Veridock::Test::MachineTool().string(), "--machine", folder.string(), "init",
                                       "--user", "ivan", "--browser", "Google Chrome", "--user-browser", "Yandex",
                                       "--default-browser", "YandexHTML"},
                                      nullptr, &errors),
              0)
        << errors;
    setenv("VERIDOCK_MACHINE", folder.c_str(), 1);
    struct Unset
    {
        ~Unset() { unsetenv("VERIDOCK_MACHINE"); }
    } unset;
    LogCapture log;
    Platform::WebBrowser browser;
    EXPECT_EQ(browser.Installed(), (std::vector<WebBrowserType>{WebBrowserType::Yandex, WebBrowserType::Chrome}));
    ASSERT_TRUE(browser.Init(-1));
    EXPECT_EQ(browser.Type(), WebBrowserType::Yandex);
    EXPECT_EQ(browser.ProgramCommand(), L"\"C:\\Users\\ivan\\AppData\\Local\\Yandex\\Application\\yandex.exe\"");
    // init put a stand-in where the command points.
    ASSERT_TRUE(browser.Open("https://127.0.0.1/"));
    const fs::path record = (folder / "drive_c") / "Users/ivan/AppData/Local/Yandex/Application/yandex.exe.launches";
    std::string line;
    for (int attempt = 0; attempt < 500 && line.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(record);
        std::getline(in, line);
    }
    EXPECT_EQ(line, "[https://127.0.0.1/]");
    EXPECT_TRUE(fs::is_regular_file((folder / "drive_c") / "Program Files/Google Chrome/Application/googlechrome.exe"));
}

} // namespace
