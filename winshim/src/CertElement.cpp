// The serialized forms: a store element (properties, then the certificate) and CRYPT_KEY_PROV_INFO.
#include "CryptInternal.h"
#include "Internal.h"

#include <cstring>

namespace WinShim {

namespace {

void PutDword(Bytes& out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>((value >> (8 * i)) & 0xFF));
}

DWORD GetDword(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

void PutEntry(Bytes& out, DWORD id, const Bytes& value)
{
    PutDword(out, id);
    PutDword(out, 1);
    PutDword(out, static_cast<DWORD>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// Wide text inside a self-relative structure, read up to its terminator or the end.
std::string WideAt(const Bytes& bytes, DWORD offset)
{
    if (offset == 0 || offset >= bytes.size())
        return {};
    return Utf16LeToUtf8(bytes.data() + offset, bytes.size() - offset);
}

std::string WideToUtf8(const wchar_t* text)
{
    return text ? Narrow(text) : std::string();
}

} // namespace

Bytes SerializeElement(const Bytes& encoded, const Properties& properties)
{
    Bytes out;
    for (const auto& [id, value] : properties) {
        if (id != CERT_CERT_PROP_ID)
            PutEntry(out, id, value);
    }
    PutEntry(out, CERT_CERT_PROP_ID, encoded);
    return out;
}

bool ParseElement(const Bytes& blob, Bytes& encoded, Properties& properties)
{
    size_t at = 0;
    while (at + 12 <= blob.size()) {
        const DWORD id = GetDword(&blob[at]);
        const DWORD length = GetDword(&blob[at + 8]);
        at += 12;
        if (length > blob.size() - at)
            return false;
        Bytes value(blob.begin() + static_cast<long>(at), blob.begin() + static_cast<long>(at + length));
        at += length;
        if (id == CERT_CERT_PROP_ID) {
            encoded = std::move(value);
            return true;
        }
        properties[id] = std::move(value);
    }
    return false;
}

// Seven DWORDs (offsets of the two names, type, flags, parameter count and offset,
// dwKeySpec), then the names as UTF-16LE; offsets count from the start.
Bytes MakeKeyProvInfo(const KeyProvInfo& info)
{
    const Bytes container = Utf8ToUtf16Le(info.container);
    const Bytes provider = Utf8ToUtf16Le(info.provider);
    Bytes out;
    const DWORD header = 7 * 4;
    PutDword(out, header);
    PutDword(out, static_cast<DWORD>(header + container.size()));
    PutDword(out, info.provType);
    PutDword(out, info.flags);
    PutDword(out, 0);
    PutDword(out, 0);
    PutDword(out, info.keySpec);
    out.insert(out.end(), container.begin(), container.end());
    out.insert(out.end(), provider.begin(), provider.end());
    return out;
}

Bytes SerializeKeyProvInfo(const CRYPT_KEY_PROV_INFO& info)
{
    KeyProvInfo plain;
    plain.container = WideToUtf8(info.pwszContainerName);
    plain.provider = WideToUtf8(info.pwszProvName);
    plain.provType = info.dwProvType;
    plain.flags = info.dwFlags;
    plain.keySpec = info.dwKeySpec;
    return MakeKeyProvInfo(plain);
}

bool ParseKeyProvInfo(const Bytes& bytes, KeyProvInfo& info)
{
    if (bytes.size() < 7 * 4)
        return false;
    info.container = WideAt(bytes, GetDword(&bytes[0]));
    info.provider = WideAt(bytes, GetDword(&bytes[4]));
    info.provType = GetDword(&bytes[8]);
    info.flags = GetDword(&bytes[12]);
    info.keySpec = GetDword(&bytes[24]);
    return !info.container.empty();
}

DWORD LayOutKeyProvInfo(const KeyProvInfo& info, void* buffer)
{
    const std::wstring container = Widen(info.container);
    const std::wstring provider = Widen(info.provider);
    const size_t containerAt = sizeof(CRYPT_KEY_PROV_INFO);
    const size_t providerAt = containerAt + (container.size() + 1) * sizeof(WCHAR);
    const size_t size = providerAt + (provider.size() + 1) * sizeof(WCHAR);
    if (buffer) {
        auto* bytes = static_cast<BYTE*>(buffer);
        CRYPT_KEY_PROV_INFO out{};
        out.pwszContainerName = reinterpret_cast<LPWSTR>(bytes + containerAt);
        out.pwszProvName = reinterpret_cast<LPWSTR>(bytes + providerAt);
        out.dwProvType = info.provType;
        out.dwFlags = info.flags;
        out.dwKeySpec = info.keySpec;
        std::memcpy(bytes, &out, sizeof out);
        std::memcpy(bytes + containerAt, container.c_str(), (container.size() + 1) * sizeof(WCHAR));
        std::memcpy(bytes + providerAt, provider.c_str(), (provider.size() + 1) * sizeof(WCHAR));
    }
    return static_cast<DWORD>(size);
}

} // namespace WinShim
