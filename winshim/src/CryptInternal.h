#pragma once
// What the CryptoAPI sources share: the block behind a certificate context, stores, properties
// and the serialized form in which system stores keep a certificate in the registry.

#include <wincrypt.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct x509_st X509;

namespace WinShim {

using Bytes = std::vector<BYTE>;
using Properties = std::map<DWORD, Bytes>;

struct CertStore;

// One certificate context. The CERT_CONTEXT comes first so that the context pointer handed out is
// the block itself; everything the context and its CERT_INFO point to lives here.
struct CertBlock
{
    CERT_CONTEXT context{};
    CERT_INFO info{};
    std::atomic<int> references{1};
    X509* x509 = nullptr;
    Bytes encoded;
    Bytes serial; // least significant byte first
    Bytes issuer;
    Bytes subject;
    Bytes publicKey;
    Bytes publicKeyParameters;
    std::string signatureOid;
    std::string publicKeyOid;
    std::vector<std::string> extensionOids;
    std::vector<Bytes> extensionValues;
    std::vector<CERT_EXTENSION> extensions;
    std::mutex propertiesMutex;
    Properties properties;
    std::shared_ptr<CertStore> store; // keeps the store's memory while the context lives

    ~CertBlock();
};

// A context parsed from DER bytes; nullptr with the last error set as CertCreateCertificateContext does.
CertBlock* NewCertBlock(const BYTE* encoded, DWORD length);
CertBlock* BlockOf(PCCERT_CONTEXT context);
Bytes Thumbprint(const CertBlock& block);
std::string HexUpper(const Bytes& bytes);
Properties PropertiesOf(CertBlock& block);

// The serialized element a system store keeps in a certificate's "Blob" value: each property as
// (id, 1, length, bytes), the encoded certificate last under CERT_CERT_PROP_ID.
Bytes SerializeElement(const Bytes& encoded, const Properties& properties);
bool ParseElement(const Bytes& blob, Bytes& encoded, Properties& properties);

// CRYPT_KEY_PROV_INFO in the self-relative form kept as a property.
Bytes SerializeKeyProvInfo(const CRYPT_KEY_PROV_INFO& info);
struct KeyProvInfo
{
    std::string container; // UTF-8
    std::string provider;
    DWORD provType = 0;
    DWORD flags = 0;
    DWORD keySpec = 0;
};
bool ParseKeyProvInfo(const Bytes& bytes, KeyProvInfo& info);
Bytes MakeKeyProvInfo(const KeyProvInfo& info);
// What CertGetCertificateContextProperty hands out for the property: a CRYPT_KEY_PROV_INFO whose
// strings follow it in the caller's buffer. LayOutKeyProvInfo gives the size that takes; with a
// buffer (of at least that size) it also writes the structure there.
DWORD LayOutKeyProvInfo(const KeyProvInfo& info, void* buffer);

struct CertStore
{
    std::recursive_mutex mutex;
    // Contexts of the store, each holding one reference for the store.
    std::vector<CertBlock*> certs;
    bool open = true;
    bool readOnly = false;
    // System stores write through to the registry key below; memory stores have none.
    bool registry = false;
    bool localMachine = false;
    std::string name;
};

// Writes a system store context's properties back to its registry element.
bool PersistProperties(CertBlock& block);

// A memory store holding copies of these certificates, each with its properties.
HCERTSTORE NewMemoryStore(const std::vector<std::pair<Bytes, Properties>>& certs);

std::string Utf16LeToUtf8(const BYTE* data, size_t bytes);
Bytes Utf8ToUtf16Le(const std::string& text);

} // namespace WinShim
