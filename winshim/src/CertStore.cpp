// Certificate stores. A system store is the registry key
// <HKCU|HKLM>\Software\Microsoft\SystemCertificates\<store>\Certificates: one sub-key per
// certificate, named by its SHA-1 thumbprint in upper-case hex, whose "Blob" value holds the
// serialized element. Opening reads the key; adding and deleting write through at once.
#include "CryptInternal.h"
#include "Internal.h"

#include <algorithm>

namespace WinShim {

namespace {

std::mutex storesMutex;
std::map<HCERTSTORE, std::shared_ptr<CertStore>>& Stores()
{
    static auto* stores = new std::map<HCERTSTORE, std::shared_ptr<CertStore>>();
    return *stores;
}

HCERTSTORE Register(const std::shared_ptr<CertStore>& store)
{
    std::lock_guard<std::mutex> lock(storesMutex);
    Stores()[store.get()] = store;
    return store.get();
}

std::shared_ptr<CertStore> Find(HCERTSTORE handle)
{
    std::lock_guard<std::mutex> lock(storesMutex);
    auto it = Stores().find(handle);
    return it == Stores().end() ? nullptr : it->second;
}

HKEY RootOf(const CertStore& store)
{
    return store.localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string KeyPath(const CertStore& store)
{
    return std::string(store.localMachine ? "SOFTWARE" : "Software") + "\\Microsoft\\SystemCertificates\\" +
           store.name + "\\Certificates";
}

// Attaches a new context to the store, which keeps one reference for itself.
CertBlock* Adopt(const std::shared_ptr<CertStore>& store, CertBlock* block)
{
    block->store = store;
    block->context.hCertStore = store.get();
    return block;
}

LONG WriteElement(const CertStore& store, CertBlock& block)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyA(RootOf(store), (KeyPath(store) + "\\" + HexUpper(Thumbprint(block))).c_str(), &key);
    if (status != ERROR_SUCCESS)
        return status;
    const Bytes element = SerializeElement(block.encoded, PropertiesOf(block));
    status = RegSetValueExA(key, "Blob", 0, REG_BINARY, element.data(), static_cast<DWORD>(element.size()));
    RegCloseKey(key);
    return status;
}

LONG DeleteElement(const CertStore& store, const Bytes& thumbprint)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExA(RootOf(store), KeyPath(store).c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegDeleteTreeA(key, HexUpper(thumbprint).c_str());
    RegCloseKey(key);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

void Load(const std::shared_ptr<CertStore>& store, HKEY key)
{
    for (DWORD index = 0;; ++index) {
        char name[256] = {};
        DWORD nameLength = sizeof name;
        if (RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        DWORD type = 0, size = 0;
        if (RegGetValueA(key, name, "Blob", RRF_RT_REG_BINARY, &type, nullptr, &size) != ERROR_SUCCESS)
            continue;
        Bytes blob(size);
        if (RegGetValueA(key, name, "Blob", RRF_RT_REG_BINARY, &type, blob.data(), &size) != ERROR_SUCCESS)
            continue;
        blob.resize(size);
        Bytes encoded;
        Properties properties;
        // An element that does not parse is skipped, as Windows skips it when it reads a store.
        if (!ParseElement(blob, encoded, properties))
            continue;
        CertBlock* block = NewCertBlock(encoded.data(), static_cast<DWORD>(encoded.size()));
        if (!block)
            continue;
        block->properties = std::move(properties);
        store->certs.push_back(Adopt(store, block));
    }
}

HCERTSTORE OpenSystemStore(const std::string& name, DWORD flags)
{
    const DWORD location = flags & CERT_SYSTEM_STORE_LOCATION_MASK;
    if (name.empty() || (location != CERT_SYSTEM_STORE_CURRENT_USER && location != CERT_SYSTEM_STORE_LOCAL_MACHINE)) {
        SetLastError(static_cast<DWORD>(E_INVALIDARG));
        return nullptr;
    }
    auto store = std::make_shared<CertStore>();
    store->registry = true;
    store->localMachine = location == CERT_SYSTEM_STORE_LOCAL_MACHINE;
    store->name = name;
    store->readOnly = (flags & CERT_STORE_READONLY_FLAG) != 0;
    // As on Windows, a store is opened for writing unless asked read-only: without the right to
    // change the machine's stores, opening one fails with access denied.
    HKEY key = nullptr;
    LONG status = RegOpenKeyExA(RootOf(*store), KeyPath(*store).c_str(), 0,
                                store->readOnly ? KEY_READ : KEY_READ | KEY_WRITE, &key);
    if (status == ERROR_FILE_NOT_FOUND && !(flags & CERT_STORE_OPEN_EXISTING_FLAG) && !store->readOnly)
        status = RegCreateKeyA(RootOf(*store), KeyPath(*store).c_str(), &key);
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return nullptr;
    }
    Load(store, key);
    RegCloseKey(key);
    return Register(store);
}

long IndexOf(const CertStore& store, const CertBlock* block)
{
    auto it = std::find(store.certs.begin(), store.certs.end(), block);
    return it == store.certs.end() ? -1 : static_cast<long>(it - store.certs.begin());
}

long IndexOfThumbprint(const CertStore& store, const Bytes& thumbprint)
{
    for (size_t i = 0; i < store.certs.size(); ++i) {
        if (Thumbprint(*store.certs[i]) == thumbprint)
            return static_cast<long>(i);
    }
    return -1;
}

} // namespace

bool PersistProperties(CertBlock& block)
{
    const std::shared_ptr<CertStore> store = block.store;
    if (!store || !store->registry)
        return true;
    std::lock_guard<std::recursive_mutex> lock(store->mutex);
    if (store->readOnly) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const LONG status = WriteElement(*store, block);
    if (status != ERROR_SUCCESS)
        SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

HCERTSTORE NewMemoryStore(const std::vector<std::pair<Bytes, Properties>>& certs)
{
    auto store = std::make_shared<CertStore>();
    for (const auto& [encoded, properties] : certs) {
        CertBlock* block = NewCertBlock(encoded.data(), static_cast<DWORD>(encoded.size()));
        if (!block)
            continue;
        block->properties = properties;
        store->certs.push_back(Adopt(store, block));
    }
    return Register(store);
}

} // namespace WinShim

using namespace WinShim;

HCERTSTORE CertOpenStore(LPCSTR provider, DWORD, HCRYPTPROV_LEGACY, DWORD flags, const void* para)
{
    if (provider == CERT_STORE_PROV_MEMORY)
        return NewMemoryStore({});
    if (provider == CERT_STORE_PROV_SYSTEM_REGISTRY_A || provider == CERT_STORE_PROV_SYSTEM_A)
        return OpenSystemStore(para ? static_cast<const char*>(para) : "", flags);
    if (provider == CERT_STORE_PROV_SYSTEM_REGISTRY_W || provider == CERT_STORE_PROV_SYSTEM_W)
        return OpenSystemStore(para ? Narrow(static_cast<const wchar_t*>(para)) : "", flags);
    SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return nullptr;
}

BOOL CertCloseStore(HCERTSTORE handle, DWORD)
{
    if (!handle)
        return TRUE;
    std::shared_ptr<CertStore> store;
    {
        std::lock_guard<std::mutex> lock(storesMutex);
        auto it = Stores().find(handle);
        if (it == Stores().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        store = it->second;
        Stores().erase(it);
    }
    std::vector<CertBlock*> certs;
    {
        std::lock_guard<std::recursive_mutex> lock(store->mutex);
        store->open = false;
        certs.swap(store->certs);
    }
    // Contexts still held elsewhere stay valid: each keeps the store's memory alive.
    for (CertBlock* block : certs)
        CertFreeCertificateContext(&block->context);
    return TRUE;
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE handle, PCCERT_CONTEXT previous)
{
    const std::shared_ptr<CertStore> store = Find(handle);
    if (!store) {
        if (previous) // handed back by the caller, so released even when the call fails
            CertFreeCertificateContext(previous);
        SetLastError(static_cast<DWORD>(E_INVALIDARG));
        return nullptr;
    }
    PCCERT_CONTEXT next = nullptr;
    bool previousGone = false;
    {
        std::lock_guard<std::recursive_mutex> lock(store->mutex);
        long index = 0;
        if (previous) {
            index = IndexOf(*store, BlockOf(previous));
            previousGone = index < 0;
            ++index;
        }
        if (!previousGone && static_cast<size_t>(index) < store->certs.size())
            next = CertDuplicateCertificateContext(&store->certs[static_cast<size_t>(index)]->context);
    }
    // The previous context is always released, as the caller hands it back.
    if (previous)
        CertFreeCertificateContext(previous);
    if (!next)
        SetLastError(static_cast<DWORD>(previousGone ? E_INVALIDARG : CRYPT_E_NOT_FOUND));
    return next;
}

BOOL CertAddCertificateContextToStore(HCERTSTORE handle, PCCERT_CONTEXT context, DWORD disposition,
                                      PCCERT_CONTEXT* storeContext)
{
    if (storeContext)
        *storeContext = nullptr;
    const std::shared_ptr<CertStore> store = Find(handle);
    if (!store || !context || disposition < CERT_STORE_ADD_NEW || disposition > CERT_STORE_ADD_ALWAYS) {
        SetLastError(static_cast<DWORD>(E_INVALIDARG));
        return FALSE;
    }
    CertBlock* source = BlockOf(context);
    std::lock_guard<std::recursive_mutex> lock(store->mutex);
    const long existing = IndexOfThumbprint(*store, Thumbprint(*source));
    if (existing >= 0 && disposition == CERT_STORE_ADD_NEW) {
        SetLastError(static_cast<DWORD>(CRYPT_E_EXISTS));
        return FALSE;
    }
    if (existing >= 0 && disposition == CERT_STORE_ADD_USE_EXISTING) {
        if (storeContext)
            *storeContext = CertDuplicateCertificateContext(&store->certs[static_cast<size_t>(existing)]->context);
        return TRUE;
    }
    if (store->readOnly) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    CertBlock* copy = NewCertBlock(source->encoded.data(), static_cast<DWORD>(source->encoded.size()));
    if (!copy)
        return FALSE;
    copy->properties = PropertiesOf(*source);
    if (store->registry) {
        const LONG status = WriteElement(*store, *copy);
        if (status != ERROR_SUCCESS) {
            delete copy;
            SetLastError(static_cast<DWORD>(status));
            return FALSE;
        }
    }
    Adopt(store, copy);
    if (existing >= 0 && disposition == CERT_STORE_ADD_REPLACE_EXISTING) {
        CertBlock* old = store->certs[static_cast<size_t>(existing)];
        store->certs[static_cast<size_t>(existing)] = copy;
        CertFreeCertificateContext(&old->context);
    } else {
        store->certs.push_back(copy);
    }
    if (storeContext)
        *storeContext = CertDuplicateCertificateContext(&copy->context);
    return TRUE;
}

BOOL CertAddEncodedCertificateToStore(HCERTSTORE handle, DWORD encodingType, const BYTE* encoded, DWORD length,
                                      DWORD disposition, PCCERT_CONTEXT* storeContext)
{
    PCCERT_CONTEXT context = CertCreateCertificateContext(encodingType, encoded, length);
    if (!context) {
        if (storeContext)
            *storeContext = nullptr;
        return FALSE;
    }
    const BOOL added = CertAddCertificateContextToStore(handle, context, disposition, storeContext);
    const DWORD error = GetLastError();
    CertFreeCertificateContext(context);
    SetLastError(error);
    return added;
}

BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT context)
{
    if (!context) {
        SetLastError(static_cast<DWORD>(E_INVALIDARG));
        return FALSE;
    }
    CertBlock* block = BlockOf(context);
    const std::shared_ptr<CertStore> store = block->store;
    BOOL result = TRUE;
    if (store) {
        std::lock_guard<std::recursive_mutex> lock(store->mutex);
        LONG status = store->readOnly ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
        if (status == ERROR_SUCCESS && store->registry)
            status = DeleteElement(*store, Thumbprint(*block));
        const long index = IndexOf(*store, block);
        if (status == ERROR_SUCCESS && index >= 0) {
            store->certs.erase(store->certs.begin() + index);
            CertFreeCertificateContext(context); // the store's reference
        }
        if (status != ERROR_SUCCESS) {
            SetLastError(static_cast<DWORD>(status));
            result = FALSE;
        }
    }
    // The caller's context is released whatever the outcome, as Windows does.
    CertFreeCertificateContext(context);
    return result;
}
