// The kit, package-type and browser tables: what every layer reads about a kit, a package's type
// and a browser.
#include "core/BrowserCatalog.h"
#include "core/KitCatalog.h"
#include "core/PackageTraits.h"

#include <gtest/gtest.h>

#include <set>

using namespace Veridock::Core;

namespace {

using Tag = PackageTag;

struct KitCase
{
    int code;
    const char* text;
    bool tokenDrivers;
    std::set<Tag> tags;
};

const KitCase kKits[] = {
    {0, "Крипто ПРО CSP, без драйверов", false, {Tag::CryptoProCSP, Tag::CryptoProCadesPlugin, Tag::TavrelToolBox}},
    {1,
     "Крипто ПРО CSP + Драйверы Рутокен",
     true,
     {Tag::CryptoProCSP, Tag::CryptoProCadesPlugin, Tag::RutokenDrivers, Tag::TavrelToolBox}},
    {2,
     "Крипто ПРО CSP + Единый Клиент Jacarta",
     true,
     {Tag::CryptoProCSP, Tag::CryptoProCadesPlugin, Tag::JacartaClient, Tag::TavrelToolBox}},
    {3, "Рутокен + Драйверы Рутокен", true, {Tag::RutokenDrivers, Tag::RutokenPlugin, Tag::TavrelToolBox}},
    {4, "Рутокен, без драйверов", false, {Tag::RutokenPlugin, Tag::TavrelToolBox}},
    {5, "Jacarta + Единый Клиент Jacarta", true, {Tag::JacartaClient, Tag::JCWebClient, Tag::TavrelToolBox}},
    {6, "Jacarta, без драйверов", false, {Tag::JCWebClient, Tag::TavrelToolBox}},
    {7, "Vipnet CSP, без драйверов", false, {Tag::VipnetCSP, Tag::CryptoProCadesPlugin, Tag::TavrelToolBox}},
    {8,
     "Vipnet CSP + Драйверы Рутокен",
     true,
     {Tag::VipnetCSP, Tag::CryptoProCadesPlugin, Tag::RutokenDrivers, Tag::TavrelToolBox}},
    {9,
     "Vipnet CSP + Единый Клиент Jacarta",
     true,
     {Tag::VipnetCSP, Tag::CryptoProCadesPlugin, Tag::JacartaClient, Tag::TavrelToolBox}},
};

std::vector<int> Codes(const std::vector<const KitRow*>& kits)
{
    std::vector<int> codes;
    for (const KitRow* kit : kits)
        codes.push_back(kit->code);
    return codes;
}

} // namespace

TEST(KitCatalog, EveryKitHasItsCodeIdTextDriversAndPackageTypes)
{
    ASSERT_EQ(KitCatalog::Kits().size(), std::size(kKits));
    for (const KitCase& expected : kKits) {
        SCOPED_TRACE(expected.code);
        const KitRow* kit = KitCatalog::Find(expected.code);
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(KitCatalog::FindById(std::to_string(expected.code)), kit);
        EXPECT_EQ(KitCatalog::KitText(expected.code), expected.text);
        EXPECT_EQ(KitCatalog::HasTokenDrivers(expected.code), expected.tokenDrivers);
        EXPECT_EQ(std::set<Tag>(kit->tags.begin(), kit->tags.end()), expected.tags);
        for (const PackageTraits& type : PackageTraits::All())
            EXPECT_EQ(KitCatalog::KitHasTag(*kit, type.tag), expected.tags.count(type.tag) == 1) << type.text;
    }
}

TEST(KitCatalog, UnknownCodesAndIdsFindNothing)
{
    for (const int code : {-1, 10, 42})
        EXPECT_EQ(KitCatalog::Find(code), nullptr) << code;
    for (const char* id : {"", "10", "01", " 1", "a", "1 "})
        EXPECT_EQ(KitCatalog::FindById(id), nullptr) << id;
    EXPECT_EQ(KitCatalog::KitText(10), "");
    EXPECT_FALSE(KitCatalog::HasTokenDrivers(-1));
}

TEST(KitCatalog, CellsShowTheirTilesInDriverOrder)
{
    const std::pair<Provider, std::vector<int>> cells[] = {
        {Provider::CryptoPro, {1, 2, 0}},
        {Provider::Vipnet, {8, 9, 7}},
        {Provider::Rutoken, {3, 4}},
        {Provider::Jacarta, {5, 6}},
    };
    ASSERT_EQ(KitCatalog::Providers().size(), std::size(cells));
    for (size_t i = 0; i < std::size(cells); ++i) {
        EXPECT_EQ(KitCatalog::Providers()[i].provider, cells[i].first) << i;
        EXPECT_EQ(Codes(KitCatalog::KitsOf(cells[i].first)), cells[i].second) << i;
    }
    EXPECT_STREQ(KitCatalog::ProviderOf(Provider::Vipnet).title, "Vipnet CSP");
    EXPECT_FALSE(KitCatalog::DriversOf(TokenDrivers::None).recommended);
    EXPECT_STREQ(KitCatalog::DriversOf(TokenDrivers::None).cardPicture, "");
}

TEST(PackageTraits, EveryTagHasItsRow)
{
    struct Row
    {
        Tag tag;
        const char* text;
        PackageTraits::Installer installer;
        bool anyVersionCounts;
        bool needsVendorForm;
        PackageTraits::Evidence evidence;
        PackageTraits::Configuration configuration;
        PackageTraits::ProgramPlace programPlace;
    };
    using T = PackageTraits;
    const auto msi = T::Installer::WindowsInstaller;
    const auto exe = T::Installer::Executable;
    const auto folder = T::Evidence::ProgramFolder;
    const auto none = T::Configuration::Nothing;
    const Row rows[] = {
        {Tag::CryptoProCSP, "CryptoProCSP", msi, true, true, T::Evidence::CryptoProvider,
         T::Configuration::CertStoreParams, T::ProgramPlace::None},
        {Tag::CryptoProCadesPlugin, "CryptoProCadesPlugin", msi, true, false, folder, T::Configuration::TrustedSites,
         T::ProgramPlace::None},
        {Tag::VipnetCSP, "VipnetCSP", exe, false, false, folder, none, T::ProgramPlace::None},
        {Tag::RutokenDrivers, "RutokenDrivers", msi, false, false, folder, none, T::ProgramPlace::BelowCheckPath},
        {Tag::RutokenPlugin, "RutokenPlugin", msi, false, false, folder, none, T::ProgramPlace::None},
        {Tag::JacartaClient, "JacartaClient", msi, false, false, folder, none, T::ProgramPlace::InstallLocation},
        {Tag::JCWebClient, "JC-WebClient", msi, false, false, folder, none, T::ProgramPlace::None},
        {Tag::TavrelToolBox, "TavrelToolBox", exe, false, false, folder, none, T::ProgramPlace::InstallLocation},
    };
    ASSERT_EQ(PackageTraits::All().size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const PackageTraits& traits = PackageTraits::Of(row.tag);
        EXPECT_EQ(&PackageTraits::OfText(row.text), &traits);
        EXPECT_EQ(PackageTagFromText(row.text), row.tag);
        EXPECT_EQ(traits.installer, row.installer);
        EXPECT_EQ(traits.anyVersionCounts, row.anyVersionCounts);
        EXPECT_EQ(traits.needsVendorForm, row.needsVendorForm);
        EXPECT_EQ(traits.evidence, row.evidence);
        EXPECT_EQ(traits.configuration, row.configuration);
        EXPECT_EQ(traits.programPlace, row.programPlace);
        EXPECT_EQ(traits.programPlace == T::ProgramPlace::None, std::wstring(traits.program).empty());
    }
    // An unknown tag does nothing special.
    const PackageTraits& unknown = PackageTraits::OfText("cryptoprocsp");
    EXPECT_EQ(unknown.tag, Tag::None);
    EXPECT_EQ(unknown.installer, msi);
    EXPECT_EQ(unknown.configuration, none);
    EXPECT_FALSE(unknown.needsVendorForm);
}

TEST(BrowserCatalog, EveryBrowserHasItsNameIdTextAndRegistrations)
{
    struct Row
    {
        WebBrowserType type;
        const char* name;
        const char* id;
        const char* text;
        const char* registration;
    };
    const Row rows[] = {
        {WebBrowserType::Yandex, "Yandex", "yandex", "Яндекс Браузер", "Yandex"},
        {WebBrowserType::Chrome, "Google Chrome", "chrome", "Google Chrome", "ChromeHTML"},
        {WebBrowserType::Firefox, "Mozilla Firefox", "firefox", "Mozilla Firefox", "FirefoxURL-308046B0AF4A39CB"},
        {WebBrowserType::Opera, "Opera", "opera", "Opera", "OperaStable"},
        {WebBrowserType::Edge, "Microsoft Edge", "edge", "Microsoft Edge", "MSEdgeHTM"},
        {WebBrowserType::Atom, "Атом", "", "", "Atom"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BrowserRow* browser = BrowserCatalog::Find(row.type);
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(BrowserCatalog::FindByName(row.name), browser);
        EXPECT_STREQ(browser->id, row.id);
        EXPECT_STREQ(browser->text, row.text);
        EXPECT_EQ(BrowserCatalog::Offered(*browser), *row.id != '\0');
        EXPECT_EQ(BrowserCatalog::TypeOfRegistration(row.registration), row.type);
        if (*row.id)
            EXPECT_EQ(BrowserCatalog::FindById(row.id), browser);
    }
    EXPECT_EQ(BrowserCatalog::FindById("EDGE"), BrowserCatalog::Find(WebBrowserType::Edge));
    for (const char* id : {"", "none", "atom", "ie", "chrome "})
        EXPECT_EQ(BrowserCatalog::FindById(id), nullptr) << id;
    EXPECT_EQ(BrowserCatalog::TypeOfRegistration("IEXPLORE.EXE"), WebBrowserType::None);
    EXPECT_EQ(BrowserCatalog::FindByName("google chrome"), nullptr);
}
