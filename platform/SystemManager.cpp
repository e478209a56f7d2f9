#include "platform/SystemManager.h"

#include "platform/Cert.h"
#include "platform/SystemError.h"

#include <windows.h>
// wincrypt.h builds on the types of windows.h.
#include <wincrypt.h>

#include <cstring>
#include <system_error>

namespace Veridock::Platform {

namespace {

const char* const CryptoProName = "Crypto-Pro GOST R 34.10-2012 Cryptographic Service Provider";

[[noreturn]] void ThrowLastError(const char* call)
{
    throw std::system_error(SystemError(static_cast<long>(GetLastError())), call);
}

} // namespace

SystemManager::~SystemManager()
{
    CloseStore();
}

Crypto::Providers SystemManager::EnumProviders()
{
    Crypto::Providers providers;
    char name[1024];
    for (DWORD index = 0;; ++index) {
        DWORD type = 0;
        DWORD size = sizeof name;
        if (!CryptEnumProvidersA(index, nullptr, 0, &type, name, &size))
            break;
        providers.insert({std::string(name), static_cast<uint32_t>(type)});
    }
    return providers;
}

Core::ErrorCode SystemManager::OpenStore(Core::StoreType type)
{
    CloseStore();
    const char* name = nullptr;
    DWORD location = 0;
    switch (type) {
    case Core::StoreType::UserPersonal:
        name = "My";
        location = CERT_SYSTEM_STORE_CURRENT_USER;
        break;
    case Core::StoreType::UserRoot:
        name = "ROOT";
        location = CERT_SYSTEM_STORE_CURRENT_USER;
        break;
    case Core::StoreType::MachinePersonal:
        name = "My";
        location = CERT_SYSTEM_STORE_LOCAL_MACHINE;
        break;
    case Core::StoreType::MachineRoot:
        name = "Root";
        location = CERT_SYSTEM_STORE_LOCAL_MACHINE;
        break;
    default:
        return Core::ErrorCode::UnknownStoreType;
    }
    store_ =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, location, name);
    if (!store_)
        ThrowLastError("CertOpenStore");
    return Core::ErrorCode::Success;
}

Core::ErrorCode SystemManager::OpenSmartCardStore(const std::string& reader)
{
    CloseStore();
    const Crypto::Providers providers = EnumProviders();
    const Crypto::Providers::value_type* cryptoPro = nullptr;
    for (const auto& provider : providers) {
        if (provider.first.size() == std::strlen(CryptoProName) && provider.first == CryptoProName)
            cryptoPro = &provider;
    }
    if (!cryptoPro)
        return Core::ErrorCode::NoCryptoProvider;

    // The CryptoPro form naming a reader without a particular key container.
    const std::string container = "\\\\.\\" + reader;
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, container.c_str(), CryptoProName, cryptoPro->second,
                              CRYPT_DEFAULT_CONTAINER_OPTIONAL))
        ThrowLastError("CryptAcquireContextA");
    provider_ = provider;

    BYTE buffer[128] = {};
    DWORD length = sizeof buffer;
    if (!CryptGetProvParam(provider, PP_USER_CERTSTORE, buffer, &length, 0)) {
        const DWORD error = GetLastError();
        CloseStore();
        throw std::system_error(SystemError(static_cast<long>(error)), "CryptGetProvParam");
    }
    HCERTSTORE store = nullptr;
    std::memcpy(&store, buffer, sizeof store);
    store_ = store;
    return Core::ErrorCode::Success;
}

void SystemManager::CloseStore()
{
    if (store_) {
        CertCloseStore(store_, 0);
        store_ = nullptr;
    }
    if (provider_) {
        CryptReleaseContext(provider_, 0);
        provider_ = 0;
    }
}

Crypto::Certs SystemManager::EnumCerts()
{
    Crypto::Certs certs;
    certs.reserve(8);
    PCCERT_CONTEXT context = nullptr;
    while ((context = CertEnumCertificatesInStore(store_, context)) != nullptr) {
        std::unique_ptr<Crypto::Cert> cert = std::make_unique<Cert>();
        if (!cert) {
            CertFreeCertificateContext(context);
            return {};
        }
        PCCERT_CONTEXT duplicate = CertDuplicateCertificateContext(context);
        if (!duplicate)
            continue;
        cert->AttachContext(duplicate);
        certs.push_back(std::move(cert));
    }
    return certs;
}

bool SystemManager::AddCert(const Crypto::Cert& cert)
{
    if (!CertAddCertificateContextToStore(store_, static_cast<PCCERT_CONTEXT>(cert.Context()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        ThrowLastError("CertAddCertificateContextToStore");
    return true;
}

} // namespace Veridock::Platform
