// Configuration of the CSP and its browser plug-in in the registry of an emulated machine: the
// trusted-site merge, the CSP parameter, and the tags that need nothing.
#include "TestMachine.h"

#include "platform/Package.h"
#include "platform/RegKey.h"

#include "support/LogFile.h"
#include "support/PackageServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using Veridock::Core::Status;
using Veridock::Platform::Package;
using Veridock::Platform::RegKey;
using Veridock::Test::LogCapture;
using Veridock::Test::TestMachine;

const char* const PluginKey = "SOFTWARE\\Crypto Pro\\CAdESplugin";
const char* const ParametersKey = "SOFTWARE\\WOW6432Node\\Crypto Pro\\Cryptography\\CurrentVersion\\Parameters";
const std::string SitesRecord =
    "CryptoProPlugAddTrustedSites: \"HKEY_CURRENT_USER\\SOFTWARE\\Crypto Pro\\CAdESpluginTrustedSites\": setted to ";
const std::string ParamRecord = "CryptoProEnableCertStoreParam: \"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Crypto "
                                "Pro\\Cryptography\\CurrentVersion\\Parameters";

Package Plugin(const char* sites)
{
    Package package(Veridock::Test::PackageServices());
    package.setPackageTag("CryptoProCadesPlugin");
    package.setDisplayName("КриптоПро ЭЦП Browser plug-in");
    package.setVersion("2.0.14");
    if (sites)
        package.setExtraParams({{"trustedSites", sites}, {"trustedDomains", "ignored.example"}});
    return package;
}

Package Csp()
{
    Package package(Veridock::Test::PackageServices());
    package.setPackageTag("CryptoProCSP");
    package.setDisplayName("КриптоПро CSP");
    package.setVersion("5.0.12000");
    package.setMinimumRequiredVersion("5.0");
    return package;
}

// The stored bytes and type of a value, or nothing when the key or value is absent.
std::optional<std::pair<std::vector<BYTE>, DWORD>> Stored(HKEY root, const char* key, const char* name)
{
    RegKey holder;
    if (holder.Open(root, key, KEY_READ))
        return std::nullopt;
    std::vector<BYTE> bytes;
    DWORD type = REG_NONE;
    if (holder.GetValue(name, RRF_RT_ANY, bytes, type))
        return std::nullopt;
    return std::make_pair(bytes, type);
}

// A value as `reg export` writes it: the bytes stored, not what a reader is handed (readers add
// the terminating NULs a multi-string lacks).
std::string Exported(const std::string& key, const std::string& name)
{
    std::string text;
    if (Veridock::Test::RunTool({Veridock::Test::MachineTool().string(), "reg", "export", key}, &text) != 0)
        return {};
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    for (size_t wrap; (wrap = text.find("\\\n")) != std::string::npos;)
        text.erase(wrap, text.find_first_not_of(' ', wrap + 2) - wrap);
    const size_t start = text.find("\"" + name + "\"=");
    return start == std::string::npos ? std::string() : text.substr(start, text.find('\n', start) - start);
}

// The export of a multi-string of UTF-8 entries (up to three bytes a character): UTF-16LE, each
// entry and the list NUL-terminated.
std::string MultiString(const std::vector<std::string>& entries)
{
    std::string hex;
    char unit[8];
    for (const std::string& entry : entries) {
        for (size_t i = 0; i < entry.size();) {
            const auto byte = static_cast<unsigned char>(entry[i]);
            const size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : 3;
            unsigned int code = length == 1 ? byte : length == 2 ? byte & 0x1F : byte & 0x0F;
            for (size_t k = 1; k < length; ++k)
                code = code << 6 | (static_cast<unsigned char>(entry[i + k]) & 0x3F);
            std::snprintf(unit, sizeof unit, "%02x,%02x,", code & 0xFF, code >> 8);
            hex += unit;
            i += length;
        }
        hex += "00,00,";
    }
    return "\"TrustedSites\"=hex(7):" + hex + "00,00";
}

// Every line written since the last call, as "LEVEL text".
std::vector<std::string> Records(LogCapture& log)
{
    std::vector<std::string> records;
    for (const std::string& line : log.NewLines())
        records.push_back(Veridock::Test::RecordLevel(line) + " " + Veridock::Test::RecordText(line));
    return records;
}

class PackageConfiguringTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string message;
        ASSERT_TRUE(machine.Import("configuring.reg", &message)) << message;
        log.NewLines();
    }
    void Import(const char* fixture)
    {
        std::string message;
        ASSERT_TRUE(machine.Import(fixture, &message)) << message;
        log.NewLines();
    }

    TestMachine machine;
    LogCapture log;
};

TEST_F(PackageConfiguringTest, TrustedSitesMerge)
{
    struct Case
    {
        bool stored; // B, then A, left by the user
        const char* sites;
        std::vector<std::string> expected;
        const char* shown;
    };
    const Case cases[] = {
        {true,
         "https://c.example https://a.example",
         {"A", "B", "https://a.example", "https://c.example"},
         "\"A B https://a.example https://c.example\""},
        {false,
         "https://sign.example https://SIGN.example",
         {"https://SIGN.example", "https://sign.example"},
         "\"https://SIGN.example https://sign.example\""},
        {false,
         "https://x.example  https://y.example ",
         {"https://x.example", "https://y.example"},
         "\"https://x.example https://y.example\""},
        {false, nullptr, {}, "\"\""},
        {false, "", {}, "\"\""},
        {true, nullptr, {"A", "B"}, "\"A B\""},
    };
    for (const Case& c : cases) {
        const char* name = c.sites ? c.sites : "(no trustedSites)";
        TestMachine each;
        ASSERT_TRUE(each.Import("configuring.reg"));
        if (c.stored) {
            ASSERT_TRUE(each.Import("trusted_sites.reg"));
        }
        log.NewLines();
        Package plugin = Plugin(c.sites);
        ASSERT_EQ(plugin.Configuring(), Status::Success) << name;
        const std::string pluginKey = std::string("HKEY_CURRENT_USER\\") + PluginKey;
        EXPECT_EQ(Exported(pluginKey, "TrustedSites"), MultiString(c.expected)) << name;
        const std::string stage = "TRACE Configuring: КриптоПро ЭЦП Browser plug-in 2.0.14\": ";
        const std::vector<std::string> expected{stage + "start",
                                                "TRACE Detection: found \"КриптоПро ЭЦП Browser plug-in 2.0.14\"",
                                                "TRACE " + SitesRecord + c.shown, stage + "successful"};
        EXPECT_EQ(Records(log), expected) << name;

        // A second run leaves the same list.
        ASSERT_EQ(plugin.Configuring(), Status::Success);
        EXPECT_EQ(Exported(pluginKey, "TrustedSites"), MultiString(c.expected)) << name;
    }
}

TEST_F(PackageConfiguringTest, TrustedSitesAreHttpsOriginsInTheSystemsCodePage)
{
    const std::string sites = std::string("https://подпись.рф http://clear.example * https://* https://*.good.example "
                                          "https://a.example/path https://bad..example https://ok.example:8443 "
                                          "https://ok.example:0 https://日本.example https://a") +
                              '\0' + "b.example";
    Package plugin = Plugin(nullptr);
    plugin.setExtraParams({{"trustedSites", sites}});
    EXPECT_EQ(plugin.Configuring(), Status::ConfigureFailed);
    // The Cyrillic site reaches the registry as the same characters, through the ANSI code page.
    EXPECT_EQ(Exported(std::string("HKEY_CURRENT_USER\\") + PluginKey, "TrustedSites"),
              MultiString({"https://*.good.example", "https://ok.example:8443", "https://подпись.рф"}));
    std::vector<std::string> errors;
    for (const std::string& record : Records(log)) {
        if (record.rfind("ERROR ", 0) == 0)
            errors.push_back(record.substr(6));
    }
    const std::string refused = "CryptoProPlugAddTrustedSites: refused \"";
    const std::vector<std::string> expected{
        refused + "*\": is not an https origin",
        refused + "http://clear.example\": is not an https origin",
        refused + "https://*\": names no host",
        refused + "https://a\\0b.example\": contains a NUL character",
        refused + "https://a.example/path\": is not an origin: it holds \"/\" in its host",
        refused + "https://bad..example\": has an empty label in its host",
        refused + "https://ok.example:0\": has no valid port after \":\"",
        refused + "https://日本.example\": cannot be written in the system's code page",
    };
    EXPECT_EQ(errors, expected);
}

TEST_F(PackageConfiguringTest, CspParameterIsSetInItsOwnKey)
{
    Import("csp_parameters.reg");
    Package csp = Csp();
    ASSERT_EQ(csp.Configuring(), Status::Success);
    const auto value = Stored(HKEY_LOCAL_MACHINE, ParametersKey, "CertStoreParamsSupported");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->second, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value->first, (std::vector<BYTE>{1, 0, 0, 0}));
    const std::vector<std::string> records = Records(log);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2], "TRACE " + ParamRecord + "CertStoreParamsSupported\": setted to 1");
    EXPECT_EQ(records[3], "TRACE Configuring: КриптоПро CSP 5.0.12000\": successful");
}

TEST_F(PackageConfiguringTest, MissingCspKeyFailsAndCreatesNothing)
{
    Package csp = Csp();
    EXPECT_EQ(csp.Configuring(), Status::ConfigureFailed);
    RegKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Crypto Pro", KEY_READ).value(), 2);
    const std::vector<std::string> records = Records(log);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2], "ERROR " + ParamRecord + "\": Open: The system cannot find the file specified.");
    EXPECT_EQ(records[3], "TRACE Configuring: КриптоПро CSP 5.0.12000\": unsuccessful");
}

TEST_F(PackageConfiguringTest, AbsentPackageIsNotConfigured)
{
    TestMachine bare; // neither the CSP nor the plug-in is installed
    ASSERT_TRUE(bare.Import("csp_parameters.reg"));
    log.NewLines();
    Package plugin = Plugin("C");
    EXPECT_EQ(plugin.Configuring(), Status::ConfigureFailed);
    EXPECT_FALSE(Stored(HKEY_CURRENT_USER, PluginKey, "TrustedSites"));
    Package csp = Csp();
    EXPECT_EQ(csp.Configuring(), Status::ConfigureFailed);
    EXPECT_FALSE(Stored(HKEY_LOCAL_MACHINE, ParametersKey, "CertStoreParamsSupported"));
    const std::vector<std::string> expected{
        "TRACE Configuring: КриптоПро ЭЦП Browser plug-in 2.0.14\": start",
        "TRACE Detection: did not found \"КриптоПро ЭЦП Browser plug-in\"",
        "TRACE Configuring: КриптоПро ЭЦП Browser plug-in 2.0.14\": unsuccessful",
        "TRACE Configuring: КриптоПро CSP 5.0.12000\": start",
        "TRACE Detection: did not found \"КриптоПро CSP 5.0\"",
        "TRACE Configuring: КриптоПро CSP 5.0.12000\": unsuccessful",
    };
    EXPECT_EQ(Records(log), expected);
}

TEST_F(PackageConfiguringTest, OtherTagsTouchNothing)
{
    Import("csp_parameters.reg");
    std::string before;
    ASSERT_EQ(Veridock::Test::RunTool({Veridock::Test::MachineTool().string(), "reg", "export", "HKEY_LOCAL_MACHINE"},
                                      &before),
              0);
    for (const char* tag : {"RutokenDrivers", "RutokenPlugin", "JacartaClient", "JC-WebClient", "VipnetCSP",
                            "TavrelToolBox", "None", "unknown"}) {
        Package package = Plugin("C");
        package.setPackageTag(tag);
        EXPECT_EQ(package.Configuring(), Status::Success) << tag;
    }
    EXPECT_EQ(Records(log), std::vector<std::string>{});
    EXPECT_FALSE(Stored(HKEY_CURRENT_USER, PluginKey, "TrustedSites"));
    std::string after;
    ASSERT_EQ(Veridock::Test::RunTool({Veridock::Test::MachineTool().string(), "reg", "export", "HKEY_LOCAL_MACHINE"},
                                      &after),
              0);
    EXPECT_EQ(after, before);
}

} // namespace
