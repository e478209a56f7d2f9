// The Uninstall search, its readers and the sub-key listing, on products registered through the
// registry API as installers register them.
#include "PlatformCase.h"

#include "platform/RegKey.h"
#include "platform/RegistryLookups.h"
#include "platform/SystemError.h"
#include "support/LogCapture.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace Veridock::Platform;
using Veridock::Test::ScratchKey;

const char* const userRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char* const machineRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char* const machineRoot32 = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

Veridock::Test::LogCapture& Log()
{
    static Veridock::Test::LogCapture capture;
    return capture;
}

std::string NotFoundText()
{
    return "sys_error: code: \"2\", msg: \"" + SystemCategory().message(ERROR_FILE_NOT_FOUND) + "\"";
}

// Products of every kind the search meets, under names no other product on the machine carries.
class UninstallSearch : public testing::Test
{
protected:
    void SetUp() override
    {
        Log();
        RegKey existing;
        std::vector<std::string> names;
        if (!existing.Open(HKEY_CURRENT_USER, userRoot, KEY_READ))
            existing.EnumSubKeyNames(names);
        // The empty name's case relies on ours being the only per-user product.
        ASSERT_TRUE(names.empty()) << "the user's Uninstall key already lists " << names.size() << " products";

        Product(HKEY_CURRENT_USER, userRoot, "ProbeUser", "Probe Drivers", "4.16.0.1")
            .SetString("InstallLocation", "C:\\Users\\Probe\\Drivers\\");
        Product(HKEY_LOCAL_MACHINE, machineRoot, "{7A0B1C2D-0000-4000-8000-0000000000AA}", "Probe Drivers", "4.10.0.0");
        Product(HKEY_LOCAL_MACHINE, machineRoot, "{b2000000-0000-4000-8000-0000000000AA}", "Probe Signal Tool 2", "2.0");
        Product(HKEY_LOCAL_MACHINE, machineRoot, "{A1000000-0000-4000-8000-0000000000AA}", "Probe Signal Tool 1", "1.0")
            .SetString("InstallLocation", "C:\\Program Files\\Probe Signal\\");
        ScratchKey& broken = Key(HKEY_LOCAL_MACHINE, std::string(machineRoot) + "\\ProbeBroken");
        broken.SetDword("DisplayName", 1);
        broken.SetString("DisplayVersion", "9.9");
        ScratchKey& jacarta = Key(HKEY_LOCAL_MACHINE, std::string(machineRoot32) + "\\ProbeJaCarta");
        jacarta.SetString("DisplayName", "Probe JaCarta Unified Client");
        jacarta.SetString("InstallLocation", "C:\\Program Files (x86)\\Probe Aladdin\\");
        Product(HKEY_LOCAL_MACHINE, machineRoot32, "ProbeCryptoProRu", "КриптоПро Probe CSP", "5.0.13000");
        Log().NewRecords("ERROR");
    }

    ScratchKey& Key(HKEY root, const std::string& path)
    {
        keys_.push_back(std::make_unique<ScratchKey>(root, path));
        return *keys_.back();
    }

    ScratchKey& Product(HKEY root, const char* base, const std::string& key, const std::string& name,
                        const std::string& version)
    {
        ScratchKey& product = Key(root, std::string(base) + "\\" + key);
        product.SetString("DisplayName", name);
        product.SetString("DisplayVersion", version);
        return product;
    }

private:
    std::vector<std::unique_ptr<ScratchKey>> keys_;
};

TEST_F(UninstallSearch, VersionsFollowTheSearchOrder)
{
    // Names and values travel in the ANSI code page; the Cyrillic rows need one that has Cyrillic.
    ASSERT_EQ(GetACP(), 1251u);
    struct Case
    {
        const char* name;
        const char* version;
    };
    const Case cases[] = {
        {"Probe Drivers", "4.16.0.1"},   // the per-user entry hides the per-machine one
        {"Probe Signal Tool", "1.0"},    // first in listing order ({A...} before {b...}) of the first root
        {"Probe Signal Tool 2", "2.0"},  // a longer name finds the other one
        {"probe drivers", ""},           // case-sensitive
        {"КриптоПро Probe", "5.0.13000"}, // byte-wise in the ANSI code page, found in the 32-bit root
        {"криптопро Probe", ""},
        {"Probe Not Installed", ""},
        {"", "4.16.0.1"}, // the first readable display name
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDisplayVersion(c.name), c.version) << c.name;
    EXPECT_TRUE(Log().NewRecords("ERROR").empty());
}

TEST_F(UninstallSearch, MissingValuesGiveEmptyTextsAndOneErrorRecordEach)
{
    struct Case
    {
        std::function<std::string(const std::string&)> read;
        const char* name;
        const char* expected;
        const char* missingRecord; // empty when the value is there
    };
    const auto location = [](const std::string& name) { return GetInstallLocation(name); };
    const auto machineLocation = [](const std::string& name) {
        return GetInstallLocation(name, Veridock::Platform::UninstallScope::MachineOnly);
    };
    const Case cases[] = {
        {location, "Probe JaCarta", "C:\\Program Files (x86)\\Probe Aladdin\\", ""},
        {location, "Probe Signal Tool", "C:\\Program Files\\Probe Signal\\", ""},
        {location, "Probe Drivers", "C:\\Users\\Probe\\Drivers\\", ""},
        // Left to the machine's entries, the per-user folder is not seen.
        {machineLocation, "Probe Drivers", "", "DisplayName: \"Probe Drivers\", InstallLocation: "},
        {machineLocation, "Probe JaCarta", "C:\\Program Files (x86)\\Probe Aladdin\\", ""},
        {location, "Probe Signal Tool 2", "", "DisplayName: \"Probe Signal Tool 2\", InstallLocation: "},
        {GetDisplayVersion, "Probe JaCarta", "", "DisplayName: \"Probe JaCarta\", DisplayVersion: "},
        {GetDisplayVersion, "Probe Nowhere", "", ""}, // no product: no record either
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(c.name), c.expected) << c.name;
        const std::vector<std::string> errors = Log().NewRecords("ERROR");
        if (*c.missingRecord)
            EXPECT_EQ(errors, std::vector<std::string>{c.missingRecord + NotFoundText()}) << c.name;
        else
            EXPECT_TRUE(errors.empty()) << c.name;
    }
}

TEST_F(UninstallSearch, FoundKeyIsOpenAndANonStringNameIsPassedOver)
{
    std::optional<RegKey> key = FindUninstallKey("Probe Signal Tool 1");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(key->IsOpen());
    std::string version;
    EXPECT_FALSE(key->GetStringValue("DisplayVersion", version));
    EXPECT_EQ(version, "1.0");
    // "ProbeBroken" has version 9.9 but a numeric display name: nothing finds it.
    EXPECT_FALSE(FindUninstallKey("\x01").has_value());
    std::string text;
    FindUninstallKey("Probe")->GetStringValue("DisplayVersion", text);
    EXPECT_EQ(text, "4.16.0.1");
}

// The system's text for a missing key, as the records quote it, on a Windows whose display language is
// English (the emulated machine's).
TEST(SystemMessages, FileNotFoundHasTheWindowsText)
{
    VERIDOCK_SKIP_UNDER_WINE("in English says \"The system cannot find the file specified.\" for status 2");
    EXPECT_EQ(SystemCategory().message(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
}

// The records are UTF-8 whatever the ANSI code page: on a Russian Windows the system's texts are
// Russian, and taken through the ANSI call they would be 1251 bytes inside a UTF-8 log.
TEST(SystemMessages, TextsAreUtf8)
{
    const auto validUtf8 = [](const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
            if (length == 0 || i + length > text.size())
                return false;
            for (size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                    return false;
            i += length;
        }
        return true;
    };
    for (const int status : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER}) {
        const std::string text = SystemCategory().message(status);
        EXPECT_FALSE(text.empty()) << status;
        EXPECT_TRUE(validUtf8(text)) << status << ": " << text;
    }
}

class SubKeyListing : public testing::Test
{
protected:
    void SetUp() override { Log(); }

    std::vector<std::string> ListOf(const std::vector<std::string>& names)
    {
        std::vector<std::unique_ptr<ScratchKey>> made;
        for (const std::string& name : names)
            made.push_back(std::make_unique<ScratchKey>(HKEY_CURRENT_USER, parent.path() + "\\" + name));
        return EnumSubKeys(HKEY_CURRENT_USER, parent.path());
    }

    ScratchKey parent{HKEY_CURRENT_USER, "Software\\Veridock Probe\\Listing"};
};

TEST_F(SubKeyListing, RecordsNamesEmptyAndMissingKeys)
{
    Log().NewRecords("TRACE");
    ScratchKey empty(HKEY_CURRENT_USER, "Software\\Veridock Probe\\Empty");
    EXPECT_EQ(ListOf({"Second", "First"}), (std::vector<std::string>{"First", "Second"}));
    EXPECT_TRUE(EnumSubKeys(HKEY_CURRENT_USER, empty.path()).empty());
    EXPECT_TRUE(EnumSubKeys(HKEY_LOCAL_MACHINE, "SOFTWARE\\Veridock Probe\\Absent").empty());
    EXPECT_EQ(Log().NewRecords("TRACE"),
              (std::vector<std::string>{
                  "Veridock::Platform::EnumSubKeys: \"HKEY_CURRENT_USER\\Software\\Veridock Probe\\Listing\": "
                  "\"First\", \"Second\"",
                  "Veridock::Platform::EnumSubKeys: \"HKEY_CURRENT_USER\\Software\\Veridock Probe\\Empty\": ",
                  "Veridock::Platform::EnumSubKeys: \"HKEY_LOCAL_MACHINE\\SOFTWARE\\Veridock Probe\\Absent\": Open: " +
                      NotFoundText()}));
}

TEST_F(SubKeyListing, LettersAndDigitsComeInAlphabeticalOrderOfAnyCase)
{
    EXPECT_EQ(ListOf({"beta", "Alpha", "{b2}", "{A1}", "Zed", "10", "9", "ALPHA2"}),
              (std::vector<std::string>{"10", "9", "Alpha", "ALPHA2", "beta", "Zed", "{A1}", "{b2}"}));
}

TEST_F(SubKeyListing, ALongCyrillicNameFitsTheBufferInTheAnsiCodePage)
{
    ASSERT_EQ(GetACP(), 1251u);
    // 128 characters: 128 bytes in code page 1251, 256 in UTF-8, and the name buffer holds 255.
    std::string name;
    for (int k = 0; k < 128; ++k)
        name += "Ж";
    EXPECT_EQ(ListOf({name, "Short"}), (std::vector<std::string>{"Short", Veridock::Test::ToAnsi(name)}));
}

TEST_F(SubKeyListing, PunctuationBetweenTheCasesSortsAfterTheLetters)
{
    VERIDOCK_SKIP_UNDER_WINE("compares key names by their upper-case forms, so [ \\ ] ^ _ sort after Z");
    EXPECT_EQ(ListOf({"_under", "b", "[bracket", "A", "a_b", "aB", "~tilde"}),
              (std::vector<std::string>{"A", "aB", "a_b", "b", "[bracket", "_under", "~tilde"}));
}

TEST(RegKeyHolder, MultiStringsAndValuesRoundTrip)
{
    ScratchKey scratch(HKEY_CURRENT_USER, "Software\\Veridock Probe\\Settings");
    RegKey key;
    ASSERT_FALSE(key.Create(HKEY_CURRENT_USER, scratch.path()));
    ASSERT_FALSE(key.SetMultiString("Empty", {}));
    ASSERT_FALSE(key.SetMultiString("Sites", {"https://a.example", "https://b.example"}));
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
    EXPECT_EQ(sites, (std::vector<std::string>{"kept", "https://a.example", "https://b.example"}));
    std::vector<std::string> none;
    EXPECT_FALSE(key.GetMultiString("Empty", none));
    EXPECT_TRUE(none.empty());

    // The wrong kind of value fails the restriction; a missing one reports status 2.
    std::string text = "unchanged";
    EXPECT_EQ(key.GetStringValue("Flag", text).value(), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key.GetStringValue("Nothing", text).value(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(text, "unchanged");
    // An expandable string comes expanded from the machine's environment, names in any case; an unknown
    // name stays as it is.
    const struct
    {
        const char* stored;
        const char* read;
    } expandable[] = {
        {"%ProgramFiles%\\Probe", "C:\\Program Files\\Probe"},
        {"%programdata%\\Probe", "C:\\ProgramData\\Probe"},
        {"%NoSuchVeridockName%\\Probe", "%NoSuchVeridockName%\\Probe"},
    };
    for (const auto& row : expandable) {
        const std::vector<BYTE> stored(row.stored, row.stored + std::strlen(row.stored) + 1);
        ASSERT_FALSE(key.SetValue("Expandable", REG_EXPAND_SZ, stored));
        EXPECT_FALSE(key.GetStringValue("Expandable", text));
        EXPECT_EQ(text, row.read);
    }
    // A value longer than the reader's 16383 bytes is not read.
    ASSERT_FALSE(key.SetValue("Long", REG_SZ, std::vector<BYTE>(20000, 'a')));
    std::vector<BYTE> bytes;
    EXPECT_EQ(key.GetValue("Long", RRF_RT_REG_SZ, bytes, type).value(), ERROR_MORE_DATA);
}

TEST(RegKeyHolder, FailedOpenKeepsTheKeyHeld)
{
    RegKey key;
    ASSERT_FALSE(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", KEY_READ));
    const HKEY held = key.Handle();
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Veridock Probe\\Nowhere", KEY_READ).value(),
              ERROR_FILE_NOT_FOUND);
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
