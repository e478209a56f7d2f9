#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Decodes one UTF-8 sequence; false on a malformed one.
bool DecodeUtf8(const unsigned char*& p, const unsigned char* end, char32_t& out)
{
    const unsigned char lead = *p;
    int length = 0;
    if (lead < 0x80) {
        out = lead;
        length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
        out = lead & 0x1F;
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        out = lead & 0x0F;
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        out = lead & 0x07;
        length = 4;
    } else {
        return false;
    }
    if (end - p < length)
        return false;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return false;
        out = (out << 6) | (p[i] & 0x3F);
    }
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (out < minimum[length] || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF))
        return false;
    p += length;
    return true;
}

void EncodeUtf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool SupportedCodePage(UINT codePage)
{
    return codePage == CP_ACP || codePage == CP_UTF8;
}

} // namespace

// As documented: a count of -1 includes the terminating NUL; a zero output size asks for the
// size needed; a too small buffer fails with ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multiByte, int multiByteCount, LPWSTR wide, int wideCount)
{
    if (!SupportedCodePage(codePage) || !multiByte || multiByteCount == 0 || wideCount < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = multiByteCount < 0 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteCount);
    std::wstring decoded;
    const auto* p = reinterpret_cast<const unsigned char*>(multiByte);
    const auto* end = p + length;
    while (p < end) {
        char32_t c = 0;
        if (!DecodeUtf8(p, end, c)) {
            c = 0xFFFD; // replacement character, as the system does without MB_ERR_INVALID_CHARS
            ++p;
        }
        decoded += static_cast<wchar_t>(c);
    }
    if (wideCount == 0)
        return static_cast<int>(decoded.size());
    if (decoded.size() > static_cast<size_t>(wideCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, decoded.data(), decoded.size() * sizeof(wchar_t));
    return static_cast<int>(decoded.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideCount, LPSTR multiByte, int multiByteCount,
                        LPCSTR, LPBOOL usedDefaultChar)
{
    if (!SupportedCodePage(codePage) || !wide || wideCount == 0 || multiByteCount < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (usedDefaultChar)
        *usedDefaultChar = FALSE;
    const size_t length = wideCount < 0 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideCount);
    std::string encoded;
    for (size_t i = 0; i < length; ++i) {
        char32_t c = static_cast<char32_t>(wide[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        EncodeUtf8(c, encoded);
    }
    if (multiByteCount == 0)
        return static_cast<int>(encoded.size());
    if (encoded.size() > static_cast<size_t>(multiByteCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, encoded.data(), encoded.size());
    return static_cast<int>(encoded.size());
}
