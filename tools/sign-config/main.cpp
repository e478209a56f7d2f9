// veridock-sign-config: what a configuration's publisher runs. Signs a configuration file with an
// ECDSA P-256 key (SHA-256 over the exact bytes, the signature DER-encoded into FILE.sig), or
// makes a new key pair whose public half goes into the product's build (VERIDOCK_CONFIG_KEYS).
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace {

const char* const Usage = "usage: veridock-sign-config KEY CONFIG     writes CONFIG.sig, signed with the private key KEY\n"
                          "       veridock-sign-config --new-key KEY  writes a new P-256 private key to KEY (mode 0600)\n"
                          "                                          and its public key to KEY.pub\n";

int Fail(const std::string& message)
{
    std::cerr << "veridock-sign-config: " << message;
    if (unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        std::cerr << ": " << text;
    }
    std::cerr << "\n";
    return 1;
}

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

int NewKey(const std::string& keyPath)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key)
        return Fail("cannot make a P-256 key");
    // The private key is written readable by its owner only, and never over an existing file.
    const mode_t previous = umask(077);
    File privateFile(std::fopen(keyPath.c_str(), "wx"));
    umask(previous);
    if (!privateFile)
        return Fail("cannot create " + keyPath + " (it must not exist yet)");
    if (PEM_write_PrivateKey(privateFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return Fail("cannot write " + keyPath);
    File publicFile(std::fopen((keyPath + ".pub").c_str(), "w"));
    if (!publicFile || PEM_write_PUBKEY(publicFile.get(), key.get()) != 1)
        return Fail("cannot write " + keyPath + ".pub");
    std::cout << keyPath << "\n" << keyPath << ".pub\n";
    return 0;
}

int Sign(const std::string& keyPath, const std::string& configPath)
{
    File keyFile(std::fopen(keyPath.c_str(), "r"));
    if (!keyFile)
        return Fail("cannot open " + keyPath);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key || !EVP_PKEY_is_a(key.get(), "EC"))
        return Fail(keyPath + " is not a PEM EC private key");
    char group[32] = {};
    size_t groupLength = 0;
    if (EVP_PKEY_get_group_name(key.get(), group, sizeof group, &groupLength) != 1 ||
        (std::string(group) != "prime256v1" && std::string(group) != "P-256"))
        return Fail(keyPath + " is not a P-256 key (the product verifies P-256 only)");

    std::ifstream stream(configPath, std::ios::binary);
    if (!stream.is_open())
        return Fail("cannot open " + configPath);
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad())
        return Fail("cannot read " + configPath);

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
        return Fail("cannot sign " + configPath);
    std::string signature(length, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
        return Fail("cannot sign " + configPath);
    signature.resize(length);

    const std::string signaturePath = configPath + ".sig";
    std::ofstream out(signaturePath, std::ios::binary | std::ios::trunc);
    out.write(signature.data(), static_cast<std::streamsize>(signature.size()));
    out.close();
    if (!out)
        return Fail("cannot write " + signaturePath);
    std::cout << signaturePath << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--new-key")
        return NewKey(argv[2]);
    if (argc == 3 && argv[1][0] != '-')
        return Sign(argv[1], argv[2]);
    std::cerr << Usage;
    return 2;
}
