// Uninstall search, its readers, the sub-key listing and the registry key holder, on machines
// described by .reg fixtures.
#include "TestMachine.h"

#include "platform/RegKey.h"
#include "platform/RegistryLookups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace Veridock::Platform;
using Veridock::Test::LogCapture;
using Veridock::Test::TestMachine;

const char* const missingText = "sys_error: code: \"2\", msg: \"The system cannot find the file specified.\"";

class UninstallLookups : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string message;
        ASSERT_TRUE(machine.Import("uninstall.reg", &message)) << message;
    }

    TestMachine machine;
    LogCapture log;
};

TEST_F(UninstallLookups, VersionsFollowTheSearchOrder)
{
    struct Case
    {
        const char* name;
        const char* version;
    };
    const Case cases[] = {
        {"Rutoken Drivers", "4.16.0.1"}, // the per-user entry hides the per-machine one
        {"Signal Tool", "1.0"},          // first in enumeration order of the first root with a match
        {"Tool 2", "2.0"},
        {"rutoken drivers", ""},    // case-sensitive
        {"КриптоПро", "5.0.13000"}, // byte-wise in the ANSI code page, found in the 32-bit root
        {"криптопро", ""},
        {"Not Installed", ""},
        {"", "4.16.0.1"}, // the first readable display name
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDisplayVersion(c.name), c.version) << c.name;
    EXPECT_TRUE(log.Records("ERROR").empty());
}

TEST_F(UninstallLookups, MissingVersionGivesEmptyAndOneErrorRecord)
{
    EXPECT_EQ(GetDisplayVersion("JaCarta"), "");
    const std::vector<std::string> errors = log.Records("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::string("DisplayName: \"JaCarta\", DisplayVersion: ") + missingText);
}

TEST_F(UninstallLookups, InstallLocationReadsTheSameProduct)
{
    EXPECT_EQ(GetInstallLocation("JaCarta Unified"), "C:\\Program Files (x86)\\Aladdin\\");
    EXPECT_EQ(GetInstallLocation("Signal Tool"), "C:\\Program Files\\Signal Tool\\");
    EXPECT_EQ(GetInstallLocation("Rutoken"), "C:\\Users\\ivan\\AppData\\Local\\Rutoken\\");
    EXPECT_EQ(GetInstallLocation("Tool 2"), "");
    EXPECT_EQ(log.Records("ERROR"),
              std::vector<std::string>{std::string("DisplayName: \"Tool 2\", InstallLocation: ") + missingText});
}

TEST_F(UninstallLookups, FoundKeyIsOpenAndANonStringNameIsPassedOver)
{
    std::optional<RegKey> key = FindUninstallKey("Signal Tool 1");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(key->IsOpen());
    std::string version;
    EXPECT_FALSE(key->GetStringValue("DisplayVersion", version));
    EXPECT_EQ(version, "1.0");
    // "Broken" has version 9.9 but a numeric display name: nothing finds it.
    EXPECT_FALSE(FindUninstallKey("\x01").has_value());
    for (const char* name : {"Rutoken", "Signal", "JaCarta"}) {
        std::optional<RegKey> found = FindUninstallKey(name);
        ASSERT_TRUE(found) << name;
        std::string text;
        found->GetStringValue("DisplayVersion", text);
        EXPECT_NE(text, "9.9");
    }
}

TEST_F(UninstallLookups, EnumSubKeysWritesItsRecord)
{
    EXPECT_EQ(EnumSubKeys(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
              (std::vector<std::string>{"CryptoProRu", "JaCarta"}));
    RegKey empty;
    ASSERT_FALSE(empty.Create(HKEY_CURRENT_USER, "Software\\Empty"));
    EXPECT_TRUE(EnumSubKeys(HKEY_CURRENT_USER, "Software\\Empty").empty());
    EXPECT_TRUE(EnumSubKeys(HKEY_CURRENT_USER, "Software\\Absent").empty());
    EXPECT_EQ(log.Records("TRACE"),
              (std::vector<std::string>{
                  "Veridock::Platform::EnumSubKeys: \"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\"
                  "CurrentVersion\\Uninstall\": \"CryptoProRu\", \"JaCarta\"",
                  "Veridock::Platform::EnumSubKeys: \"HKEY_CURRENT_USER\\Software\\Empty\": ",
                  std::string("Veridock::Platform::EnumSubKeys: \"HKEY_CURRENT_USER\\Software\\Absent\": Open: ") +
                      missingText}));
}

TEST(RegKeyHolder, MultiStringsAndValuesRoundTrip)
{
    TestMachine machine;
    RegKey key;
    ASSERT_FALSE(key.Create(HKEY_CURRENT_USER, "Software\\Crypto Pro\\Settings"));
    ASSERT_FALSE(key.SetMultiString("Empty", {}));
    ASSERT_FALSE(key.SetMultiString("Sites", {"https://a.example", "https://б.example"}));
    ASSERT_FALSE(key.SetValue("Flag", REG_DWORD, {1, 0, 0, 0}));

    // An empty list is stored as a single NUL byte.
    BYTE raw[8] = {0xAA, 0xAA};
    DWORD size = sizeof raw;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key.Handle(), "Empty", nullptr, &type, raw, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(raw[0], 0);

    std::vector<std::string> sites{"kept"};
    EXPECT_FALSE(key.GetMultiString("Sites", sites));
    EXPECT_EQ(sites, (std::vector<std::string>{"kept", "https://a.example", "https://б.example"}));
    std::vector<std::string> none;
    EXPECT_FALSE(key.GetMultiString("Empty", none));
    EXPECT_TRUE(none.empty());

    // The wrong kind of value fails the restriction; a missing one reports status 2.
    std::string text = "unchanged";
    EXPECT_EQ(key.GetStringValue("Flag", text).value(), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key.GetStringValue("Nothing", text).value(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(ErrorText(key.GetStringValue("Nothing", text)), missingText);
}

TEST(RegKeyHolder, FailedOpenKeepsTheKeyHeld)
{
    TestMachine machine;
    RegKey key;
    ASSERT_FALSE(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", KEY_READ));
    const HKEY held = key.Handle();
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere", KEY_READ).value(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Handle(), held);
    std::vector<std::string> names;
    EXPECT_FALSE(key.EnumSubKeyNames(names));
    EXPECT_NE(std::find(names.begin(), names.end(), "Windows"), names.end());

    RegKey moved = std::move(key);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(moved.Handle(), held);
    // A holder that holds nothing answers every call with an invalid handle.
    EXPECT_EQ(key.EnumSubKeyNames(names).value(), ERROR_INVALID_HANDLE);
}

} // namespace

namespace {

TEST(DamagedMachine, CorruptRegistryFailsEveryLookupWithARecord)
{
    Veridock::Test::TempDir dir;
    const std::filesystem::path folder = dir / "machine";
    ASSERT_EQ(Veridock::Test::RunTool({Veridock::Test::MachineTool().string(), "--machine", folder.string(), "init"}),
              0);
    std::ofstream(folder / "registry.sqlite", std::ios::trunc) << std::string(8192, 'Z');
    setenv("VERIDOCK_MACHINE", folder.c_str(), 1);
    {
        LogCapture log;
        EXPECT_TRUE(EnumSubKeys(HKEY_LOCAL_MACHINE, "SOFTWARE").empty());
        EXPECT_EQ(GetDisplayVersion("Anything"), "");
        RegKey key;
        EXPECT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\X").value(), ERROR_REGISTRY_CORRUPT);
        const std::vector<std::string> traces = log.Records("TRACE");
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].rfind("Veridock::Platform::EnumSubKeys: \"HKEY_LOCAL_MACHINE\\SOFTWARE\": Open: "
                                  "sys_error: code: \"1015\", msg: \"The registry is corrupted.",
                                  0),
                  0u)
            << traces[0];
    }
    unsetenv("VERIDOCK_MACHINE");
}

} // namespace
