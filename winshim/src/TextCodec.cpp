#include <windows.h>

#include "machine/Utf8.h"

#include <cstring>
#include <string>

namespace {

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
    const std::string_view text(multiByte, length);
    for (size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const size_t sequence = WinShim::DecodeUtf8(text, i, c);
        if (sequence == 0)
            c = 0xFFFD; // replacement character, as the system does without MB_ERR_INVALID_CHARS
        i += sequence == 0 ? 1 : sequence;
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
        WinShim::AppendUtf8(encoded, c);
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
