// SHA-256 and ECDSA P-256 from the system (OpenSSL on Linux, CNG under Wine) and the configuration
// check built on them: one table of known answers for both realizations.
#include "PlatformCase.h"

#include "TrustedFileServer.h"

#include "core/ConfigurationTrust.h"
#include "core/GlobalSettings.h"
#include "core/TextEncoding.h"
#include "support/LogCapture.h"
#include "support/PlatformServices.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Veridock::Core;

Veridock::Test::LogCapture& Log()
{
    static Veridock::Test::LogCapture capture;
    return capture;
}

// tests/fixtures/config-keys: the test publisher's key and another P-256 key, a P-384 and an RSA key.
const char* const PublisherKey = R"(-----BEGIN PUBLIC KEY-----
MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEG3wjn8+bzi4ZjKZ4M8TSlrB2r+ve
3fK7iLjW4WDqNYNEeG0y7Yx2JrLrewy/8CPuvaFBxK7jM0pdQmaNgfcyHw==
-----END PUBLIC KEY-----
)";
const char* const OtherKey = R"(-----BEGIN PUBLIC KEY-----
MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEma+mPVN+98WClujYBeIVq+lcKLSR
yFnzjc/qTkqGysl36BKoUZDeTG6p02kfPHOWWbA5EEwwzo4QjmH8lMOr+w==
-----END PUBLIC KEY-----
)";
const char* const P384Key = R"(-----BEGIN PUBLIC KEY-----
MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAESUtP9XkZGlDmVD1ndw2nlB5urQ80GCeD
IbUjiq4BPQoKjnSs6uH00EuPx+WVtenAmyPhUF+rYZn3aOwOlNEzAYcd46StYQaD
nrGXc+nu93DAmQmI072cVE1Rg0B7N3VP
-----END PUBLIC KEY-----
)";
const char* const RsaKey = R"(-----BEGIN PUBLIC KEY-----
MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQCfGuHHKMVscg6pmLeeaMJIUi9k
uV5vBxOPG0lmDlt0SyNUMLtc/fnOTFguNt7DxgZVY/sRbmlCgiOmnwOU492EpF0i
wHhVCQrGm6RzkrX9sjPrc49NBL9y5ztr83GFJUzWTFKYyZRYNsK9P0MLjFNhVxJ+
kri0DNFvjiiVqwSAbQIDAQAB
-----END PUBLIC KEY-----
)";
// veridock-sign-config publisher.pem over the 8 bytes "veridock" (DER).
const char* const SignatureHex = "3046022100d378b2fde5338c0d397a176c4202a3d75f564b327fdcc2aeb96aec82e75fbf8d022100fbbab"
                                 "0228fa5925db458d068c00287de042b7d268ee5b588b2de9036284cf8e7";
const std::string Signed = "veridock";

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

Sha256Digest DigestOf(const std::string& bytes, size_t piece = 0)
{
    std::unique_ptr<Sha256> hash = Veridock::Test::CoreServices().sha256();
    Sha256Digest digest{};
    EXPECT_TRUE(hash);
    if (!hash)
        return digest;
    piece = piece ? piece : std::max<size_t>(bytes.size(), 1);
    for (size_t at = 0; at < bytes.size(); at += piece)
        EXPECT_TRUE(hash->Update(bytes.data() + at, std::min(piece, bytes.size() - at)));
    EXPECT_TRUE(hash->Finish(digest));
    return digest;
}

TEST(Sha256, KnownAnswersWholeAndInPieces)
{
    const std::string million(1000000, 'a');
    EXPECT_EQ(DigestHex(DigestOf("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DigestHex(DigestOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(DigestHex(DigestOf(million)), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(DigestOf(million, 4093), DigestOf(million));
}

TEST(Sha256, HexRoundTripAndRefusals)
{
    Sha256Digest digest{};
    ASSERT_TRUE(ParseDigestHex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", digest));
    EXPECT_EQ(digest, DigestOf("abc"));
    for (const char* bad : {"", "ba78", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a",
                            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015adaa",
                            "ga7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"})
        EXPECT_FALSE(ParseDigestHex(bad, digest)) << bad;
}

TEST(PublicKeyPem, OnlyP256Keys)
{
    P256PublicKey key{};
    ASSERT_TRUE(ParseP256PublicKeyPem(PublisherKey, key));
    EXPECT_EQ(static_cast<int>(key[0]), 0x1b);
    EXPECT_EQ(static_cast<int>(key[63]), 0x1f);
    const std::string publisher = PublisherKey;
    const std::string cut = publisher.substr(0, publisher.find("3fK7")) + "-----END PUBLIC KEY-----\n";
    for (const std::string& bad : {std::string(P384Key), std::string(RsaKey), cut, std::string(),
                                   publisher.substr(0, publisher.find("-----END"))})
        EXPECT_FALSE(ParseP256PublicKeyPem(bad, key)) << bad;
}

TEST(SignatureDer, StrictForm)
{
    const std::string good = FromHex(SignatureHex);
    P256Signature signature{};
    ASSERT_TRUE(ParseP256SignatureDer(good, signature));
    EXPECT_EQ(static_cast<int>(signature[0]), 0xd3); // r without its sign byte
    EXPECT_EQ(static_cast<int>(signature[32]), 0xfb);
    struct Row
    {
        const char* name;
        std::string der;
    };
    std::string longer = good;
    longer[1] = static_cast<char>(longer[1] + 1);
    longer += '\0';
    const Row rows[] = {
        {"empty", ""},
        {"truncated by one byte", good.substr(0, good.size() - 1)},
        {"half", good.substr(0, good.size() / 2)},
        {"a byte after it", good + '\0'},
        {"a byte inside the sequence", longer},
        {"not a sequence", "\x31" + good.substr(1)},
        {"negative r", FromHex("3006020180020101")},
        {"r with a needless zero", FromHex("300702020001020101")},
        {"r of 33 bytes", FromHex("3026022201" + std::string(64, '1') + "020101")},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(ParseP256SignatureDer(row.der, signature)) << row.name;
}

TEST(SignatureVerifier, ProviderAcceptsOnlyTheSignedDigestUnderItsKey)
{
    P256PublicKey key{};
    P256PublicKey other{};
    P256Signature signature{};
    ASSERT_TRUE(ParseP256PublicKeyPem(PublisherKey, key));
    ASSERT_TRUE(ParseP256PublicKeyPem(OtherKey, other));
    ASSERT_TRUE(ParseP256SignatureDer(FromHex(SignatureHex), signature));
    std::unique_ptr<SignatureVerifier> verifier = Veridock::Test::CoreServices().signatureVerifier();
    ASSERT_TRUE(verifier);
    EXPECT_TRUE(verifier->VerifyP256(key, DigestOf(Signed), signature));
    EXPECT_FALSE(verifier->VerifyP256(key, DigestOf("veridocK"), signature));
    EXPECT_FALSE(verifier->VerifyP256(other, DigestOf(Signed), signature));
    P256Signature flipped = signature;
    flipped[63] ^= 1;
    EXPECT_FALSE(verifier->VerifyP256(key, DigestOf(Signed), flipped));
    P256PublicKey offCurve = key;
    offCurve[63] ^= 1;
    EXPECT_FALSE(verifier->VerifyP256(offCurve, DigestOf(Signed), signature));
    EXPECT_FALSE(verifier->VerifyP256(key, DigestOf(Signed), P256Signature{}));
}

TEST(ConfigurationTrustVerify, RefusesEachFaultWithItsRecord)
{
    Veridock::Test::LogCapture& log = Log();
    const std::string url = "https://config.example/c";
    const std::string good = FromHex(SignatureHex);
    struct Row
    {
        const char* name;
        std::vector<std::string> keys;
        std::string bytes;
        std::string signature;
        bool accepted;
        std::string record; // ERROR record expected, empty for none
    };
    const std::string refused = "Veridock::Core::ConfigurationTrust: configuration " + url + " refused: ";
    const std::string noMatch = refused + "the signature does not verify under any built-in key (SHA-256 of the "
                                          "configuration ";
    const Row rows[] = {
        {"signed", {PublisherKey}, Signed, good, true, ""},
        {"second key signed", {OtherKey, PublisherKey}, Signed, good, true, ""},
        {"other bytes", {PublisherKey}, Signed + " ", good, false, noMatch},
        {"other key", {OtherKey}, Signed, good, false, noMatch},
        {"truncated signature",
         {PublisherKey},
         Signed,
         good.substr(0, 40),
         false,
         refused + "the signature is not a DER-encoded ECDSA P-256 signature (40 bytes)"},
        {"empty signature",
         {PublisherKey},
         Signed,
         "",
         false,
         refused + "the signature is not a DER-encoded ECDSA P-256 signature (0 bytes)"},
        {"only an unusable key",
         {P384Key},
         Signed,
         good,
         false,
         "Veridock::Core::ConfigurationTrust: built-in key 1 is not an ECDSA P-256 public key"},
    };
    for (const Row& row : rows) {
        log.NewLines();
        EXPECT_EQ(ConfigurationTrust(Veridock::Test::CoreServices(), row.keys).Verify(url, row.bytes, row.signature),
                  row.accepted)
            << row.name;
        const std::vector<std::string> errors = log.NewRecords("ERROR");
        if (row.record.empty()) {
            EXPECT_TRUE(errors.empty()) << row.name;
            continue;
        }
        ASSERT_FALSE(errors.empty()) << row.name;
        EXPECT_EQ(errors.front().substr(0, row.record.size()), row.record) << row.name << ": " << errors.front();
    }
}

// The Linux test build is a development build without keys; the Windows test build (tests/wine/run)
// has the test publisher's key built in, as a product has its publishers' keys.
TEST(BuiltInKeys, TheConfigurationCheckOfThisBuild)
{
    GlobalSettings& settings = GlobalSettings::Instance();
    settings.downloadsFolder() = settings.dataFolder() / "Downloads";
    std::filesystem::create_directories(settings.downloadsFolder());
    const std::filesystem::path local = settings.downloadsFolder() / "config.json";
    std::ofstream(local, std::ios::binary) << Signed;
    std::string bytes;
    Log().NewLines();
#if VERIDOCK_CONFIG_KEYS_BUILT_IN
    ASSERT_EQ(BuiltInConfigKeys(), std::vector<std::string>{PublisherKey});
    Veridock::Test::TrustedFileServer server;
    const std::string good = FromHex(SignatureHex);
    server.Serve("signed.json.sig", good);
    server.Serve("truncated.json.sig", good.substr(0, good.size() - 1));
    EXPECT_TRUE(
        ConfigurationTrust(Veridock::Test::CoreServices()).Accept(server.Url("signed.json"), PathToWide(local), bytes));
    EXPECT_EQ(bytes, Signed);
    EXPECT_TRUE(Log().NewRecords("ERROR").empty());
    EXPECT_FALSE(ConfigurationTrust(Veridock::Test::CoreServices())
                     .Accept(server.Url("truncated.json"), PathToWide(local), bytes));
    const std::vector<std::string> errors = Log().NewRecords("ERROR");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Veridock::Core::ConfigurationTrust: configuration " + server.Url("truncated.json") +
                                 " refused: the signature is not a DER-encoded ECDSA P-256 signature (71 bytes)");
    std::ofstream(local, std::ios::binary | std::ios::app) << " ";
    EXPECT_FALSE(
        ConfigurationTrust(Veridock::Test::CoreServices()).Accept(server.Url("signed.json"), PathToWide(local), bytes));
#else
    ASSERT_TRUE(BuiltInConfigKeys().empty());
    // No signature is fetched: the address has no server behind it.
    EXPECT_TRUE(ConfigurationTrust(Veridock::Test::CoreServices())
                    .Accept("https://localhost:1/c.json", PathToWide(local), bytes));
    EXPECT_EQ(bytes, Signed);
    EXPECT_EQ(Log().NewRecords("WARN"), std::vector<std::string>{"Veridock::Core::ConfigurationTrust: configuration "
                                                                 "https://localhost:1/c.json is unsigned: this build "
                                                                 "has no publisher key, so it is used unchecked"});
    EXPECT_TRUE(Log().NewRecords("ERROR").empty());
#endif
}

} // namespace
