// Crypto::Manager over a scripted SystemManager: reader names the manager must skip, the walk
// that a failure ends, the uniqueness rule, and the "no realization" paths. This test composes the
// manager with factories of its own in place of the platform's.
#include "core/DirectDownloader.h"
#include "core/Package.h"
#include "core/SystemInfoCollector.h"
#include "core/WebBrowser.h"
#include "crypto/Manager.h"
#include "crypto/Services.h"
#include "crypto/SystemManager.h"
#include "support/LogCapture.h"
#include "support/LogFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace Veridock;

namespace {

class FakeCert : public Crypto::Cert
{
public:
    FakeCert(const std::string& name, const std::string& serial, bool key)
    {
        name_ = name;
        serialNb_ = serial;
        hasPrivateKey_ = key;
    }
    void AttachContext(Crypto::CertContextHandle) override {}
    void LoadEncoded(const std::vector<unsigned char>&) override {}
    void ReleaseContext() override {}
};

// What the scripted machine holds and what the manager did to it.
struct Script
{
    bool realized = true;
    std::set<std::string> readers;
    std::map<std::string, Crypto::Certs> cards; // a reader missing here has no card
    Crypto::Certs personal;
    std::vector<std::string> opened;
    std::vector<std::string> added;
};
Script script;

class FakeSystemManager : public Crypto::SystemManager
{
public:
    Crypto::Providers EnumProviders() override { return {}; }
    std::set<std::string> EnumReaders() override { return script.readers; }
    Core::ErrorCode OpenStore(Core::StoreType type) override
    {
        certs_ = type == Core::StoreType::UserPersonal ? script.personal : Crypto::Certs{};
        return Core::ErrorCode::Success;
    }
    Core::ErrorCode OpenSmartCardStore(const std::string& reader) override
    {
        script.opened.push_back(reader);
        auto it = script.cards.find(reader);
        if (it == script.cards.end())
            throw std::system_error(std::error_code(5, std::generic_category()), "CryptAcquireContextA");
        certs_ = it->second;
        return Core::ErrorCode::Success;
    }
    void CloseStore() override {}
    Crypto::Certs EnumCerts() override { return certs_; }
    bool AddCert(const Crypto::Cert& cert) override
    {
        script.added.push_back(cert.name());
        return true;
    }

private:
    Crypto::Certs certs_;
};

std::shared_ptr<Crypto::Cert> Make(const std::string& name, const std::string& serial, bool key)
{
    return std::make_shared<FakeCert>(name, serial, key);
}

std::vector<std::string> Names(const Crypto::Certs& certs)
{
    std::vector<std::string> names;
    for (const auto& cert : certs)
        names.push_back(cert->name());
    return names;
}

Test::LogCapture& Log()
{
    static Test::LogCapture capture;
    return capture;
}

class CryptoManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        script = Script{};
        Log().NewLines();
    }
    static bool Has(const std::vector<std::string>& records, const std::string& text)
    {
        return std::find(records.begin(), records.end(), text) != records.end();
    }
    std::vector<std::string> Fresh(const std::string& level)
    {
        std::vector<std::string> records;
        for (const std::string& line : Log().NewLines()) {
            if (Veridock::Test::RecordLevel(line) == level)
                records.push_back(Veridock::Test::RecordText(line));
        }
        return records;
    }
};

// The manager composed with this test's factories: a scripted system manager and no other
// realization (no downloads, no hashes).
Crypto::Manager Manager()
{
    Crypto::Services crypto;
    crypto.cert = []() -> std::unique_ptr<Crypto::Cert> {
        return script.realized ? std::make_unique<FakeCert>("", "", false) : nullptr;
    };
    crypto.systemManager = []() -> std::unique_ptr<Crypto::SystemManager> {
        return script.realized ? std::make_unique<FakeSystemManager>() : nullptr;
    };
    return Crypto::Manager(Core::Services{}, crypto);
}

const std::string Cards = "Veridock::Crypto::Manager::EnumCertsOnSmartCards";

TEST_F(CryptoManagerTest, AksReadersAreListedButNotOpened)
{
    script.readers = {"AKS ifdh 0", "AKS ifdh 1", "AKS ifdh 10", "Reader"};
    script.cards["Reader"] = {Make("on card", "01", true)};
    script.cards["AKS ifdh 10"] = {Make("behind a similar name", "02", true)};
    const Crypto::Certs certs = Manager().EnumCertsOnSmartCards();
    EXPECT_EQ(script.opened, (std::vector<std::string>{"AKS ifdh 10", "Reader"}));
    EXPECT_EQ(Names(certs), (std::vector<std::string>{"behind a similar name", "on card"}));
    const std::vector<std::string> records = Fresh("TRACE");
    EXPECT_TRUE(Has(records, Cards + ": enumerating smartcards: 4: \"AKS ifdh 0\", \"AKS ifdh 1\", \"AKS ifdh 10\", "
                                     "\"Reader\""));
    EXPECT_TRUE(Has(records, Cards + ": opening certs store of \"AKS ifdh 0\""));
    EXPECT_FALSE(Has(records, Cards + ": opening certs store of \"AKS ifdh 0\": success"));
    EXPECT_TRUE(Has(records, Cards + ": opening certs store of \"Reader\": success"));
    EXPECT_TRUE(Has(records, Cards + ": total enumerated 2 certs"));
}

TEST_F(CryptoManagerTest, TheFirstFailureEndsTheWalkAndKeepsWhatWasGathered)
{
    script.readers = {"A", "B", "C"};
    script.cards["A"] = {Make("a", "01", true)};
    script.cards["C"] = {Make("c", "03", true)};
    EXPECT_EQ(Names(Manager().EnumCertsOnSmartCards()), std::vector<std::string>{"a"});
    EXPECT_EQ(script.opened, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Fresh("ERROR").size(), 1u);
}

TEST_F(CryptoManagerTest, OneRecordPerSerialSortedTheCardsFirst)
{
    script.readers = {"R"};
    script.cards["R"] = {Make("card copy", "1f00", true), Make("card without key", "0001", false)};
    script.personal = {Make("store copy", "1f00", true), Make("store", "0a00", true), Make("no key", "0000", false),
                       Make("store second", "0a00", true)};
    const Crypto::Certs certs = Manager().EnumCertsWithPrivateKey();
    EXPECT_EQ(Names(certs), (std::vector<std::string>{"store", "card copy"}));
    EXPECT_EQ(script.added, (std::vector<std::string>{"store", "card copy"}));
    EXPECT_TRUE(
        Has(Fresh("TRACE"), "Veridock::Crypto::Manager::EnumCertsWithPrivateKey: total enumerated 2 unique certs"));
}

TEST_F(CryptoManagerTest, NoRealizationIsReportedNotCrashed)
{
    script.realized = false;
    const FakeCert cert("x", "01", false);
    Crypto::Manager manager = Manager();
    EXPECT_EQ(manager.AddCertToStore(cert, Core::StoreType::UserRoot), Core::ErrorCode::NoRealization);
    EXPECT_EQ(manager.AddCertToStore(std::string("https://localhost/x.cer"), Core::StoreType::MachineRoot),
              Core::ErrorCode::NoRealization);
    EXPECT_TRUE(manager.EnumCertsOfSysUserStore().empty());
    EXPECT_TRUE(manager.EnumCertsOnSmartCards().empty());
    EXPECT_TRUE(manager.EnumCertsWithPrivateKey().empty());
    const std::vector<std::string> errors = Fresh("ERROR");
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Veridock::Crypto::Manager::AddCertToStore: no realization",
                          "Veridock::Crypto::Manager::AddCertToStore: no realization",
                          "Veridock::Crypto::Manager::EnumCertsOfSysUserStore: no realization",
                          "Veridock::Crypto::Manager::EnumCertsOnSmartCards: no realization",
                          "Veridock::Crypto::Manager::EnumCertsOnSmartCards: no realization",
                          "Veridock::Crypto::Manager::EnumCertsOfSysUserStore: no realization",
                      }));
}

} // namespace
