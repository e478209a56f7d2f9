#include "PlatformCase.h"

#include "platform/SystemPath.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace Veridock::Test {

std::string ToAnsi(const std::string& utf8)
{
    const int wideSize = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wideSize);
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideSize, ansi.data(), size, nullptr, nullptr);
    return ansi;
}

ScratchKey::ScratchKey(HKEY root, std::string path) : root_(root), path_(std::move(path))
{
    const LSTATUS status = RegCreateKeyExA(root_, ToAnsi(path_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key_, nullptr);
    if (status != ERROR_SUCCESS)
        throw std::system_error(status, std::system_category(), "RegCreateKeyExA " + path_);
}

ScratchKey::~ScratchKey()
{
    RegCloseKey(key_);
    // With a sub-key name the tree goes with the key itself.
    RegDeleteTreeA(root_, ToAnsi(path_).c_str());
}

void ScratchKey::SetString(const std::string& name, const std::string& utf8) const
{
    const std::string ansi = ToAnsi(utf8);
    const LSTATUS status = RegSetValueExA(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(ansi.c_str()),
                                          static_cast<DWORD>(ansi.size() + 1));
    if (status != ERROR_SUCCESS)
        throw std::system_error(status, std::system_category(), "RegSetValueExA " + name);
}

void ScratchKey::SetDword(const std::string& name, DWORD value) const
{
    const LSTATUS status =
        RegSetValueExA(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    if (status != ERROR_SUCCESS)
        throw std::system_error(status, std::system_category(), "RegSetValueExA " + name);
}

ScratchFolder::ScratchFolder(const std::wstring& windowsPath)
    : path_(Platform::SystemPath(Platform::PathFromWide(windowsPath)))
{
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::AddFile(const std::string& name) const
{
    std::ofstream(path_ / name) << "x";
}

StoreEntry::StoreEntry(DWORD location, const char* store, const std::vector<unsigned char>& der)
    : location_(location), store_(store), der_(der)
{
}

StoreEntry::~StoreEntry()
{
    const HCERTSTORE handle = Open();
    PCCERT_CONTEXT context = nullptr;
    while ((context = CertEnumCertificatesInStore(handle, context)) != nullptr) {
        if (IsThis(context)) {
            CertDeleteCertificateFromStore(CertDuplicateCertificateContext(context));
            CertFreeCertificateContext(context);
            break;
        }
    }
    CertCloseStore(handle, 0);
}

const StoreEntry& StoreEntry::Add() const
{
    const HCERTSTORE handle = Open();
    const BOOL added = CertAddEncodedCertificateToStore(handle, X509_ASN_ENCODING, der_.data(),
                                                        static_cast<DWORD>(der_.size()), CERT_STORE_ADD_NEW, nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(handle, 0);
    if (!added)
        throw std::system_error(static_cast<int>(error), std::system_category(), "CertAddEncodedCertificateToStore");
    return *this;
}

bool StoreEntry::IsThis(PCCERT_CONTEXT context) const
{
    return context->cbCertEncoded == der_.size() && std::equal(der_.begin(), der_.end(), context->pbCertEncoded);
}

HCERTSTORE StoreEntry::Open() const
{
    const HCERTSTORE handle = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, X509_ASN_ENCODING, 0, location_, store_);
    if (!handle)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CertOpenStore");
    return handle;
}

} // namespace Veridock::Test
