#include "platform/Cert.h"

#include "core/TextEncoding.h"
#include "platform/SystemError.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace Veridock::Platform {

namespace {

PCCERT_CONTEXT Handle(Crypto::CertContextHandle context)
{
    return static_cast<PCCERT_CONTEXT>(context);
}

// The display name in UTF-8 with backslashes turned into slashes, or false when the call fails.
bool DisplayName(PCCERT_CONTEXT context, DWORD flags, std::string& out)
{
    char buffer[4096] = {};
    const DWORD length = CertGetNameStringA(context, CERT_NAME_FRIENDLY_DISPLAY_TYPE, flags, nullptr, buffer,
                                            static_cast<DWORD>(sizeof buffer));
    if (length == 0)
        return false;
    std::string text = Core::AnsiToUtf8(buffer);
    std::replace(text.begin(), text.end(), '\\', '/');
    out = text;
    return true;
}

// CryptoAPI keeps the serial number least significant byte first.
std::string SerialText(const CRYPT_INTEGER_BLOB& serial)
{
    std::string text;
    char digits[3] = {};
    for (DWORD i = serial.cbData; i > 0; --i) {
        std::snprintf(digits, sizeof digits, "%02x", serial.pbData[i - 1]);
        text += digits;
    }
    return text;
}

// The UTC day as d.m.yyyy, or false when the time cannot be converted.
bool DayText(const FILETIME& time, std::string& out)
{
    SYSTEMTIME parts{};
    if (!FileTimeToSystemTime(&time, &parts))
        return false;
    out = std::to_string(parts.wDay) + "." + std::to_string(parts.wMonth) + "." + std::to_string(parts.wYear);
    return true;
}

// The key container that the certificate's key-provider property names, or false without one.
bool KeyContainerName(PCCERT_CONTEXT context, std::string& out)
{
    DWORD length = 0;
    if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &length) ||
        length < sizeof(CRYPT_KEY_PROV_INFO))
        return false;
    // The structure's strings follow it in the same buffer, so it is kept aligned for the structure.
    std::vector<CRYPT_KEY_PROV_INFO> buffer(length / sizeof(CRYPT_KEY_PROV_INFO) + 1);
    if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &length))
        return false;
    const LPWSTR container = buffer.front().pwszContainerName;
    out = container ? Core::WideToUtf8(container) : std::string();
    return true;
}

} // namespace

Cert::~Cert()
{
    ReleaseContext();
}

void Cert::AttachContext(Crypto::CertContextHandle context)
{
    if (context_)
        CertFreeCertificateContext(Handle(context_));
    context_ = context;
    PCCERT_CONTEXT cert = Handle(context_);
    if (!cert)
        return;
    DisplayName(cert, 0, name_);
    DisplayName(cert, CERT_NAME_ISSUER_FLAG, issuer_);
    serialNb_ = SerialText(cert->pCertInfo->SerialNumber);
    DayText(cert->pCertInfo->NotBefore, dateValidFrom_);
    DayText(cert->pCertInfo->NotAfter, dateValidTo_);
    if (!KeyContainerName(cert, keyContainer_))
        keyContainer_.clear();

    // Silent: a key that would need a PIN or any other prompt counts as not reachable.
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD keySpec = 0;
    BOOL mustFree = FALSE;
    hasPrivateKey_ =
        CryptAcquireCertificatePrivateKey(cert, CRYPT_ACQUIRE_SILENT_FLAG, nullptr, &key, &keySpec, &mustFree) == TRUE;
    if (hasPrivateKey_ && mustFree)
        CryptReleaseContext(key, 0);
}

void Cert::LoadEncoded(const std::vector<unsigned char>& encoded)
{
    ReleaseContext();
    PCCERT_CONTEXT context = CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, encoded.data(),
                                                          static_cast<DWORD>(encoded.size()));
    if (!context)
        throw std::system_error(SystemError(static_cast<long>(GetLastError())), "CertCreateCertificateContext");
    AttachContext(context);
}

void Cert::ReleaseContext()
{
    if (context_) {
        CertFreeCertificateContext(Handle(context_));
        context_ = nullptr;
    }
}

} // namespace Veridock::Platform
