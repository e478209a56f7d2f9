// Certificate contexts: parsing with OpenSSL into the CERT_CONTEXT/CERT_INFO layout, reference
// counts, properties and display names.
#include "AnsiCodePage.h"
#include "CertDer.h"
#include "CryptInternal.h"
#include "Internal.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>

namespace WinShim {

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t EpochDifference = 116444736000000000LL;

FILETIME ToFileTime(const ASN1_TIME* time)
{
    FILETIME out{};
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return out;
    const int64_t seconds = static_cast<int64_t>(timegm(&parts));
    const uint64_t ticks = static_cast<uint64_t>(seconds * 10000000LL + EpochDifference);
    out.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return out;
}

std::string OidText(const ASN1_OBJECT* object)
{
    char text[128] = {};
    OBJ_obj2txt(text, sizeof text, object, 1);
    return text;
}

Bytes NameBytes(const X509_NAME* name)
{
    const unsigned char* der = nullptr;
    size_t length = 0;
    if (!name || X509_NAME_get0_der(const_cast<X509_NAME*>(name), &der, &length) != 1)
        return {};
    return Bytes(der, der + length);
}

CRYPT_DATA_BLOB Blob(Bytes& bytes)
{
    return CRYPT_DATA_BLOB{static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
}

void Fill(CertBlock& block, const Bytes& original)
{
    X509* x = block.x509;
    block.encoded = original;
    size_t offset = 0, length = 0;
    if (FindSerial(original, offset, length))
        block.serial.assign(original.rbegin() + static_cast<long>(original.size() - offset - length),
                            original.rbegin() + static_cast<long>(original.size() - offset));
    block.issuer = NameBytes(X509_get_issuer_name(x));
    block.subject = NameBytes(X509_get_subject_name(x));

    const X509_ALGOR* signature = nullptr;
    X509_get0_signature(nullptr, &signature, x);
    if (signature)
        block.signatureOid = OidText(signature->algorithm);

    X509_PUBKEY* publicKey = X509_get_X509_PUBKEY(x);
    ASN1_OBJECT* keyAlgorithm = nullptr;
    const unsigned char* keyBytes = nullptr;
    int keyLength = 0;
    X509_ALGOR* keyAlgor = nullptr;
    if (publicKey && X509_PUBKEY_get0_param(&keyAlgorithm, &keyBytes, &keyLength, &keyAlgor, publicKey) == 1) {
        block.publicKeyOid = OidText(keyAlgorithm);
        block.publicKey.assign(keyBytes, keyBytes + keyLength);
        const void* parameter = nullptr;
        int parameterType = 0;
        X509_ALGOR_get0(nullptr, &parameterType, &parameter, keyAlgor);
        if (parameterType == V_ASN1_SEQUENCE && parameter) {
            const ASN1_STRING* sequence = static_cast<const ASN1_STRING*>(parameter);
            block.publicKeyParameters.assign(ASN1_STRING_get0_data(sequence),
                                             ASN1_STRING_get0_data(sequence) + ASN1_STRING_length(sequence));
        }
    }

    const int extensionCount = X509_get_ext_count(x);
    block.extensionOids.reserve(static_cast<size_t>(std::max(extensionCount, 0)));
    for (int i = 0; i < extensionCount; ++i) {
        X509_EXTENSION* extension = X509_get_ext(x, i);
        block.extensionOids.push_back(OidText(X509_EXTENSION_get_object(extension)));
        const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
        block.extensionValues.emplace_back(ASN1_STRING_get0_data(value),
                                           ASN1_STRING_get0_data(value) + ASN1_STRING_length(value));
    }
    for (int i = 0; i < extensionCount; ++i) {
        CERT_EXTENSION extension{};
        extension.pszObjId = block.extensionOids[static_cast<size_t>(i)].data();
        extension.fCritical = X509_EXTENSION_get_critical(X509_get_ext(x, i)) ? TRUE : FALSE;
        extension.Value = Blob(block.extensionValues[static_cast<size_t>(i)]);
        block.extensions.push_back(extension);
    }

    CERT_INFO& info = block.info;
    info.dwVersion = static_cast<DWORD>(X509_get_version(x));
    info.SerialNumber = Blob(block.serial);
    info.SignatureAlgorithm.pszObjId = block.signatureOid.data();
    info.Issuer = Blob(block.issuer);
    info.NotBefore = ToFileTime(X509_get0_notBefore(x));
    info.NotAfter = ToFileTime(X509_get0_notAfter(x));
    info.Subject = Blob(block.subject);
    info.SubjectPublicKeyInfo.Algorithm.pszObjId = block.publicKeyOid.data();
    info.SubjectPublicKeyInfo.Algorithm.Parameters = Blob(block.publicKeyParameters);
    info.SubjectPublicKeyInfo.PublicKey.cbData = static_cast<DWORD>(block.publicKey.size());
    info.SubjectPublicKeyInfo.PublicKey.pbData = block.publicKey.empty() ? nullptr : block.publicKey.data();
    info.cExtension = static_cast<DWORD>(block.extensions.size());
    info.rgExtension = block.extensions.empty() ? nullptr : block.extensions.data();

    CERT_CONTEXT& context = block.context;
    context.dwCertEncodingType = X509_ASN_ENCODING;
    context.pbCertEncoded = block.encoded.data();
    context.cbCertEncoded = static_cast<DWORD>(block.encoded.size());
    context.pCertInfo = &block.info;
    context.hCertStore = nullptr;
}

std::string Utf8Of(const ASN1_STRING* value)
{
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return {};
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

std::string AltNameEmail(X509* x, int nid)
{
    GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, nid, nullptr, nullptr));
    std::string email;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && email.empty(); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_EMAIL)
            email = Utf8Of(name->d.rfc822Name);
    }
    GENERAL_NAMES_free(names);
    return email;
}

// CERT_NAME_SIMPLE_DISPLAY_TYPE: the first of common name, organizational unit, organization and
// e-mail address; else the alternative name's rfc822Name; else the name's first attribute.
std::string SimpleDisplayName(X509* x, bool issuer)
{
    const X509_NAME* name = issuer ? X509_get_issuer_name(x) : X509_get_subject_name(x);
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        const int index = X509_NAME_get_index_by_NID(name, nid, -1);
        if (index >= 0)
            return Utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    }
    const std::string email = AltNameEmail(x, issuer ? NID_issuer_alt_name : NID_subject_alt_name);
    if (!email.empty())
        return email;
    if (X509_NAME_entry_count(name) > 0)
        return Utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 0)));
    return {};
}

} // namespace

CertBlock::~CertBlock()
{
    X509_free(x509);
}

CertBlock* NewCertBlock(const BYTE* encoded, DWORD length)
{
    size_t used = 0;
    const DWORD status = encoded ? ClassifyCertificate(encoded, length, used) : static_cast<DWORD>(CRYPT_E_ASN1_EOD);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return nullptr;
    }
    const Bytes original(encoded, encoded + used);
    const Bytes strict = WithMinimalSerial(original);
    const unsigned char* p = strict.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(strict.size()));
    if (!x) {
        SetLastError(static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT));
        return nullptr;
    }
    auto* block = new CertBlock;
    block->x509 = x;
    Fill(*block, original);
    return block;
}

CertBlock* BlockOf(PCCERT_CONTEXT context)
{
    return reinterpret_cast<CertBlock*>(const_cast<CERT_CONTEXT*>(context));
}

Bytes Thumbprint(const CertBlock& block)
{
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_Digest(block.encoded.data(), block.encoded.size(), digest.data(), &length, EVP_sha1(), nullptr);
    digest.resize(length);
    return digest;
}

std::string HexUpper(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

Properties PropertiesOf(CertBlock& block)
{
    std::lock_guard<std::mutex> lock(block.propertiesMutex);
    return block.properties;
}

std::string Utf16LeToUtf8(const BYTE* data, size_t bytes)
{
    std::wstring wide;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        char32_t unit = static_cast<char32_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes) {
            const char32_t low = static_cast<char32_t>(data[i + 2] | (data[i + 3] << 8));
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        wide += static_cast<wchar_t>(unit);
    }
    return Narrow(wide);
}

Bytes Utf8ToUtf16Le(const std::string& text)
{
    Bytes out;
    auto put = [&out](char32_t unit) {
        out.push_back(static_cast<BYTE>(unit & 0xFF));
        out.push_back(static_cast<BYTE>((unit >> 8) & 0xFF));
    };
    for (wchar_t c : Widen(text)) {
        const auto code = static_cast<char32_t>(c);
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    put(0);
    return out;
}

} // namespace WinShim

using namespace WinShim;

PCCERT_CONTEXT CertCreateCertificateContext(DWORD encodingType, const BYTE* encoded, DWORD length)
{
    if (!(encodingType & X509_ASN_ENCODING)) {
        SetLastError(static_cast<DWORD>(E_INVALIDARG));
        return nullptr;
    }
    // A C interface: nothing may escape it, whatever the bytes hold.
    try {
        CertBlock* block = NewCertBlock(encoded, length);
        return block ? &block->context : nullptr;
    } catch (const std::exception&) {
        SetLastError(static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT));
        return nullptr;
    }
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context)
{
    if (context)
        BlockOf(context)->references.fetch_add(1);
    return context;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context)
{
    if (context && BlockOf(context)->references.fetch_sub(1) == 1)
        delete BlockOf(context);
    return TRUE;
}

BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, DWORD, const void* data)
{
    if (!context || propId == CERT_CERT_PROP_ID || propId == CERT_SHA1_HASH_PROP_ID) {
        SetLastError(static_cast<DWORD>(E_INVALIDARG));
        return FALSE;
    }
    CertBlock* block = BlockOf(context);
    Bytes value;
    if (data && propId == CERT_KEY_PROV_INFO_PROP_ID) {
        value = SerializeKeyProvInfo(*static_cast<const CRYPT_KEY_PROV_INFO*>(data));
    } else if (data) {
        const auto* blob = static_cast<const CRYPT_DATA_BLOB*>(data);
        value.assign(blob->pbData, blob->pbData + blob->cbData);
    }
    {
        std::lock_guard<std::mutex> lock(block->propertiesMutex);
        if (data)
            block->properties[propId] = value;
        else
            block->properties.erase(propId);
    }
    // A context of a system store keeps its properties in the store's registry element.
    if (block->store && block->store->registry)
        return PersistProperties(*block) ? TRUE : FALSE;
    return TRUE;
}

BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, void* data, DWORD* length)
{
    if (!context || !length) {
        SetLastError(static_cast<DWORD>(E_INVALIDARG));
        return FALSE;
    }
    CertBlock* block = BlockOf(context);
    Bytes value;
    if (propId == CERT_SHA1_HASH_PROP_ID) {
        value = Thumbprint(*block);
    } else {
        std::lock_guard<std::mutex> lock(block->propertiesMutex);
        auto it = block->properties.find(propId);
        if (it == block->properties.end()) {
            SetLastError(static_cast<DWORD>(CRYPT_E_NOT_FOUND));
            return FALSE;
        }
        value = it->second;
    }
    if (propId == CERT_KEY_PROV_INFO_PROP_ID) {
        // Kept self-relative, handed out as the structure with its strings after it.
        KeyProvInfo info;
        if (!ParseKeyProvInfo(value, info)) {
            SetLastError(static_cast<DWORD>(CRYPT_E_NOT_FOUND));
            return FALSE;
        }
        const DWORD needed = LayOutKeyProvInfo(info, nullptr);
        const DWORD given = *length;
        *length = needed;
        if (!data)
            return TRUE;
        if (given < needed) {
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        LayOutKeyProvInfo(info, data);
        return TRUE;
    }
    const DWORD available = *length;
    *length = static_cast<DWORD>(value.size());
    if (!data)
        return TRUE;
    if (available < value.size()) {
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    std::memcpy(data, value.data(), value.size());
    return TRUE;
}

DWORD CertGetNameStringA(PCCERT_CONTEXT context, DWORD type, DWORD flags, void*, LPSTR name, DWORD length)
{
    std::string text;
    if (context) {
        CertBlock* block = BlockOf(context);
        const bool issuer = (flags & CERT_NAME_ISSUER_FLAG) != 0;
        if (type == CERT_NAME_FRIENDLY_DISPLAY_TYPE && !issuer) {
            std::lock_guard<std::mutex> lock(block->propertiesMutex);
            auto it = block->properties.find(CERT_FRIENDLY_NAME_PROP_ID);
            if (it != block->properties.end())
                text = Utf16LeToUtf8(it->second.data(), it->second.size());
        }
        if (text.empty() && (type == CERT_NAME_FRIENDLY_DISPLAY_TYPE || type == CERT_NAME_SIMPLE_DISPLAY_TYPE))
            text = SimpleDisplayName(block->x509, issuer);
    }
    // The ANSI form speaks the machine's code page; each character is one byte there.
    text = WinShim::Utf8ToAnsi(text);
    if (!name || length == 0)
        return static_cast<DWORD>(text.size() + 1);
    text = text.substr(0, length - 1);
    std::memcpy(name, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size() + 1);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
    if (!fileTime || !systemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t ticks = (static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    if (ticks >= 0x8000000000000000ULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t unixTicks = static_cast<int64_t>(ticks) - EpochDifference;
    int64_t seconds = unixTicks / 10000000;
    int64_t remainder = unixTicks % 10000000;
    if (remainder < 0) {
        remainder += 10000000;
        --seconds;
    }
    const std::time_t asTime = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!gmtime_r(&asTime, &parts) || parts.tm_year + 1900 > 30827) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    systemTime->wYear = static_cast<WORD>(parts.tm_year + 1900);
    systemTime->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    systemTime->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    systemTime->wDay = static_cast<WORD>(parts.tm_mday);
    systemTime->wHour = static_cast<WORD>(parts.tm_hour);
    systemTime->wMinute = static_cast<WORD>(parts.tm_min);
    systemTime->wSecond = static_cast<WORD>(parts.tm_sec);
    systemTime->wMilliseconds = static_cast<WORD>(remainder / 10000);
    return TRUE;
}
