// Certificate records from encoded certificates and from the system's registry stores; certificates
// are put into the stores through CryptoAPI, as any program would.
#include "PlatformCase.h"

#include <wincrypt.h>

#include "crypto/SystemManager.h"
#include "support/PlatformServices.h"

#include <algorithm>

namespace {

using namespace Veridock;
using Veridock::Test::CertFixture;
using Veridock::Test::StoreEntry;

std::unique_ptr<Crypto::Cert> Load(const std::vector<unsigned char>& der)
{
    std::unique_ptr<Crypto::Cert> cert = Veridock::Test::CryptoServices().cert();
    cert->LoadEncoded(der);
    return cert;
}

TEST(CertRecords, FieldsOfEncodedCertificates)
{
    // The subject names need a code page with Cyrillic: they cross it on their way to UTF-8.
    ASSERT_EQ(GetACP(), 1251u);
    struct Case
    {
        const char* file;
        const char* name;
        const char* serial;
    };
    const Case cases[] = {
        {"plain.der", "Veridock Probe Plain", "05"},
        {"serial.der", "Veridock Probe Serial", "00a201"}, // the leading zero byte of DER stays in the text
        {"backslash.der", "Dept/Unit Veridock Probe", "0b"},
        {"cyrillic.der", "Иванов Иван Иванович", "0c"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Crypto::Cert> cert = Load(CertFixture(c.file));
        EXPECT_NE(cert->Context(), nullptr) << c.file;
        EXPECT_EQ(cert->name(), c.name) << c.file;
        EXPECT_EQ(cert->issuer(), c.name) << c.file; // self-signed
        EXPECT_EQ(cert->serialNb(), c.serial) << c.file;
        // Valid from 1 January 2024 00:00 to 31 December 2025 23:59 UTC, whatever the time zone.
        EXPECT_EQ(cert->dateValidFrom(), "1.1.2024") << c.file;
        EXPECT_EQ(cert->dateValidTo(), "31.12.2025") << c.file;
        EXPECT_FALSE(cert->hasPrivateKey()) << c.file;
    }
}

TEST(CertRecords, BytesThatAreNoCertificateThrowAndLeaveNoContext)
{
    std::vector<unsigned char> truncated = CertFixture("plain.der");
    truncated.resize(truncated.size() / 2);
    const std::vector<std::vector<unsigned char>> inputs = {{}, {0x30, 0x03, 0x02, 0x01}, truncated};
    for (const std::vector<unsigned char>& bytes : inputs) {
        const std::unique_ptr<Crypto::Cert> cert = Load(CertFixture("plain.der"));
        try {
            cert->LoadEncoded(bytes);
            ADD_FAILURE() << bytes.size() << " bytes were taken for a certificate";
        } catch (const std::system_error& error) {
            EXPECT_STREQ(error.what(), ("CertCreateCertificateContext: " + error.code().message()).c_str());
            EXPECT_NE(error.code().value(), 0);
        }
        EXPECT_EQ(cert->Context(), nullptr);
        // The fields keep the values of the certificate loaded before.
        EXPECT_EQ(cert->serialNb(), "05");
    }
}

// The records of the stored certificates whose encoding is one of the given ones.
std::vector<std::string> NamesIn(Core::StoreType type, const std::vector<const StoreEntry*>& ours)
{
    std::unique_ptr<Crypto::SystemManager> system = Veridock::Test::CryptoServices().systemManager();
    EXPECT_EQ(system->OpenStore(type), Core::ErrorCode::Success);
    std::vector<std::string> names;
    for (const std::shared_ptr<Crypto::Cert>& cert : system->EnumCerts()) {
        const auto context = static_cast<PCCERT_CONTEXT>(cert->Context());
        if (std::any_of(ours.begin(), ours.end(), [&](const StoreEntry* stored) { return stored->IsThis(context); }))
            names.push_back(cert->name() + " " + cert->serialNb());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CertStores, EachStoreListsWhatWasPutIntoIt)
{
    const StoreEntry personal(CERT_SYSTEM_STORE_CURRENT_USER, "My", CertFixture("plain.der"));
    const StoreEntry userRoot(CERT_SYSTEM_STORE_CURRENT_USER, "Root", CertFixture("serial.der"));
    const StoreEntry machinePersonal(CERT_SYSTEM_STORE_LOCAL_MACHINE, "My", CertFixture("backslash.der"));
    const StoreEntry machineRoot(CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root", CertFixture("cyrillic.der"));
    const std::vector<const StoreEntry*> ours{&personal.Add(), &userRoot.Add(), &machinePersonal.Add(),
                                              &machineRoot.Add()};

    EXPECT_EQ(NamesIn(Core::StoreType::UserPersonal, ours), std::vector<std::string>{"Veridock Probe Plain 05"});
    EXPECT_EQ(NamesIn(Core::StoreType::UserRoot, ours), std::vector<std::string>{"Veridock Probe Serial 00a201"});
    EXPECT_EQ(NamesIn(Core::StoreType::MachinePersonal, ours), std::vector<std::string>{"Dept/Unit Veridock Probe 0b"});
    EXPECT_EQ(NamesIn(Core::StoreType::MachineRoot, ours), std::vector<std::string>{"Иванов Иван Иванович 0c"});
}

TEST(CertStores, AddedCertificateStaysInTheStoreAfterItIsClosed)
{
    const StoreEntry entry(CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root", CertFixture("plain.der"));
    const std::unique_ptr<Crypto::Cert> cert = Load(CertFixture("plain.der"));
    for (int time = 0; time < 2; ++time) { // the second time replaces the first
        std::unique_ptr<Crypto::SystemManager> system = Veridock::Test::CryptoServices().systemManager();
        ASSERT_EQ(system->OpenStore(Core::StoreType::MachineRoot), Core::ErrorCode::Success);
        ASSERT_TRUE(system->AddCert(*cert));
    }
    EXPECT_EQ(NamesIn(Core::StoreType::MachineRoot, {&entry}), std::vector<std::string>{"Veridock Probe Plain 05"});
    EXPECT_EQ(NamesIn(Core::StoreType::UserRoot, {&entry}), std::vector<std::string>{});
}

TEST(CertStores, UnknownStoreTypeIsRefused)
{
    std::unique_ptr<Crypto::SystemManager> system = Veridock::Test::CryptoServices().systemManager();
    EXPECT_EQ(system->OpenStore(static_cast<Core::StoreType>(42)), Core::ErrorCode::UnknownStoreType);
}

} // namespace
