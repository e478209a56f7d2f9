#include <windows.h>

#include "AnsiCodePage.h"

#include <cstring>
#include <string>

namespace {

// CP_ACP is the machine's code page; others by number when the shim knows them. 0 for unknown.
UINT Resolve(UINT codePage)
{
    const UINT resolved = codePage == CP_ACP ? WinShim::MachineAnsiCodePage() : codePage;
    return WinShim::KnownCodePage(resolved) ? resolved : 0;
}

} // namespace

UINT GetACP()
{
    return WinShim::MachineAnsiCodePage();
}

// As documented: a count of -1 includes the terminating NUL; a zero output size asks for the
// size needed; a too small buffer fails with ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multiByte, int multiByteCount, LPWSTR wide, int wideCount)
{
    const UINT resolved = Resolve(codePage);
    if (resolved == 0 || !multiByte || multiByteCount == 0 || wideCount < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = multiByteCount < 0 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteCount);
    // Invalid UTF-8 becomes the replacement character, as the system does without MB_ERR_INVALID_CHARS.
    const std::u32string decoded = WinShim::DecodeAnsi(resolved, std::string_view(multiByte, length));
    if (wideCount == 0)
        return static_cast<int>(decoded.size());
    if (decoded.size() > static_cast<size_t>(wideCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < decoded.size(); ++i)
        wide[i] = static_cast<wchar_t>(decoded[i]);
    return static_cast<int>(decoded.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideCount, LPSTR multiByte, int multiByteCount, LPCSTR,
                        LPBOOL usedDefaultChar)
{
    const UINT resolved = Resolve(codePage);
    if (resolved == 0 || !wide || wideCount == 0 || multiByteCount < 0 || (resolved == CP_UTF8 && usedDefaultChar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = wideCount < 0 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideCount);
    std::u32string text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<char32_t>(wide[i]);
    bool usedDefault = false;
    const std::string encoded = WinShim::EncodeAnsi(resolved, text, usedDefault);
    if (usedDefaultChar)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    if (multiByteCount == 0)
        return static_cast<int>(encoded.size());
    if (encoded.size() > static_cast<size_t>(multiByteCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, encoded.data(), encoded.size());
    return static_cast<int>(encoded.size());
}
