// Smart cards through the real PC/SC service: pcscd with the vpcd virtual readers, cards put in
// by a script speaking the vpcd protocol, card contents kept in the emulated machine.
#include <wincrypt.h>

#include "PcscService.h"
#include "TestMachine.h"

#include "crypto/Manager.h"
#include "crypto/SystemManager.h"
#include "support/CertFixtures.h"
#include "support/LogFile.h"
#include "support/PlatformServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace Veridock;
using namespace Veridock::Test;

namespace {

const std::string Reader0 = "Virtual PCD 00 00";
const std::string Reader1 = "Virtual PCD 00 01";
const std::string Cards = "Veridock::Crypto::Manager::EnumCertsOnSmartCards";

LogCapture& Log()
{
    static LogCapture capture;
    return capture;
}

// Record texts of a level written since the mark.
std::vector<std::string> Since(size_t mark, const std::string& level)
{
    const std::vector<std::string> lines = Log().Lines();
    std::vector<std::string> records;
    for (size_t i = mark; i < lines.size(); ++i) {
        if (RecordLevel(lines[i]) == level)
            records.push_back(RecordText(lines[i]));
    }
    return records;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

std::vector<std::string> Names(const Crypto::Certs& certs)
{
    std::vector<std::string> names;
    for (const auto& cert : certs)
        names.push_back(cert->name());
    return names;
}

MadeCert Make(const std::string& name, std::vector<unsigned char> serial)
{
    CertSpec spec;
    spec.subject = {{"CN", name}};
    spec.serial = std::move(serial);
    spec.keyType = "EC";
    MadeCert made;
    std::string reason;
    if (!MakeCert(spec, made, reason))
        throw std::runtime_error(reason);
    return made;
}

// Puts a certificate with its key, or without, onto a card or into a store with veridock-machine.
void Put(const TestMachine& machine, const std::string& command, const std::string& target, const MadeCert& cert,
         bool withKey)
{
    const std::filesystem::path dir = machine.folder().parent_path();
    WriteFile(dir / "in.pem", cert.certPem);
    WriteFile(dir / "in.key", cert.keyPem);
    std::vector<std::string> argv{MachineTool().string(), command, target, (dir / "in.pem").string()};
    if (withKey) {
        argv.push_back("--key");
        argv.push_back((dir / "in.key").string());
    }
    ASSERT_EQ(RunTool(argv), 0) << command << " " << target;
}

std::string KeyContainer(const Crypto::Cert& cert)
{
    DWORD length = 0;
    PCCERT_CONTEXT context = static_cast<PCCERT_CONTEXT>(cert.Context());
    if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &length))
        return {};
    // The structure comes first, its strings after it in the same buffer.
    std::vector<BYTE> bytes(length);
    if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, bytes.data(), &length))
        return {};
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(bytes.data());
    std::string name;
    for (const WCHAR* c = info->pwszContainerName; c && *c; ++c)
        name += static_cast<char>(*c);
    return name;
}

class SmartCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mark = Log().Lines().size();
        std::string message;
        ASSERT_TRUE(machine.Import("cryptopro_providers.reg", &message)) << message;
        Put(machine, "card-add", Reader0, card0Key, true);
        Put(machine, "card-add", Reader0, card0NoKey, false);
        Put(machine, "card-add", Reader1, card1Key, true);
    }

    std::vector<std::string> Records(const std::string& level) const { return Since(mark, level); }

    size_t mark = 0;
    TestMachine machine;
    const MadeCert card0Key = Make("card 0 with key", {0x1f, 0x01});
    const MadeCert card0NoKey = Make("card 0 without key", {0x30, 0x01});
    const MadeCert card1Key = Make("card 1 with key", {0x2a, 0x02});
};

// Windows 8 and later stop the smart-card service when the last reader goes, so a machine without
// readers answers SCARD_E_NO_SERVICE; the user sees no readers, not an error.
TEST_F(SmartCardTest, NoServiceIsNoReaderAsOnWindows8)
{
    if (PcscService::Running())
        GTEST_SKIP() << "a PC/SC service outside this test is running";
    EXPECT_TRUE(Veridock::Test::CryptoServices().systemManager()->EnumReaders().empty());
    EXPECT_TRUE(Veridock::Test::CertificateManager().EnumCertsOnSmartCards().empty());
    EXPECT_TRUE(Contains(Records("TRACE"), Cards + ": enumerating smartcards: 0"));
    EXPECT_TRUE(Contains(Records("TRACE"), Cards + ": total enumerated 0 certs"));
    EXPECT_TRUE(Records("ERROR").empty());
}

TEST_F(SmartCardTest, NoReadersIsAnEmptyListWithoutAnError)
{
    PcscService service("");
    EXPECT_TRUE(Veridock::Test::CertificateManager().EnumCertsOnSmartCards().empty());
    EXPECT_TRUE(Contains(Records("TRACE"), Cards + ": enumerating smartcards: 0"));
    EXPECT_TRUE(Records("ERROR").empty());
}

TEST_F(SmartCardTest, RutokenReadersAreNeverListed)
{
    PcscService service("Aktiv Co. ruToken");
    EXPECT_TRUE(Veridock::Test::CryptoServices().systemManager()->EnumReaders().empty());
    EXPECT_TRUE(Veridock::Test::CertificateManager().EnumCertsOnSmartCards().empty());
    EXPECT_TRUE(Contains(Records("TRACE"), Cards + ": enumerating smartcards: 0"));
}

TEST_F(SmartCardTest, WithoutTheCryptoProviderNoReaderIsOpened)
{
    TestMachine bare; // a machine of its own, without CryptoPro CSP
    ASSERT_TRUE(bare.Import("windows_providers.reg"));
    PcscService service;
    VirtualCard card(0, Reader0);
    EXPECT_TRUE(Veridock::Test::CertificateManager().EnumCertsOnSmartCards().empty());
    const std::vector<std::string> records = Records("TRACE");
    EXPECT_TRUE(Contains(records, Cards + ": enumerating smartcards: 2: \"" + Reader0 + "\", \"" + Reader1 + "\""));
    for (const std::string& reader : {Reader0, Reader1})
        EXPECT_TRUE(Contains(records, Cards + ": opening certs store of \"" + reader + "\": no crypto provider"))
            << reader;
    EXPECT_TRUE(Records("ERROR").empty());
}

TEST_F(SmartCardTest, AReaderWithoutACardEndsTheWalk)
{
    PcscService service;
    {
        // The empty reader comes first: the card behind it is never reached.
        VirtualCard card(1, Reader1);
        EXPECT_TRUE(Veridock::Test::CertificateManager().EnumCertsOnSmartCards().empty());
        const std::vector<std::string> errors = Records("ERROR");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], Cards + ": The operation requires a Smart Card, but no Smart Card is currently in the "
                                     "device.");
        EXPECT_FALSE(Contains(Records("TRACE"), Cards + ": opening certs store of \"" + Reader1 + "\""));
    }
    mark = Log().Lines().size();
    {
        // The card comes first: what it holds is kept when the next reader fails.
        VirtualCard card(0, Reader0);
        const Crypto::Certs certs = Veridock::Test::CertificateManager().EnumCertsOnSmartCards();
        std::map<std::string, bool> keys;
        for (const auto& cert : certs)
            keys[cert->name()] = cert->hasPrivateKey();
        EXPECT_EQ(keys, (std::map<std::string, bool>{{"card 0 with key", true}, {"card 0 without key", false}}));
        const std::vector<std::string> records = Records("TRACE");
        EXPECT_TRUE(Contains(records, Cards + ": opening certs store of \"" + Reader0 + "\": success"));
        EXPECT_TRUE(Contains(records, Cards + ": enumrating certs of \"" + Reader0 + "\""));
        EXPECT_TRUE(Contains(records, Cards + ": total enumerated 2 certs"));
    }
}

TEST_F(SmartCardTest, CertificatesWithKeysOncePerSerialTheCardFirst)
{
    // In the personal store: the card's certificate with a key of the machine, one certificate
    // with a key that sorts first, and one without a key.
    Put(machine, "cert-add", "My", card0Key, true);
    const MadeCert userKey = Make("user with key", {0x0a, 0x01});
    const MadeCert userNoKey = Make("user without key", {0x05});
    Put(machine, "cert-add", "My", userKey, true);
    Put(machine, "cert-add", "My", userNoKey, false);

    PcscService service;
    VirtualCard card0(0, Reader0);
    VirtualCard card1(1, Reader1);
    const Crypto::Certs certs = Veridock::Test::CertificateManager().EnumCertsWithPrivateKey();
    EXPECT_EQ(Names(certs), (std::vector<std::string>{"user with key", "card 0 with key", "card 1 with key"}));
    ASSERT_EQ(certs.size(), 3u);
    EXPECT_EQ(certs[0]->serialNb(), "0a01");
    EXPECT_EQ(certs[1]->serialNb(), "1f01");
    EXPECT_EQ(KeyContainer(*certs[1]).rfind("\\\\.\\" + Reader0 + "\\", 0), 0u) << "the card's record";
    // The record tells where each key lives, as the certificate's key property names it.
    for (const auto& cert : certs)
        EXPECT_EQ(cert->keyContainer(), KeyContainer(*cert)) << cert->name();
    EXPECT_EQ(certs[2]->keyContainer().rfind("\\\\.\\" + Reader1 + "\\", 0), 0u);
    EXPECT_TRUE(Contains(Records("TRACE"),
                         "Veridock::Crypto::Manager::EnumCertsWithPrivateKey: total enumerated 3 unique certs"));

    // Each one went into the personal store, the card's certificates keeping their card key.
    std::unique_ptr<Crypto::SystemManager> system = Veridock::Test::CryptoServices().systemManager();
    ASSERT_EQ(system->OpenStore(Core::StoreType::UserPersonal), Core::ErrorCode::Success);
    std::map<std::string, std::string> stored;
    for (const auto& cert : system->EnumCerts())
        stored[cert->name()] = KeyContainer(*cert);
    EXPECT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored["card 1 with key"].rfind("\\\\.\\" + Reader1 + "\\", 0), 0u);
    EXPECT_EQ(stored["card 0 with key"].rfind("\\\\.\\" + Reader0 + "\\", 0), 0u);
    EXPECT_TRUE(stored.count("user without key"));
}

TEST_F(SmartCardTest, ARemovedCardTakesItsKeyAway)
{
    PcscService service;
    Crypto::Certs certs;
    {
        VirtualCard card(0, Reader0);
        std::unique_ptr<Crypto::SystemManager> system = Veridock::Test::CryptoServices().systemManager();
        ASSERT_EQ(system->OpenSmartCardStore(Reader0), Core::ErrorCode::Success);
        certs = system->EnumCerts();
    }
    ASSERT_EQ(certs.size(), 2u);
    const auto withKey = std::find_if(certs.begin(), certs.end(), [](const auto& c) { return c->hasPrivateKey(); });
    ASSERT_NE(withKey, certs.end());
    EXPECT_EQ((*withKey)->name(), "card 0 with key");
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD spec = 0;
    BOOL mustFree = FALSE;
    EXPECT_FALSE(CryptAcquireCertificatePrivateKey(static_cast<PCCERT_CONTEXT>((*withKey)->Context()),
                                                   CRYPT_ACQUIRE_SILENT_FLAG, nullptr, &key, &spec, &mustFree));
    EXPECT_EQ(GetLastError(), 0x8010000Cu);
}

} // namespace
