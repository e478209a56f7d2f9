// Desktop shortcuts to a browser: the .lnk is read back by lnkinfo, an independent reader of the
// Shell Link format, and every failing COM or shell call surfaces as a system error.
#include "TestMachine.h"

#include "platform/RegKey.h"
#include "platform/WebBrowser.h"

#include "machine/ShellLinkFile.h"

#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using namespace Veridock;
using Core::WebBrowserType;
using Test::LogCapture;
using Test::TestMachine;

const char* const lnkinfo = "/usr/bin/lnkinfo";

class BrowserShortcut : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string message;
        ASSERT_TRUE(machine.Import("browsers.reg", &message)) << message;
        ASSERT_TRUE(browser.Init(static_cast<int>(WebBrowserType::Firefox)));
    }

    fs::path Desktop() const { return machine.DriveC() / "Users/ivan/Desktop"; }

    std::string LnkInfo(const fs::path& file) const
    {
        std::string output;
        std::string errors;
        EXPECT_EQ(Veridock::Test::RunTool({lnkinfo, file.string()}, &output, &errors), 0) << errors;
        return output;
    }

    // COM is back where it was: the next CoInitialize on this thread is the first one.
    static void ExpectComUninitialized()
    {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    }

    TestMachine machine;
    LogCapture log;
    Platform::WebBrowser browser;
};

TEST_F(BrowserShortcut, DesktopLinkReadsBackWithTargetArgumentsAndIcon)
{
    const std::string arguments = "-new-window \"https://127.0.0.1:8443/sign?doc=1&user=ivan\"";
    browser.CreateShortcut(arguments, "Подпись документов", "C:\\Program Files\\Veridock\\sign.ico");
    const fs::path link = Desktop() / "Подпись документов.lnk";
    ASSERT_TRUE(fs::is_regular_file(link));
    const std::string info = LnkInfo(link);
    EXPECT_NE(info.find("C:\\Program Files (x86)\\Mozilla Firefox\\firefox.exe"), std::string::npos) << info;
    EXPECT_NE(info.find(arguments), std::string::npos) << info;
    EXPECT_NE(info.find("C:\\Program Files\\Veridock\\sign.ico"), std::string::npos) << info;
    ExpectComUninitialized();

    // Without an icon the link has none; a second link of the same name replaces the first.
    browser.CreateShortcut("", "Подпись документов", "");
    const std::string second = LnkInfo(link);
    EXPECT_EQ(second.find("sign.ico"), std::string::npos) << second;
    EXPECT_EQ(second.find("https://"), std::string::npos) << second;
    EXPECT_NE(second.find("firefox.exe"), std::string::npos) << second;

    std::string listing;
    ASSERT_EQ(Veridock::Test::RunTool({Veridock::Test::MachineTool().string(), "shortcuts"}, &listing), 0);
    EXPECT_EQ(listing, "Подпись документов.lnk\t\"C:\\Program Files (x86)\\Mozilla Firefox\\firefox.exe\"\n");
}

TEST_F(BrowserShortcut, AlreadyInitializedComIsCountedAndBalanced)
{
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    browser.CreateShortcut("https://127.0.0.1/", "Sign", "");
    EXPECT_TRUE(fs::is_regular_file(Desktop() / "Sign.lnk"));
    // Still initialized once, by this test.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    ExpectComUninitialized();
}

TEST_F(BrowserShortcut, EachFailingCallRaisesItsSystemError)
{
    const std::string tooLong(300, 'x');
    struct Case
    {
        const char* message;
        HRESULT code;
        std::function<void()> before;
        std::string arguments;
        std::string name;
        std::string icon;
        std::function<void()> after;
    };
    const std::vector<Case> cases = {
        {"CoInitialize has returned an error", RPC_E_CHANGED_MODE,
         [] { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }, "", "Sign", "",
         [] {
             // The refused call must not have undone the caller's own initialization.
             EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
             CoUninitialize();
             CoUninitialize();
         }},
        {"CoCreateInstance has returned an error", REGDB_E_CLASSNOTREG,
         [] {
             ASSERT_EQ(
                 RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{00021401-0000-0000-C000-000000000046}"),
                 ERROR_SUCCESS);
         },
         "", "Sign", "",
         [] {
             Platform::RegKey key;
             ASSERT_FALSE(
                 key.Create(HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Classes\\CLSID\\{00021401-0000-0000-C000-000000000046}\\InprocServer32"));
         }},
        {"shell_link->SetArguments has returned an error", HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), nullptr,
         tooLong, "Sign", "", nullptr},
        {"shell_link->SetIconLocation has returned an error", HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), nullptr,
         "", "Sign", "C:\\" + tooLong + ".ico", nullptr},
        {"SHGetFolderPathW has returned an error", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
         [this] { fs::rename(Desktop(), Desktop().parent_path() / "Desktop.away"); }, "", "Sign", "",
         [this] { fs::rename(Desktop().parent_path() / "Desktop.away", Desktop()); }},
        {"file->Save has returned an error", HRESULT_FROM_WIN32(ERROR_INVALID_NAME), nullptr, "", "Sign: now?", "",
         nullptr},
        {"file->Save has returned an error", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), nullptr, "", "Bank\\Sign", "",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.before)
            c.before();
        try {
            browser.CreateShortcut(c.arguments, c.name, c.icon);
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.code);
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        if (c.after)
            c.after();
        ExpectComUninitialized();
        EXPECT_TRUE(fs::is_empty(Desktop()));
    }
}

TEST_F(BrowserShortcut, ProgramPathBeyondMaxPathFailsSetPath)
{
    const std::string command = "\"C:\\Program Files\\" + std::string(260, 'p') + "\\firefox.exe\"";
    Platform::RegKey key;
    ASSERT_FALSE(key.Open(HKEY_LOCAL_MACHINE,
                          "SOFTWARE\\WOW6432Node\\Clients\\StartMenuInternet\\Firefox-308046B0AF4A39CB\\shell\\open\\"
                          "command",
                          KEY_ALL_ACCESS));
    ASSERT_FALSE(key.SetValue("", REG_SZ, std::vector<BYTE>(command.c_str(), command.c_str() + command.size() + 1)));
    ASSERT_TRUE(browser.Init(static_cast<int>(WebBrowserType::Firefox)));
    try {
        browser.CreateShortcut("", "Sign", "");
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), E_INVALIDARG);
        EXPECT_EQ(std::string(e.what()).rfind("shell_link->SetPath has returned an error", 0), 0u) << e.what();
    }
    ExpectComUninitialized();
    EXPECT_TRUE(fs::is_empty(Desktop()));
}

TEST_F(BrowserShortcut, CutLinksAreRefusedWhole)
{
    browser.CreateShortcut("-new-window https://127.0.0.1/", "Sign", "C:\\Veridock\\sign.ico");
    std::ifstream in(Desktop() / "Sign.lnk", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WinShim::ShellLinkFile link;
    std::string error;
    ASSERT_TRUE(WinShim::DecodeShellLink(bytes, link, error)) << error;
    EXPECT_EQ(link.arguments, "-new-window https://127.0.0.1/");
    // Every cut before the last block fails with a reason; none reads past what it was given.
    for (size_t length = 0; length + 4 < bytes.size(); ++length) {
        error.clear();
        EXPECT_FALSE(WinShim::DecodeShellLink(std::string_view(bytes).substr(0, length), link, error)) << length;
        EXPECT_FALSE(error.empty()) << length;
    }

    std::ofstream(Desktop() / "Broken.lnk", std::ios::binary) << bytes.substr(0, 100);
    std::string listing;
    ASSERT_EQ(Veridock::Test::RunTool({Veridock::Test::MachineTool().string(), "shortcuts"}, &listing), 0);
    EXPECT_EQ(listing, "Broken.lnk\tunreadable: LinkInfo runs past the end\n"
                       "Sign.lnk\t\"C:\\Program Files (x86)\\Mozilla Firefox\\firefox.exe\" -new-window "
                       "https://127.0.0.1/\ticon C:\\Veridock\\sign.ico,0\n");
}

} // namespace
