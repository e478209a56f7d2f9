// Crypto providers and key containers. Providers are the ones registered under
// HKLM\SOFTWARE\Microsoft\Cryptography\Defaults\Provider. A provider handle names either a key
// container of the machine (keys/) or, in the form \\.\<reader>[\<container>], the card in that
// reader: the card must answer through the PC/SC service every time the provider reaches it.
#include "AnsiCodePage.h"
#include "CryptInternal.h"
#include "Internal.h"
#include "SmartCardPresence.h"
#include "machine/KeyContainers.h"
#include "machine/MachineFolder.h"
#include "machine/OpenSslLibrary.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace WinShim {

namespace {

const char* const ProvidersKey = "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider";
const char* const ReaderPrefix = "\\\\.\\";

struct Provider
{
    std::string name;
    DWORD type = 0;
    std::string reader;    // set for a card context
    std::string container; // may be empty for a card context opened without one
};

std::mutex providersMutex;
HCRYPTPROV nextHandle = 0x1000;
std::map<HCRYPTPROV, Provider>& Providers()
{
    static auto* providers = new std::map<HCRYPTPROV, Provider>();
    return *providers;
}

HCRYPTPROV AddProvider(Provider provider)
{
    std::lock_guard<std::mutex> lock(providersMutex);
    const HCRYPTPROV handle = ++nextHandle;
    Providers()[handle] = std::move(provider);
    return handle;
}

bool FindProvider(HCRYPTPROV handle, Provider& out)
{
    std::lock_guard<std::mutex> lock(providersMutex);
    auto it = Providers().find(handle);
    if (it == Providers().end())
        return false;
    out = it->second;
    return true;
}

BOOL Fail(HRESULT status)
{
    SetLastError(static_cast<DWORD>(status));
    return FALSE;
}

// The registered type of a provider; false when it is not registered.
bool RegisteredType(const std::string& name, DWORD& type)
{
    DWORD size = sizeof type;
    return RegGetValueA(HKEY_LOCAL_MACHINE, (std::string(ProvidersKey) + "\\" + name).c_str(), "Type", RRF_RT_REG_DWORD,
                        nullptr, &type, &size) == ERROR_SUCCESS;
}

// Splits \\.\<reader>[\<container>].
bool SplitReaderForm(const std::string& text, std::string& reader, std::string& container)
{
    if (text.compare(0, 4, ReaderPrefix) != 0)
        return false;
    const std::string rest = text.substr(4);
    const size_t slash = rest.find('\\');
    reader = rest.substr(0, slash);
    container = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    return true;
}

std::filesystem::path CardFolder(const std::string& reader)
{
    const std::filesystem::path machine = CurrentMachine();
    return machine.empty() ? std::filesystem::path() : SmartCardFolder(machine, reader);
}

std::filesystem::path CardKeyFile(const std::string& reader, const std::string& container)
{
    const std::filesystem::path folder = CardFolder(reader);
    if (folder.empty() || container.empty() || container.find('/') != std::string::npos || container == "." ||
        container == "..")
        return {};
    return folder / (container + ".key");
}

Bytes ReadFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

int RefusePassword(char*, int, int, void* asked)
{
    *static_cast<bool*>(asked) = true;
    return -1;
}

// Loads the key of a container and checks it against the certificate's public key.
HRESULT CheckKey(const std::filesystem::path& file, const CertBlock& cert, DWORD flags)
{
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error))
        return NTE_BAD_KEYSET;
    const Bytes pem = ReadFile(file);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    bool asked = false;
    EVP_PKEY* key =
        PEM_read_bio_PrivateKey_ex(bio, nullptr, RefusePassword, &asked, WinShim::OpenSslLibrary(), nullptr);
    BIO_free(bio);
    if (!key) {
        // A key protected by a PIN needs a prompt: refused when silent, and nobody answers one here.
        if (asked)
            return (flags & CRYPT_ACQUIRE_SILENT_FLAG) ? NTE_SILENT_CONTEXT : static_cast<HRESULT>(ERROR_CANCELLED);
        return NTE_BAD_KEY;
    }
    // Windows hands out the container's key as it is; only this flag makes it check the pair.
    if (!(flags & CRYPT_ACQUIRE_COMPARE_KEY_FLAG)) {
        EVP_PKEY_free(key);
        return S_OK;
    }
    unsigned char* spki = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.x509), &spki);
    const unsigned char* p = spki;
    EVP_PKEY* certKey = length > 0 ? d2i_PUBKEY_ex(nullptr, &p, length, WinShim::OpenSslLibrary(), nullptr) : nullptr;
    OPENSSL_free(spki);
    const bool same = certKey && EVP_PKEY_eq(certKey, key) == 1;
    EVP_PKEY_free(certKey);
    EVP_PKEY_free(key);
    return same ? S_OK : NTE_BAD_PUBLIC_KEY;
}

} // namespace

} // namespace WinShim

using namespace WinShim;

BOOL CryptEnumProvidersA(DWORD index, DWORD* reserved, DWORD flags, DWORD* provType, LPSTR provName,
                         DWORD* provNameLength)
{
    if (reserved || !provType || !provNameLength)
        return Fail(static_cast<HRESULT>(ERROR_INVALID_PARAMETER));
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProvidersKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Fail(static_cast<HRESULT>(ERROR_NO_MORE_ITEMS));
    char name[256] = {};
    DWORD nameLength = sizeof name;
    const LONG status = RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return Fail(static_cast<HRESULT>(status == ERROR_NO_MORE_ITEMS ? ERROR_NO_MORE_ITEMS : status));
    DWORD type = 0;
    if (!RegisteredType(name, type))
        return Fail(NTE_PROV_TYPE_ENTRY_BAD);
    const DWORD needed = static_cast<DWORD>(std::strlen(name) + 1);
    const DWORD available = *provNameLength;
    *provNameLength = needed;
    *provType = type;
    if (!provName)
        return TRUE;
    if (available < needed)
        return Fail(static_cast<HRESULT>(ERROR_MORE_DATA));
    std::memcpy(provName, name, needed);
    return TRUE;
}

BOOL CryptAcquireContextA(HCRYPTPROV* prov, LPCSTR container, LPCSTR provName, DWORD provType, DWORD flags)
{
    if (!prov)
        return Fail(static_cast<HRESULT>(ERROR_INVALID_PARAMETER));
    *prov = 0;
    if (flags & (CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET))
        return Fail(NTE_BAD_FLAGS); // this machine's containers are made by veridock-machine
    Provider provider;
    if (provName) {
        provider.name = provName;
    } else {
        // No name: the first registered provider of the type.
        char name[256];
        DWORD type = 0, length = sizeof name;
        for (DWORD i = 0; CryptEnumProvidersA(i, nullptr, 0, &type, name, &length); ++i, length = sizeof name) {
            if (type == provType) {
                provider.name = name;
                break;
            }
        }
        if (provider.name.empty())
            return Fail(NTE_PROV_TYPE_NOT_DEF);
    }
    if (!RegisteredType(provider.name, provider.type))
        return Fail(NTE_KEYSET_NOT_DEF);
    if (provider.type != provType)
        return Fail(NTE_PROV_TYPE_NO_MATCH);
    if (flags & CRYPT_VERIFYCONTEXT) {
        *prov = AddProvider(provider);
        return TRUE;
    }
    const std::string name = container ? WinShim::AnsiToUtf8(container) : "";
    std::string reader, inCard;
    if (SplitReaderForm(name, reader, inCard)) {
        if (CardFolder(reader).empty())
            return Fail(NTE_BAD_KEYSET);
        const uint32_t status = ConnectCard(reader);
        if (status != 0)
            return Fail(static_cast<HRESULT>(status));
        if (inCard.empty() && !(flags & CRYPT_DEFAULT_CONTAINER_OPTIONAL)) {
            // No container named: the card's first one.
            std::vector<std::string> keys;
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(CardFolder(reader), error)) {
                if (entry.path().extension() == ".key")
                    keys.push_back(entry.path().stem().string());
            }
            if (keys.empty())
                return Fail(NTE_BAD_KEYSET);
            inCard = *std::min_element(keys.begin(), keys.end());
        }
        std::error_code error;
        if (!inCard.empty() && !std::filesystem::is_regular_file(CardKeyFile(reader, inCard), error))
            return Fail(NTE_BAD_KEYSET);
        provider.reader = reader;
        provider.container = inCard;
    } else {
        const std::filesystem::path machine = CurrentMachine();
        const std::filesystem::path file = machine.empty() ? machine : KeyContainerFile(machine, name);
        std::error_code error;
        if (file.empty() || !std::filesystem::is_regular_file(file, error))
            return Fail(NTE_BAD_KEYSET);
        provider.container = name;
    }
    *prov = AddProvider(provider);
    return TRUE;
}

BOOL CryptGetProvParam(HCRYPTPROV handle, DWORD param, BYTE* data, DWORD* length, DWORD flags)
{
    Provider provider;
    if (!FindProvider(handle, provider))
        return Fail(NTE_BAD_UID);
    if (!length)
        return Fail(static_cast<HRESULT>(ERROR_INVALID_PARAMETER));
    if (param == PP_NAME || param == PP_CONTAINER) {
        const std::string& text = param == PP_NAME ? provider.name : provider.container;
        const DWORD available = *length;
        *length = static_cast<DWORD>(text.size() + 1);
        if (!data)
            return TRUE;
        if (available < text.size() + 1)
            return Fail(static_cast<HRESULT>(ERROR_MORE_DATA));
        std::memcpy(data, text.c_str(), text.size() + 1);
        return TRUE;
    }
    if (param != PP_USER_CERTSTORE)
        return Fail(NTE_BAD_TYPE);
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    if (provider.reader.empty())
        return Fail(NTE_BAD_TYPE);
    const DWORD available = *length;
    *length = sizeof(HCERTSTORE);
    if (!data)
        return TRUE;
    if (available < sizeof(HCERTSTORE))
        return Fail(static_cast<HRESULT>(ERROR_MORE_DATA));
    // The certificates are read from the card, which has to be there still.
    const uint32_t status = ConnectCard(provider.reader);
    if (status != 0)
        return Fail(static_cast<HRESULT>(status));
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(CardFolder(provider.reader), error)) {
        if (entry.path().extension() == ".cer")
            files.push_back(entry.path());
    }
    if (files.empty())
        return Fail(CRYPT_E_NOT_FOUND);
    std::sort(files.begin(), files.end());
    std::vector<std::pair<Bytes, Properties>> certs;
    for (const std::filesystem::path& file : files) {
        Properties properties;
        const std::string container = file.stem().string();
        if (std::filesystem::is_regular_file(CardKeyFile(provider.reader, container), error)) {
            KeyProvInfo info;
            info.container = ReaderPrefix + provider.reader + "\\" + container;
            info.provider = provider.name;
            info.provType = provider.type;
            info.keySpec = AT_KEYEXCHANGE;
            properties[CERT_KEY_PROV_INFO_PROP_ID] = MakeKeyProvInfo(info);
        }
        certs.emplace_back(ReadFile(file), std::move(properties));
    }
    HCERTSTORE store = NewMemoryStore(certs);
    std::memcpy(data, &store, sizeof store);
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV handle, DWORD flags)
{
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    std::lock_guard<std::mutex> lock(providersMutex);
    if (Providers().erase(handle) == 0)
        return Fail(NTE_BAD_UID);
    return TRUE;
}

BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT cert, DWORD flags, void*, HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* key,
                                       DWORD* keySpec, BOOL* callerMustFree)
{
    if (key)
        *key = 0;
    if (!cert || !key)
        return Fail(static_cast<HRESULT>(ERROR_INVALID_PARAMETER));
    CertBlock* block = BlockOf(cert);
    KeyProvInfo info;
    {
        std::lock_guard<std::mutex> lock(block->propertiesMutex);
        auto it = block->properties.find(CERT_KEY_PROV_INFO_PROP_ID);
        if (it == block->properties.end() || !ParseKeyProvInfo(it->second, info))
            return Fail(CRYPT_E_NO_KEY_PROPERTY);
    }
    Provider provider;
    provider.name = info.provider;
    provider.type = info.provType;
    std::filesystem::path file;
    std::string reader, container;
    if (SplitReaderForm(info.container, reader, container)) {
        const uint32_t status = ConnectCard(reader);
        if (status != 0)
            return Fail(static_cast<HRESULT>(status));
        file = CardKeyFile(reader, container);
        provider.reader = reader;
    } else {
        const std::filesystem::path machine = CurrentMachine();
        file = machine.empty() ? machine : KeyContainerFile(machine, info.container);
        container = info.container;
    }
    provider.container = container;
    const HRESULT checked = CheckKey(file, *block, flags);
    if (checked != S_OK)
        return Fail(checked);
    *key = AddProvider(provider);
    if (keySpec)
        *keySpec = info.keySpec ? info.keySpec : AT_KEYEXCHANGE;
    if (callerMustFree)
        *callerMustFree = (flags & CRYPT_ACQUIRE_CACHE_FLAG) ? FALSE : TRUE;
    return TRUE;
}
