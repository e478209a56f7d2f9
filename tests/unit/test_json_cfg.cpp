// Reading the configuration document: access rules, records and the kit lists.
#include "core/GlobalSettings.h"
#include "core/KitCatalog.h"
#include "core/Log.h"
#include "core/TextEncoding.h"
#include "qdependent/Json.h"
#include "support/LogFile.h"
#include "support/TempDir.h"
#include "support/TestPackage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>

using namespace Veridock;
namespace Support = Veridock::Test;
using Core::Configuration;
using Core::Package;
using QDependent::Json::CreateCfg;

namespace {

const std::string Context = "Veridock::QDependent::Json::CreateCfg";

class JsonCfgTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dataFolder = new Support::TempDir;
        Core::GlobalSettings::Instance().dataFolder() = dataFolder->path();
        ASSERT_TRUE(Core::OpenLogFile());
    }
    static void TearDownTestSuite() { delete dataFolder; }

    std::wstring Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path file = dir / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return Core::PathToWide(file);
    }
    static std::vector<std::string> Lines() { return Support::ReadLines(Core::LogFilePath()); }
    static std::string Quoted(const std::wstring& path)
    {
        return "\"" + Core::PathToUtf8(Core::WideToPath(path)) + "\"";
    }

    static Support::TempDir* dataFolder;
    Support::TempDir dir;
};
Support::TempDir* JsonCfgTest::dataFolder = nullptr;

const Package& Only(const Configuration& cfg)
{
    EXPECT_EQ(cfg.packages().size(), 1u);
    return *cfg.packages().at(0);
}

struct Case
{
    const char* name;
    std::string json;
    std::function<void(const Configuration&)> check;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases{
        {"top-level fields", R"({"browserCheckUrl":"https://a/","browserCheckSignUrl":"https://b/",
            "manuallyConfigurationUrl":"https://c/","certsIssuerFilter":"CN=x",
            "machineRootCertsToAdd":["https://r/1.cer",7,"https://r/2.cer",null]})",
         [](const Configuration& c) {
             EXPECT_EQ(c.browserCheckUrl(), "https://a/");
             EXPECT_EQ(c.browserCheckSignUrl(), "https://b/");
             EXPECT_EQ(c.manuallyConfigurationUrl(), "https://c/");
             EXPECT_EQ(c.certsIssuerFilter(), "CN=x");
             EXPECT_EQ(c.machineRootCertsToAdd(), (std::vector<std::string>{"https://r/1.cer", "https://r/2.cer"}));
         }},
        {"pins of root certificates and installers", R"({"machineRootCertsToAdd":["https://r/1.cer",
            {"url":"https://r/2.cer","sha256":"AB12"},{"url":"https://r/3.cer"},{"sha256":"cd34"},{"url":7}],
            "installationPackages":[{"directUrl":"https://d/v.exe","sha256":"ef56"}]})",
         [](const Configuration& c) {
             EXPECT_EQ(c.machineRootCertsToAdd(),
                       (std::vector<std::string>{"https://r/1.cer", "https://r/2.cer", "https://r/3.cer"}));
             EXPECT_EQ(c.rootCertSha256("https://r/1.cer"), "");
             EXPECT_EQ(c.rootCertSha256("https://r/2.cer"), "AB12");
             EXPECT_EQ(c.rootCertSha256("https://r/3.cer"), "");
             EXPECT_EQ(Only(c).installerSha256(), "ef56");
         }},
        {"values of other types give defaults", R"({"browserCheckUrl":5,"machineRootCertsToAdd":"x",
            "installationPackages":[{"displayName":true,"mandatoryDelivery":"true","startIfExists":1,
            "additionally":["productName"]}],"webBrowsers":{"name":"Opera"}})",
         [](const Configuration& c) {
             EXPECT_EQ(c.browserCheckUrl(), "");
             EXPECT_TRUE(c.machineRootCertsToAdd().empty());
             EXPECT_TRUE(c.webBrowsers().empty());
             const Package& p = Only(c);
             EXPECT_EQ(p.displayName(), "");
             EXPECT_FALSE(p.mandatoryDelivery());
             EXPECT_FALSE(p.startIfExists());
             EXPECT_TRUE(p.extraParams().empty());
         }},
        {"package fields", R"({"installationPackages":[{"mandatoryDelivery":true,"startIfExists":true,
            "packageTag":"VipnetCSP","displayName":"ViPNet CSP","displayNameEn":"ViPNet CSP en","guiName":"ViPNet",
            "version":"4.4.2","minimumRequiredVersion":"4.4","maximumRequiredVersionOS":"10.0.19045",
            "directUrl":"https://d/v.exe","installerName":"v.exe","installerFlags":"/S",
            "existingCheckPath":"Инфотекс\\ViPNet CSP\\csp.exe",
            "additionally":{"productName":"csp","trustedDomains":["x.ru","y.ru"]}}]})",
         [](const Configuration& c) {
             const Package& p = Only(c);
             EXPECT_TRUE(p.mandatoryDelivery());
             EXPECT_TRUE(p.startIfExists());
             EXPECT_EQ(p.packageTag(), "VipnetCSP");
             EXPECT_EQ(p.guiName(), "ViPNet");
             EXPECT_EQ(p.LogName(), "ViPNet CSP 4.4.2");
             EXPECT_EQ(p.displayNameEn(), "ViPNet CSP en");
             EXPECT_EQ(p.minimumRequiredVersion(), "4.4");
             EXPECT_EQ(p.maximumRequiredVersionOS(), "10.0.19045");
             EXPECT_EQ(p.directUrl(), "https://d/v.exe");
             EXPECT_EQ(p.installerName(), "v.exe");
             EXPECT_EQ(p.installerFlags(), "/S");
             EXPECT_EQ(p.existingCheckPath(), L"Инфотекс\\ViPNet CSP\\csp.exe");
             EXPECT_EQ(p.extraParams(), (Package::Params{{"productName", "csp"}, {"trustedDomains", "x.ru y.ru"}}));
             EXPECT_FALSE(p.detectionDone());
             EXPECT_FALSE(p.installerDownloaded());
         }},
        {"no packageTag joins no kit list", R"({"installationPackages":[{"displayName":"A"}]})",
         [](const Configuration& c) {
             ASSERT_EQ(c.packages().size(), 1u);
             for (const Veridock::Core::KitRow& kit : Veridock::Core::KitCatalog::Kits())
                 EXPECT_TRUE(c.PackagesOfKit(kit.code).empty()) << "kit " << kit.code;
         }},
        {"guiName falls back to displayName",
         R"({"installationPackages":[{"displayName":"Рутокен","displayNameEn":"Rutoken"}]})",
         [](const Configuration& c) { EXPECT_EQ(Only(c).guiName(), "Рутокен"); }},
        {"empty guiName falls back",
         R"({"installationPackages":[{"guiName":"","displayName":"","displayNameEn":"Rutoken"}]})",
         [](const Configuration& c) { EXPECT_EQ(Only(c).guiName(), "Rutoken"); }},
        {"http request with its object", R"({"installationPackages":[{"downloadType":"http request",
            "httpRequest":{"method":"POST","url":"https://v/form"}}]})",
         [](const Configuration& c) {
             EXPECT_EQ(Only(c).extraParams(), (Package::Params{{"httpMethod", "POST"}, {"httpUrl", "https://v/form"}}));
         }},
        {"http request without its object", R"({"installationPackages":[{"downloadType":"http request"}]})",
         [](const Configuration& c) {
             EXPECT_EQ(Only(c).extraParams(), (Package::Params{{"httpMethod", ""}, {"httpUrl", ""}}));
         }},
        {"HTTP request in capitals", R"({"installationPackages":[{"downloadType":"HTTP request",
            "httpRequest":{"method":"POST","url":"https://v/form"}}]})",
         [](const Configuration& c) { EXPECT_TRUE(Only(c).extraParams().empty()); }},
        {"trustedSites joins the strings only",
         R"({"installationPackages":[{"additionally":{"trustedSites":["a",1,"b"]}}]})",
         [](const Configuration& c) {
             EXPECT_EQ(Only(c).extraParams(), (Package::Params{{"trustedSites", "a b"}}));
         }},
        {"browsers", R"({"webBrowsers":[{"name":"Chrome"},{"name":"None"},3,{"name":"Google Chrome",
            "minimumRequiredVersion":"109","directDownloadUrl":"https://g/","mandatoryDelivery":true},
            {"name":"Атом","installPackage":{"displayName":"Atom setup"}},{"name":"Opera","installPackage":5}]})",
         [](const Configuration& c) {
             ASSERT_EQ(c.webBrowsers().size(), 3u);
             const Core::WebBrowserEntry& chrome = c.webBrowsers()[0];
             EXPECT_EQ(chrome.type, Core::WebBrowserType::Chrome);
             EXPECT_EQ(chrome.name, "Google Chrome");
             EXPECT_EQ(chrome.minimumRequiredVersion, "109");
             EXPECT_EQ(chrome.directDownloadUrl, "https://g/");
             EXPECT_TRUE(chrome.mandatoryDelivery);
             EXPECT_FALSE(chrome.installPackage);
             EXPECT_EQ(c.webBrowsers()[1].type, Core::WebBrowserType::Atom);
             ASSERT_TRUE(c.webBrowsers()[1].installPackage);
             EXPECT_EQ(c.webBrowsers()[1].installPackage->displayName(), "Atom setup");
             // Present but not an object: read as an empty object, still a package.
             ASSERT_TRUE(c.webBrowsers()[2].installPackage);
             EXPECT_EQ(c.webBrowsers()[2].installPackage->displayName(), "");
             EXPECT_TRUE(c.packages().empty());
         }},
        {"non-objects in the package array are skipped", R"({"installationPackages":[1,"x",{"displayName":"A"},[]]})",
         [](const Configuration& c) { EXPECT_EQ(Only(c).displayName(), "A"); }},
        {"text ends at the first NUL", std::string(R"({"browserCheckUrl":"u"})") + '\0' + "not json",
         [](const Configuration& c) { EXPECT_EQ(c.browserCheckUrl(), "u"); }},
    };
    return cases;
}

TEST_F(JsonCfgTest, CasesOfTheDocument)
{
    int n = 0;
    for (const Case& row : Cases()) {
        SCOPED_TRACE(row.name);
        const std::wstring path = Write("case" + std::to_string(n++) + ".json", row.json);
        std::unique_ptr<Configuration> cfg = CreateCfg(path, Support::TestPackage::Make);
        ASSERT_TRUE(cfg);
        row.check(*cfg);
        const auto lines = Lines();
        EXPECT_EQ(Support::CountRecords(lines, "TRACE", Context + ": " + Quoted(path) + ": start"), 1u);
        EXPECT_EQ(Support::CountRecords(lines, "TRACE", Context + ": " + Quoted(path) + ": successful"), 1u);
    }
}

TEST_F(JsonCfgTest, UnreadableDocumentsGiveNothing)
{
    struct Bad
    {
        const char* name;
        const char* bytes; // nullptr: nothing written, so no file, or the folder made below
        const char* record;
    };
    // A folder opens like a file and fails only when read.
    std::filesystem::create_directory(dir / "folder.json");
    const Bad rows[]{
        {"missing.json", nullptr, ": unable to open "},
        {"folder.json", nullptr, ": unable to open "},
        {"array.json", R"([{"browserCheckUrl":"u"}])", ": bad json content in "},
        {"broken.json", R"({"browserCheckUrl":)", ": bad json content in "},
        {"empty.json", "", ": bad json content in "},
        {"scalar.json", "42", ": bad json content in "},
    };
    for (const Bad& row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring path = row.bytes ? Write(row.name, row.bytes) : Core::PathToWide(dir / row.name);
        std::unique_ptr<Core::Configuration> configuration;
        EXPECT_NO_THROW(configuration = CreateCfg(path, Support::TestPackage::Make));
        EXPECT_FALSE(configuration);
        const auto lines = Lines();
        EXPECT_EQ(Support::CountRecords(lines, "ERROR", Context + row.record + Quoted(path)), 1u);
        EXPECT_EQ(Support::CountRecords(lines, "TRACE", Context + ": " + Quoted(path) + ": unsuccessful"), 1u);
    }
}

// Which tag texts each kit's list takes; written out independently of the reader.
const std::map<int, std::set<std::string>> KitTags{
    {0, {"CryptoProCSP", "CryptoProCadesPlugin", "TavrelToolBox"}},
    {1, {"CryptoProCSP", "CryptoProCadesPlugin", "RutokenDrivers", "TavrelToolBox"}},
    {2, {"CryptoProCSP", "CryptoProCadesPlugin", "JacartaClient", "TavrelToolBox"}},
    {3, {"RutokenDrivers", "RutokenPlugin", "TavrelToolBox"}},
    {4, {"RutokenPlugin", "TavrelToolBox"}},
    {5, {"JacartaClient", "JC-WebClient", "TavrelToolBox"}},
    {6, {"JC-WebClient", "TavrelToolBox"}},
    {7, {"VipnetCSP", "CryptoProCadesPlugin", "TavrelToolBox"}},
    {8, {"VipnetCSP", "CryptoProCadesPlugin", "RutokenDrivers", "TavrelToolBox"}},
    {9, {"VipnetCSP", "CryptoProCadesPlugin", "JacartaClient", "TavrelToolBox"}},
};

TEST_F(JsonCfgTest, KitListsKeepDocumentOrder)
{
    // Every tag twice, interleaved, with an unknown and a wrongly cased tag among them.
    const std::vector<std::string> tags{"TavrelToolBox", "JC-WebClient",   "cryptoprocsp",  "JacartaClient",
                                        "RutokenPlugin", "RutokenDrivers", "VipnetCSP",     "CryptoProCadesPlugin",
                                        "CryptoProCSP",  "Other",          "CryptoProCSP",  "CryptoProCadesPlugin",
                                        "VipnetCSP",     "RutokenDrivers", "RutokenPlugin", "JacartaClient",
                                        "JC-WebClient",  "TavrelToolBox"};
    std::string json = R"({"installationPackages":[)";
    for (size_t i = 0; i < tags.size(); ++i)
        json += (i ? "," : "") + std::string(R"({"displayName":"p)") + std::to_string(i) + R"(","packageTag":")" +
                tags[i] + "\"}";
    json += "]}";
    std::unique_ptr<Configuration> cfg = CreateCfg(Write("kits.json", json), Support::TestPackage::Make);
    ASSERT_TRUE(cfg);
    ASSERT_EQ(cfg->packages().size(), tags.size());

    auto names = [](const Configuration::Packages& list) {
        std::vector<std::string> out;
        for (const auto& p : list)
            out.push_back(p->displayName());
        return out;
    };
    auto expected = [&](const std::set<std::string>& wanted) {
        std::vector<std::string> out;
        for (size_t i = 0; i < tags.size(); ++i) {
            if (wanted.count(tags[i]))
                out.push_back("p" + std::to_string(i));
        }
        return out;
    };
    for (const auto& [kit, wanted] : KitTags)
        EXPECT_EQ(names(cfg->PackagesOfKit(kit)), expected(wanted)) << "kit " << kit;
    EXPECT_EQ(names(cfg->rutokenDriversPackages()), expected({"RutokenDrivers"}));
    EXPECT_EQ(names(cfg->jacartaClientPackages()), expected({"JacartaClient"}));
    for (const int outside : {12, 10, -1})
        EXPECT_EQ(names(cfg->PackagesOfKit(outside)), names(cfg->packages())) << "kit " << outside;
    // The lists share the objects of the full list.
    EXPECT_EQ(cfg->PackagesOfKit(0).front().get(), cfg->packages().front().get());
}

TEST_F(JsonCfgTest, PackageWithoutRealizationStopsTheArray)
{
    int made = 0;
    auto twoThenNothing = [&made]() -> std::unique_ptr<Package> {
        return ++made <= 2 ? Support::TestPackage::Make() : nullptr;
    };
    const std::wstring path =
        Write("stop.json", R"({"installationPackages":[{"displayName":"a","packageTag":"VipnetCSP"},
        {"displayName":"b"},{"displayName":"c"},{"displayName":"d"}],"webBrowsers":[{"name":"Opera"}],
        "certsIssuerFilter":"after"})");
    const size_t before = Support::CountRecords(
        Lines(), "ERROR", "Veridock::QDependent::Json::CreatePkg: failed: no realization of Package");
    std::unique_ptr<Configuration> cfg = CreateCfg(path, twoThenNothing);
    ASSERT_TRUE(cfg);
    ASSERT_EQ(cfg->packages().size(), 2u);
    EXPECT_EQ(cfg->packages()[1]->displayName(), "b");
    EXPECT_EQ(cfg->PackagesOfKit(7).size(), 1u);
    EXPECT_EQ(made, 3); // "d" was never asked for
    // The rest of the document is still read.
    EXPECT_EQ(cfg->webBrowsers().size(), 1u);
    EXPECT_EQ(cfg->certsIssuerFilter(), "after");
    EXPECT_EQ(Support::CountRecords(Lines(), "ERROR",
                                    "Veridock::QDependent::Json::CreatePkg: failed: no realization of Package"),
              before + 1);
}

TEST_F(JsonCfgTest, TheDemoDocumentReads)
{
    const char* source = std::getenv("VERIDOCK_SOURCE_DIR");
    ASSERT_TRUE(source);
    const std::filesystem::path file =
        std::filesystem::path(source) / "tests" / "fixtures" / "config" / "devserver-config.json";
    std::unique_ptr<Configuration> cfg = CreateCfg(Core::PathToWide(file), Support::TestPackage::Make);
    ASSERT_TRUE(cfg);
    ASSERT_EQ(cfg->packages().size(), 4u);
    std::vector<std::string> kit1;
    for (const auto& p : cfg->PackagesOfKit(1))
        kit1.push_back(p->packageTag());
    EXPECT_EQ(kit1,
              (std::vector<std::string>{"CryptoProCSP", "CryptoProCadesPlugin", "RutokenDrivers", "TavrelToolBox"}));
    EXPECT_EQ(cfg->PackagesOfKit(7).size(), 2u);
    EXPECT_EQ(cfg->packages()[0]->extraParams().at("httpUrl"), "@BASE_URL@/vendor/csp");
    EXPECT_EQ(cfg->packages()[2]->existingCheckPath(), L"Aktiv Co\\Rutoken Drivers");
    ASSERT_EQ(cfg->webBrowsers().size(), 2u);
    EXPECT_EQ(cfg->webBrowsers()[1].type, Core::WebBrowserType::Yandex);
}

// A platform without a package realization: the reader must survive it.
TEST_F(JsonCfgTest, PlatformFactoryGivingNothingLeavesNoPackages)
{
    std::unique_ptr<Configuration> cfg = CreateCfg(
        Write("platform.json", R"({"installationPackages":[{"displayName":"a"}],"browserCheckUrl":"u"})"), {});
    ASSERT_TRUE(cfg);
    EXPECT_TRUE(cfg->packages().empty());
    EXPECT_EQ(cfg->browserCheckUrl(), "u");
}

} // namespace
