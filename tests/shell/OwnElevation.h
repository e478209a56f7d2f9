#pragma once

#include <windows.h>

namespace Veridock::Test {

// TokenElevation of this process's own token: "elevated", "limited", or "unknown" when it cannot
// be read. The case programs and the cases that start them compare these words.
inline const char* OwnElevation()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "unknown";
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    if (!read)
        return "unknown";
    return elevation.TokenIsElevated ? "elevated" : "limited";
}

} // namespace Veridock::Test
