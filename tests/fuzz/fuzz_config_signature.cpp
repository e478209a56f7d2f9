// libFuzzer target: any bytes as a configuration's detached signature, and as a publisher's key.
// The configuration check must refuse them without reading past them, and accept none of them
// over a configuration the test key never signed.
#include "core/ConfigurationTrust.h"
#include "platform/Services.h"

#include <cstdlib>
#include <string>

namespace {

// tests/fixtures/config-keys/publisher.pem.pub
const char* const PublisherKey = "-----BEGIN PUBLIC KEY-----\n"
                                 "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEG3wjn8+bzi4ZjKZ4M8TSlrB2r+ve\n"
                                 "3fK7iLjW4WDqNYNEeG0y7Yx2JrLrewy/8CPuvaFBxK7jM0pdQmaNgfcyHw==\n"
                                 "-----END PUBLIC KEY-----\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Veridock::Core;
    const std::string input(reinterpret_cast<const char*>(data), size);
    P256Signature signature{};
    if (ParseP256SignatureDer(input, signature) && (size > 72 || input[0] != '\x30'))
        std::abort(); // a DER P-256 signature is a SEQUENCE of at most 72 bytes
    P256PublicKey key{};
    ParseP256PublicKeyPem(input, key);
    // Signed by nobody: the test key never signed this text.
    static const Services services = Veridock::Platform::CoreServices();
    if (ConfigurationTrust(services, {PublisherKey})
            .Verify("https://fuzz.example/c", "unsigned by the test key", input))
        std::abort();
    return 0;
}
