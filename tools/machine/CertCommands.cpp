// certs, cert-add and card-add: certificate stores, key containers and smart-card contents.
// Stores are written through the machine's own CryptoAPI, so they hold exactly what Windows keeps.

#include "Commands.h"
#include "machine/OpenSslLibrary.h"

#include "machine/KeyContainers.h"
#include "machine/MachineFolder.h"

#include <wincrypt.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace MachineTool {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

const char* const RsaProvider = "Microsoft Enhanced RSA and AES Cryptographic Provider";
const char* const GostProvider = "Crypto-Pro GOST R 34.10-2012 Cryptographic Service Provider";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "veridock-machine: %s\n", message.c_str());
    return 1;
}

bool ReadAll(const fs::path& file, Bytes& bytes)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return true;
}

bool WriteAll(const fs::path& file, const Bytes& bytes)
{
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(stream);
}

// DER of a certificate file in PEM or DER form; empty when it holds none.
Bytes CertificateDer(const Bytes& file)
{
    const std::string start(file.begin(), file.begin() + static_cast<long>(std::min<size_t>(file.size(), 64)));
    if (start.find("-----BEGIN") == std::string::npos)
        return file;
    BIO* bio = BIO_new_mem_buf(file.data(), static_cast<int>(file.size()));
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    Bytes der;
    unsigned char* out = nullptr;
    const int length = x ? i2d_X509(x, &out) : 0;
    if (length > 0)
        der.assign(out, out + length);
    OPENSSL_free(out);
    X509_free(x);
    return der;
}

struct PinText
{
    std::string pin;
};

int GivePin(char* buffer, int size, int, void* data)
{
    const std::string& pin = static_cast<PinText*>(data)->pin;
    if (pin.empty() || static_cast<int>(pin.size()) > size)
        return -1;
    std::memcpy(buffer, pin.data(), pin.size());
    return static_cast<int>(pin.size());
}

// Checks that the PEM key belongs to the certificate; the PIN opens a protected key for the check.
bool KeyMatches(const Bytes& keyPem, PCCERT_CONTEXT cert, const std::string& pin, bool& gost, std::string& error)
{
    PinText text{pin};
    BIO* bio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey_ex(bio, nullptr, GivePin, &text, WinShim::OpenSslLibrary(), nullptr);
    BIO_free(bio);
    if (!key) {
        error = "cannot read the key (a protected key needs --pin)";
        return false;
    }
    const unsigned char* p = cert->pbCertEncoded;
    X509* x = X509_new_ex(WinShim::OpenSslLibrary(), nullptr);
    if (x && !d2i_X509(&x, &p, cert->cbCertEncoded)) {
        X509_free(x);
        x = nullptr;
    }
    EVP_PKEY* certKey = x ? X509_get0_pubkey(x) : nullptr;
    const bool same = certKey && EVP_PKEY_eq(certKey, key) == 1;
    gost =
        std::string(EVP_PKEY_get0_type_name(key) ? EVP_PKEY_get0_type_name(key) : "").find("gost") != std::string::npos;
    X509_free(x);
    EVP_PKEY_free(key);
    if (!same)
        error = "the key does not belong to the certificate";
    return same;
}

std::string Thumbprint(PCCERT_CONTEXT cert)
{
    BYTE hash[20] = {};
    DWORD length = sizeof hash;
    CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash, &length);
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (DWORD i = 0; i < length; ++i) {
        text += digits[hash[i] >> 4];
        text += digits[hash[i] & 0xF];
    }
    return text;
}

std::string SerialText(PCCERT_CONTEXT cert)
{
    std::string text;
    char digits[3];
    for (DWORD i = cert->pCertInfo->SerialNumber.cbData; i > 0; --i) {
        std::snprintf(digits, sizeof digits, "%02x", cert->pCertInfo->SerialNumber.pbData[i - 1]);
        text += digits;
    }
    return text;
}

// The machine's ANSI code page (1251 on a Russian Windows) to the UTF-8 of the terminal.
std::string AnsiToUtf8(const char* ansi)
{
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (wideLength <= 0)
        return ansi;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide.data(), wideLength);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return ansi;
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(length) - 1);
    return utf8;
}

std::string NameOf(PCCERT_CONTEXT cert, DWORD flags)
{
    char name[1024] = {};
    CertGetNameStringA(cert, CERT_NAME_FRIENDLY_DISPLAY_TYPE, flags, nullptr, name, sizeof name);
    return AnsiToUtf8(name);
}

void PrintLine(PCCERT_CONTEXT cert, bool hasKey)
{
    std::printf("%s  serial %s  \"%s\"  issued by \"%s\"  %s\n", Thumbprint(cert).c_str(), SerialText(cert).c_str(),
                NameOf(cert, 0).c_str(), NameOf(cert, CERT_NAME_ISSUER_FLAG).c_str(), hasKey ? "key" : "no key");
}

bool KeyReachable(PCCERT_CONTEXT cert)
{
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD spec = 0;
    BOOL mustFree = FALSE;
    if (!CryptAcquireCertificatePrivateKey(cert, CRYPT_ACQUIRE_SILENT_FLAG, nullptr, &key, &spec, &mustFree))
        return false;
    if (mustFree)
        CryptReleaseContext(key, 0);
    return true;
}

struct Options
{
    std::vector<std::string> positional;
    std::string key;
    std::string pin;
    std::string card;
    bool localMachine = false;
};

bool Parse(const std::vector<std::string>& args, Options& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--local-machine") {
            options.localMachine = true;
        } else if ((arg == "--key" || arg == "--pin" || arg == "--card") && i + 1 < args.size()) {
            (arg == "--key" ? options.key : arg == "--pin" ? options.pin : options.card) = args[++i];
        } else if (arg.rfind("--", 0) == 0) {
            error = "unknown option " + arg;
            return false;
        } else {
            options.positional.push_back(arg);
        }
    }
    return true;
}

DWORD Location(const Options& options)
{
    return options.localMachine ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER;
}

int ListCard(const fs::path& machine, const std::string& reader)
{
    const fs::path folder = WinShim::SmartCardFolder(machine, reader);
    if (folder.empty())
        return Fail("\"" + reader + "\" is not a reader name this machine can keep a card for");
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".cer")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        Bytes der;
        ReadAll(file, der);
        PCCERT_CONTEXT cert =
            CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
        if (!cert)
            continue;
        fs::path key = file;
        key.replace_extension(".key");
        PrintLine(cert, fs::is_regular_file(key, error));
        CertFreeCertificateContext(cert);
    }
    return 0;
}

// The certificate and, when given, its checked key; false with the reason otherwise.
bool LoadInput(const Options& options, PCCERT_CONTEXT& cert, Bytes& keyPem, bool& gost, std::string& error)
{
    Bytes file;
    if (!ReadAll(options.positional[1], file)) {
        error = "cannot read " + options.positional[1];
        return false;
    }
    const Bytes der = CertificateDer(file);
    cert = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (!cert) {
        error = options.positional[1] + " holds no certificate";
        return false;
    }
    if (options.key.empty())
        return true;
    if (!ReadAll(options.key, keyPem)) {
        error = "cannot read " + options.key;
    } else if (KeyMatches(keyPem, cert, options.pin, gost, error)) {
        return true;
    }
    CertFreeCertificateContext(cert);
    cert = nullptr;
    return false;
}

} // namespace

int Certs(const std::vector<std::string>& args)
{
    Options options;
    std::string error;
    if (!Parse(args, options, error))
        return Fail("certs: " + error);
    const fs::path machine = WinShim::CurrentMachine(&error);
    if (machine.empty())
        return Fail(error);
    if (!options.card.empty())
        return ListCard(machine, options.card);
    if (options.positional.size() != 1)
        return Fail("certs wants a store name (My, Root, CA, ...) or --card READER");
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, X509_ASN_ENCODING, 0,
                                     Location(options) | CERT_STORE_OPEN_EXISTING_FLAG, options.positional[0].c_str());
    if (!store)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : Fail("cannot open the store " + options.positional[0]);
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr)
        PrintLine(cert, KeyReachable(cert));
    CertCloseStore(store, 0);
    return 0;
}

int CertAdd(const std::vector<std::string>& args)
{
    Options options;
    std::string error;
    if (!Parse(args, options, error))
        return Fail("cert-add: " + error);
    if (options.positional.size() != 2)
        return Fail("cert-add wants STORE FILE");
    const fs::path machine = WinShim::CurrentMachine(&error);
    if (machine.empty())
        return Fail(error);
    PCCERT_CONTEXT cert = nullptr;
    Bytes keyPem;
    bool gost = false;
    if (!LoadInput(options, cert, keyPem, gost, error))
        return Fail("cert-add: " + error);
    const std::string thumbprint = Thumbprint(cert);
    if (!keyPem.empty()) {
        if (!WriteAll(WinShim::KeyContainerFile(machine, thumbprint), keyPem)) {
            CertFreeCertificateContext(cert);
            return Fail("cert-add: cannot write the key container");
        }
        std::wstring container(thumbprint.begin(), thumbprint.end());
        const std::string providerName = gost ? GostProvider : RsaProvider;
        std::wstring provider(providerName.begin(), providerName.end());
        CRYPT_KEY_PROV_INFO info{};
        info.pwszContainerName = container.data();
        info.pwszProvName = provider.data();
        info.dwProvType = gost ? 80 : PROV_RSA_AES;
        info.dwKeySpec = AT_KEYEXCHANGE;
        CertSetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, X509_ASN_ENCODING, 0, Location(options),
                                     options.positional[0].c_str());
    const BOOL added = store && CertAddCertificateContextToStore(store, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD status = GetLastError();
    CertCloseStore(store, 0);
    CertFreeCertificateContext(cert);
    if (!added)
        return Fail("cert-add: the store refused the certificate (status 0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08X", status);
            return std::string(hex);
        }() + ")");
    std::printf("%s\n", thumbprint.c_str());
    return 0;
}

int CardAdd(const std::vector<std::string>& args)
{
    Options options;
    std::string error;
    if (!Parse(args, options, error))
        return Fail("card-add: " + error);
    if (options.positional.size() != 2)
        return Fail("card-add wants READER FILE");
    const fs::path machine = WinShim::CurrentMachine(&error);
    if (machine.empty())
        return Fail(error);
    const fs::path folder = WinShim::SmartCardFolder(machine, options.positional[0]);
    if (folder.empty())
        return Fail("card-add: \"" + options.positional[0] +
                    "\" is not a reader name this machine can keep a card for");
    PCCERT_CONTEXT cert = nullptr;
    Bytes keyPem;
    bool gost = false;
    if (!LoadInput(options, cert, keyPem, gost, error))
        return Fail("card-add: " + error);
    const std::string thumbprint = Thumbprint(cert);
    const Bytes der(cert->pbCertEncoded, cert->pbCertEncoded + cert->cbCertEncoded);
    CertFreeCertificateContext(cert);
    if (!WriteAll(folder / (thumbprint + ".cer"), der) ||
        (!keyPem.empty() && !WriteAll(folder / (thumbprint + ".key"), keyPem)))
        return Fail("card-add: cannot write " + folder.string());
    std::printf("%s\n", thumbprint.c_str());
    return 0;
}

} // namespace MachineTool
