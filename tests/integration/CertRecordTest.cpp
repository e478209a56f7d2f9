// Certificate records, system stores and root certificates on an emulated machine, with
// certificates made at test time and root certificate files served by the devserver.
// The Windows declarations first: the HTTP library's resolver headers define DELETE too.
#include <wincrypt.h>

#include "TestMachine.h"

#include "core/Configuration.h"
#include "core/GlobalSettings.h"
#include "core/TextEncoding.h"
#include "crypto/Cert.h"
#include "crypto/Manager.h"
#include "crypto/SystemManager.h"
#include "machine/KeyContainers.h"
#include "support/CertFixtures.h"
#include "support/DevServerProcess.h"
#include "support/LogFile.h"
#include "support/PlatformServices.h"
#include "support/RecordingSink.h"
#include "support/Sha256Hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>

using namespace Veridock;
using namespace Veridock::Test;

namespace {

LogCapture& Log()
{
    static LogCapture capture;
    return capture;
}

MadeCert Make(const CertSpec& spec)
{
    MadeCert made;
    std::string reason;
    if (!MakeCert(spec, made, reason))
        throw std::runtime_error(reason);
    return made;
}

std::unique_ptr<Crypto::Cert> Load(const std::vector<unsigned char>& der)
{
    std::unique_ptr<Crypto::Cert> cert = Veridock::Test::CryptoServices().cert();
    cert->LoadEncoded(der);
    return cert;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Puts a certificate, with its key when given, into a store through veridock-machine.
int ToolAdd(const TestMachine& machine, const std::string& store, const MadeCert& cert, const std::string& keyPem,
            std::vector<std::string> extra = {})
{
    const std::filesystem::path dir = machine.folder().parent_path();
    WriteFile(dir / "in.pem", cert.certPem);
    std::vector<std::string> argv{MachineTool().string(), "cert-add", store, (dir / "in.pem").string()};
    if (!keyPem.empty()) {
        WriteFile(dir / "in.key", keyPem);
        argv.push_back("--key");
        argv.push_back((dir / "in.key").string());
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    return RunTool(argv);
}

Crypto::Certs StoreCerts(Core::StoreType type)
{
    std::unique_ptr<Crypto::SystemManager> system = Veridock::Test::CryptoServices().systemManager();
    EXPECT_EQ(system->OpenStore(type), Core::ErrorCode::Success);
    return system->EnumCerts();
}

class CertRecordTest : public ::testing::Test
{
protected:
    void SetUp() override { Log().NewLines(); }
    TestMachine machine;
};

struct FieldCase
{
    const char* label;
    CertSpec spec;
    const char* name;
    const char* serial;
    const char* from;
    const char* to;
};

TEST_F(CertRecordTest, FieldsFollowTheRecordRules)
{
    CertSpec cyrillic;
    cyrillic.subject = {{"C", "RU"}, {"O", "ООО «Ромашка»"}, {"CN", "Иванов Иван Иванович"}};
    CertSpec backslash;
    backslash.subject = {{"CN", "Рога\\Копыта"}};
    CertSpec ouOnly;
    ouOnly.subject = {{"C", "RU"}, {"O", "Organisation"}, {"OU", "Unit"}};
    CertSpec firstAttribute;
    firstAttribute.subject = {{"C", "RU"}, {"L", "Tver"}};
    CertSpec reversedSerial;
    reversedSerial.serial = {0xa2, 0x01}; // CryptoAPI keeps it as 01 a2
    CertSpec paddedSerial;
    paddedSerial.serial = {0x00, 0x0a, 0x1b, 0x2c}; // kept as 2c 1b 0a 00
    CertSpec dates;
    dates.notBefore = "20240305000000Z";
    dates.notAfter = "20271225120000Z";
    const FieldCase cases[] = {
        {"one byte serial", CertSpec{}, "Test", "01", "1.1.2024", "31.12.2025"},
        {"Cyrillic", cyrillic, "Иванов Иван Иванович", "01", "1.1.2024", "31.12.2025"},
        {"backslash", backslash, "Рога/Копыта", "01", "1.1.2024", "31.12.2025"},
        {"organizational unit before organization", ouOnly, "Unit", "01", "1.1.2024", "31.12.2025"},
        {"no preferred attribute", firstAttribute, "RU", "01", "1.1.2024", "31.12.2025"},
        {"serial bytes reversed", reversedSerial, "Test", "a201", "1.1.2024", "31.12.2025"},
        {"leading zero byte kept", paddedSerial, "Test", "000a1b2c", "1.1.2024", "31.12.2025"},
        {"days without leading zeros", dates, "Test", "01", "5.3.2024", "25.12.2027"},
    };
    for (const FieldCase& row : cases) {
        SCOPED_TRACE(row.label);
        const MadeCert made = Make(row.spec);
        const auto cert = Load(made.der);
        EXPECT_NE(cert->Context(), nullptr);
        EXPECT_EQ(cert->name(), row.name);
        EXPECT_EQ(cert->issuer(), row.name); // self-signed
        EXPECT_EQ(cert->serialNb(), row.serial);
        EXPECT_EQ(cert->dateValidFrom(), row.from);
        EXPECT_EQ(cert->dateValidTo(), row.to);
        EXPECT_FALSE(cert->hasPrivateKey());
    }
}

TEST_F(CertRecordTest, DatesAreTheUtcDayInEveryTimeZone)
{
    CertSpec spec;
    spec.notBefore = "20240101000000Z";
    spec.notAfter = "20251231235900Z";
    const MadeCert made = Make(spec);
    const char* previous = std::getenv("TZ");
    for (const char* zone : {"America/Los_Angeles", "Asia/Vladivostok", "UTC"}) {
        setenv("TZ", zone, 1);
        tzset();
        const auto cert = Load(made.der);
        EXPECT_EQ(cert->dateValidFrom(), "1.1.2024") << zone;
        EXPECT_EQ(cert->dateValidTo(), "31.12.2025") << zone;
    }
    previous ? setenv("TZ", previous, 1) : unsetenv("TZ");
    tzset();
}

TEST_F(CertRecordTest, BadBytesThrowAndLeaveNoContext)
{
    std::mt19937 generator(7);
    std::vector<unsigned char> random(300);
    for (unsigned char& b : random)
        b = static_cast<unsigned char>(generator() | 0x01); // never the SEQUENCE tag 0x30
    const MadeCert good = Make(CertSpec{});
    const std::vector<unsigned char> truncated(good.der.begin(), good.der.begin() + 40);
    const std::pair<std::vector<unsigned char>, HRESULT> cases[] = {
        {{}, CRYPT_E_ASN1_EOD},
        {random, CRYPT_E_ASN1_BADTAG},
        {truncated, CRYPT_E_ASN1_EOD},
        // A serial with a redundant leading zero that runs past the signed part it belongs to.
        {{0x30, 0x0A, 0x30, 0x01, 0x02, 0x03, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00}, CRYPT_E_ASN1_CORRUPT},
    };
    for (const auto& [bytes, status] : cases) {
        auto cert = Load(good.der);
        ASSERT_NE(cert->Context(), nullptr);
        try {
            cert->LoadEncoded(bytes);
            ADD_FAILURE() << "no exception for " << bytes.size() << " bytes";
        } catch (const std::system_error& error) {
            EXPECT_NE(std::string(error.what()).find("CertCreateCertificateContext"), std::string::npos);
            EXPECT_EQ(static_cast<uint32_t>(error.code().value()), static_cast<uint32_t>(status));
        }
        EXPECT_EQ(cert->Context(), nullptr);
        EXPECT_EQ(cert->name(), "Test") << "fields keep their values";
    }
}

TEST_F(CertRecordTest, PrivateKeyFromTheContainerComparedOnlyWhenAsked)
{
    CertSpec spec;
    spec.subject = {{"CN", "with key"}};
    const MadeCert withKey = Make(spec);
    spec.subject = {{"CN", "no key"}};
    const MadeCert noKey = Make(spec);
    spec.subject = {{"CN", "pin"}};
    const MadeCert pin = Make(spec);
    spec.subject = {{"CN", "swapped"}};
    const MadeCert swapped = Make(spec);
    ASSERT_EQ(ToolAdd(machine, "My", withKey, withKey.keyPem), 0);
    ASSERT_EQ(ToolAdd(machine, "My", noKey, ""), 0);
    ASSERT_EQ(ToolAdd(machine, "My", pin, ProtectedKeyPem(pin, "1234"), {"--pin", "1234"}), 0);
    ASSERT_EQ(ToolAdd(machine, "My", swapped, swapped.keyPem), 0);
    EXPECT_NE(ToolAdd(machine, "My", noKey, withKey.keyPem), 0) << "a key of another certificate is refused";

    // The container of "swapped" now holds a key that belongs to another certificate.
    const auto swappedRecord = Load(swapped.der);
    BYTE hash[20];
    DWORD length = sizeof hash;
    ASSERT_TRUE(CertGetCertificateContextProperty(static_cast<PCCERT_CONTEXT>(swappedRecord->Context()),
                                                  CERT_SHA1_HASH_PROP_ID, hash, &length));
    std::string thumbprint;
    for (BYTE b : hash) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", b);
        thumbprint += digits;
    }
    WriteFile(WinShim::KeyContainerFile(machine.folder(), thumbprint), withKey.keyPem);

    // Acquired silently without CRYPT_ACQUIRE_COMPARE_KEY_FLAG, Windows does not compare the container's key
    // with the certificate: the record says what a silent acquisition says.
    const Crypto::Certs certs = StoreCerts(Core::StoreType::UserPersonal);
    std::map<std::string, bool> found;
    for (const auto& cert : certs)
        found[cert->name()] = cert->hasPrivateKey();
    const std::map<std::string, bool> expected{
        {"with key", true}, {"no key", false}, {"pin", false}, {"swapped", true}};
    EXPECT_EQ(found, expected);

    // With the flag the pair is compared.
    const struct
    {
        const char* name;
        DWORD flags;
        bool acquired;
        DWORD error;
    } cases[] = {
        {"with key", CRYPT_ACQUIRE_SILENT_FLAG | CRYPT_ACQUIRE_COMPARE_KEY_FLAG, true, 0},
        {"swapped", CRYPT_ACQUIRE_SILENT_FLAG, true, 0},
        {"swapped", CRYPT_ACQUIRE_SILENT_FLAG | CRYPT_ACQUIRE_COMPARE_KEY_FLAG, false,
         static_cast<DWORD>(NTE_BAD_PUBLIC_KEY)},
    };
    for (const auto& c : cases) {
        const auto record =
            std::find_if(certs.begin(), certs.end(), [&](const auto& cert) { return cert->name() == c.name; });
        ASSERT_NE(record, certs.end()) << c.name;
        HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
        DWORD keySpec = 0;
        BOOL mustFree = FALSE;
        const BOOL acquired = CryptAcquireCertificatePrivateKey(static_cast<PCCERT_CONTEXT>((*record)->Context()),
                                                                c.flags, nullptr, &key, &keySpec, &mustFree);
        EXPECT_EQ(acquired == TRUE, c.acquired) << c.name << " flags " << c.flags;
        if (!c.acquired) {
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        }
        if (acquired && mustFree)
            CryptReleaseContext(key, 0);
    }
}

TEST_F(CertRecordTest, GostCertificateWhenTheGostEngineIsThere)
{
    CertSpec spec;
    spec.keyType = "GOST2012_256";
    spec.subject = {{"CN", "Петров Пётр"}, {"O", "ГОСТ"}};
    spec.serial = {0x00, 0x8a, 0x1b};
    MadeCert made;
    std::string reason;
    if (!MakeCert(spec, made, reason))
        GTEST_SKIP() << reason;
    ASSERT_EQ(ToolAdd(machine, "My", made, ""), 0);
    const Crypto::Certs certs = StoreCerts(Core::StoreType::UserPersonal);
    ASSERT_EQ(certs.size(), 1u);
    EXPECT_EQ(certs[0]->name(), "Петров Пётр");
    EXPECT_EQ(certs[0]->serialNb(), "008a1b");
    EXPECT_EQ(certs[0]->dateValidTo(), "31.12.2025");
    EXPECT_FALSE(certs[0]->hasPrivateKey());
}

// A personal certificate names its holder: the collector's copy of the store records withholds the
// holder, issuer and serial; the local log keeps them. A root (an authority's) stays named.
TEST_F(CertRecordTest, ThePostedStoreRecordsOfAPersonalCertificateNameNoHolder)
{
    CertSpec spec;
    spec.subject = {{"CN", "Сидоров Сидор"}};
    spec.serial = {0x5A, 0x17};
    const auto cert = Load(Make(spec).der);
    auto sink = std::make_shared<Veridock::Test::RecordingSink>();
    const std::shared_ptr<Core::RemoteLogSink> previous = Core::SetRemoteLogSink(sink);
    Crypto::Manager manager = Veridock::Test::CertificateManager();
    EXPECT_EQ(manager.AddCertToStore(*cert, Core::StoreType::UserPersonal), Core::ErrorCode::Success);
    const size_t personal = sink->lines.size();
    EXPECT_EQ(manager.AddCertToStore(*cert, Core::StoreType::MachineRoot), Core::ErrorCode::Success);
    Core::SetRemoteLogSink(previous);

    const std::string ctx = "Veridock::Crypto::Manager::AddCertToStore";
    std::string posted;
    for (size_t i = 0; i < personal; ++i)
        posted += sink->lines[i] + "\n";
    EXPECT_NE(posted.find(ctx + ": cert: name (withheld), issuer (withheld), serialNb (withheld), dateValidFrom "
                                "\"1.1.2024\", dateValidTo \"31.12.2025\", hasPrivateKey \"false\"\n"),
              std::string::npos)
        << posted;
    EXPECT_NE(posted.find(ctx + ": adding (withheld): success\n"), std::string::npos) << posted;
    EXPECT_EQ(posted.find("Сидоров"), std::string::npos) << posted;
    EXPECT_EQ(posted.find("5a17"), std::string::npos) << posted;
    std::string root;
    for (size_t i = personal; i < sink->lines.size(); ++i)
        root += sink->lines[i] + "\n";
    EXPECT_NE(root.find(ctx + ": adding \"Сидоров Сидор\": success\n"), std::string::npos) << root;
    const std::vector<std::string> local = Log().Records("TRACE");
    EXPECT_TRUE(Contains(local, ctx + ": adding \"Сидоров Сидор\": success"));
}

TEST_F(CertRecordTest, AddingReplacesAnExistingCertificate)
{
    const MadeCert made = Make(CertSpec{});
    const auto cert = Load(made.der);
    Crypto::Manager manager = Veridock::Test::CertificateManager();
    const std::string ctx = "Veridock::Crypto::Manager::AddCertToStore";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(manager.AddCertToStore(*cert, Core::StoreType::MachineRoot), Core::ErrorCode::Success);
        const std::vector<std::string> records = Log().Records("TRACE");
        EXPECT_TRUE(Contains(records, ctx + ": cert: name \"Test\", issuer \"Test\", serialNb \"01\", dateValidFrom "
                                            "\"1.1.2024\", dateValidTo \"31.12.2025\", hasPrivateKey \"false\""));
        EXPECT_TRUE(Contains(records, ctx + ": opening cert store \"MachineRoot\": success"));
        EXPECT_TRUE(Contains(records, ctx + ": adding \"Test\": success"));
    }
    EXPECT_EQ(StoreCerts(Core::StoreType::MachineRoot).size(), 1u);
    EXPECT_TRUE(StoreCerts(Core::StoreType::UserRoot).empty());

    EXPECT_EQ(manager.AddCertToStore(*cert, static_cast<Core::StoreType>(7)), Core::ErrorCode::UnknownStoreType);
    const std::vector<std::string> records = Log().Records("TRACE");
    EXPECT_TRUE(Contains(records, ctx + ": opening cert store \"UnknownStore\": unknown store type"));
    EXPECT_EQ(records.back(), ctx + ": adding \"Test\": failed");
}

TEST(CertRecordMachineTest, NonElevatedMachineCannotChangeTheMachineRootStore)
{
    WinShim::MachineFacts facts = TestMachine::DefaultFacts();
    facts.elevated = false;
    TestMachine machine(facts);
    const auto cert = Load(Make(CertSpec{}).der);
    Log().NewLines();
    EXPECT_EQ(Veridock::Test::CertificateManager().AddCertToStore(*cert, Core::StoreType::MachineRoot),
              Core::ErrorCode::SystemError);
    std::vector<std::string> traces;
    std::vector<std::string> errors;
    for (const std::string& line : Log().NewLines()) {
        if (RecordLevel(line) == "TRACE")
            traces.push_back(RecordText(line));
        else if (RecordLevel(line) == "ERROR")
            errors.push_back(RecordText(line));
    }
    EXPECT_EQ(errors, std::vector<std::string>{"Veridock::Crypto::Manager::AddCertToStore: Access is denied."});
    // The store itself refuses to open for writing, so the opening line gets no result.
    const std::string opening = "Veridock::Crypto::Manager::AddCertToStore: opening cert store \"MachineRoot\"";
    EXPECT_TRUE(Contains(traces, opening));
    EXPECT_FALSE(Contains(traces, opening + ": success"));
    EXPECT_EQ(Veridock::Test::CertificateManager().AddCertToStore(*cert, Core::StoreType::UserRoot),
              Core::ErrorCode::Success);
}

class RootCertsTest : public CertRecordTest
{
protected:
    static void SetUpTestSuite()
    {
        files = new TempDir;
        server = new DevServerProcess({"--files", files->path().string()});
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete files;
    }
    void SetUp() override
    {
        CertRecordTest::SetUp();
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        Core::GlobalSettings::Instance().downloadsFolder() = downloads.path();
    }
    static std::string Url(const std::string& name) { return server->baseUrl() + "/files/" + name; }

    TempDir downloads;
    static TempDir* files;
    static DevServerProcess* server;
};
TempDir* RootCertsTest::files = nullptr;
DevServerProcess* RootCertsTest::server = nullptr;

TEST_F(RootCertsTest, EveryUrlIsTriedAndEachFailureHasItsCode)
{
    CertSpec spec;
    spec.subject = {{"CN", "Корневой УЦ"}};
    const MadeCert root = Make(spec);
    WriteFile(files->path() / "root.cer", root.der);
    WriteFile(files->path() / "root.pem", root.certPem); // CryptoAPI wants DER here
    WriteFile(files->path() / "notes.txt", std::string("not a certificate"));

    Crypto::Manager manager = Veridock::Test::CertificateManager();
    EXPECT_EQ(manager.AddCertToStore(Url("root.cer"), Core::StoreType::MachineRoot), Core::ErrorCode::Success);
    const std::string opening = "Veridock::Crypto::Manager::AddCertToStore: opening \"" +
                                Core::PathToUtf8(downloads.path() / "root.cer") + "\"";
    EXPECT_TRUE(Contains(Log().Records("TRACE"), opening + ": success"));
    EXPECT_EQ(manager.AddCertToStore(Url("root.cer"), Core::StoreType::MachineRoot), Core::ErrorCode::Success);
    EXPECT_EQ(manager.AddCertToStore(Url("notes.txt"), Core::StoreType::MachineRoot), Core::ErrorCode::SystemError);
    EXPECT_TRUE(Contains(Log().Records("ERROR"), "Veridock::Crypto::Manager::AddCertToStore: ASN1 bad tag value met."));
    EXPECT_EQ(manager.AddCertToStore(Url("missing.cer"), Core::StoreType::MachineRoot), Core::ErrorCode::DownloadError);

    Core::Configuration configuration;
    configuration.setMachineRootCertsToAdd({Url("missing.cer"), Url("root.pem"), Url("root.cer")});
    Log().NewLines();
    EXPECT_FALSE(configuration.InstallRootCerts(Veridock::Test::CertificateManager().RootCertAdder()));
    const std::vector<std::string> lines = Log().NewLines();
    size_t tried = 0;
    for (const std::string& line : lines)
        tried += RecordText(line).rfind("Veridock::Core::DirectDownloader::DownloadFile ", 0) == 0 &&
                 RecordText(line).find(": start") != std::string::npos;
    EXPECT_EQ(tried, 3u);
    EXPECT_EQ(RecordText(lines.back()), "Veridock::Core::Configuration::InstallRootCerts: unsuccessful");

    const Crypto::Certs roots = StoreCerts(Core::StoreType::MachineRoot);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->name(), "Корневой УЦ");

    configuration.setMachineRootCertsToAdd({Url("root.cer")});
    EXPECT_TRUE(configuration.InstallRootCerts(Veridock::Test::CertificateManager().RootCertAdder()));
}

TEST_F(RootCertsTest, PinnedRootThatDiffersNeverEntersTheStore)
{
    CertSpec spec;
    spec.subject = {{"CN", "Pinned Root"}};
    const MadeCert pinned = Make(spec);
    spec.subject = {{"CN", "Swapped Root"}};
    const MadeCert served = Make(spec);
    WriteFile(files->path() / "pinned.cer", served.der);
    const std::string expected = Veridock::Test::Sha256Hex(pinned.der);
    const std::string actual = Veridock::Test::Sha256Hex(served.der);

    Core::Configuration configuration;
    configuration.setMachineRootCertsToAdd({Url("pinned.cer")});
    configuration.setRootCertPins({{Url("pinned.cer"), expected}});
    Log().NewLines();
    EXPECT_FALSE(configuration.InstallRootCerts(Veridock::Test::CertificateManager().RootCertAdder()));
    EXPECT_EQ(Log().NewRecords("ERROR"),
              std::vector<std::string>{"Veridock::Core::MatchesSha256Pin: root certificate " + Url("pinned.cer") +
                                       ": refused: sha256 mismatch: expected " + expected + ", actual " + actual});
    EXPECT_TRUE(StoreCerts(Core::StoreType::MachineRoot).empty());

    // The file the pin names goes in.
    WriteFile(files->path() / "pinned.cer", pinned.der);
    EXPECT_TRUE(configuration.InstallRootCerts(Veridock::Test::CertificateManager().RootCertAdder()));
    const Crypto::Certs roots = StoreCerts(Core::StoreType::MachineRoot);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->name(), "Pinned Root");
}

TEST_F(RootCertsTest, AnEmptyListSucceedsWithoutACall)
{
    Core::Configuration configuration;
    EXPECT_TRUE(configuration.InstallRootCerts(Veridock::Test::CertificateManager().RootCertAdder()));
    const std::vector<std::string> lines = Log().NewLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(RecordText(lines[0]), "Veridock::Core::Configuration::InstallRootCerts: start");
    EXPECT_EQ(RecordText(lines[1]), "Veridock::Core::Configuration::InstallRootCerts: successful");
}

} // namespace
