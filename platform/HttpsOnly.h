#pragma once

#include <string>

namespace Veridock::Platform {

// Whether url is an https address with a host: the only kind either downloader fetches or follows a
// redirect to. The scheme is compared without regard to case, as URL schemes are.
template <typename Char>
bool IsHttpsUrl(const std::basic_string<Char>& url)
{
    const char scheme[] = "https://";
    const size_t length = sizeof scheme - 1;
    if (url.size() <= length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const Char c = url[i];
        const Char lower = c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
        if (lower != static_cast<Char>(scheme[i]))
            return false;
    }
    const Char first = url[length];
    return first != '/' && first != '\\' && first != '?' && first != '#';
}

// The record's reason for an address refused before any transfer starts.
inline std::string NotHttpsReason(const std::string& url)
{
    return "refused: \"" + url + "\" is not an https address";
}

} // namespace Veridock::Platform
