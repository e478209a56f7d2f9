#include "NameFold.h"

#include "Utf8.h"

namespace WinShim {

namespace {

char32_t Upper(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 32;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 32;
    if (c >= 0x430 && c <= 0x44F)
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    return c;
}

} // namespace

std::string FoldName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t c = 0;
        const size_t length = DecodeUtf8(name, i, c);
        if (length == 0) {
            out += name[i++];
            continue;
        }
        AppendUtf8(out, Upper(c));
        i += length;
    }
    return out;
}

size_t Utf16Length(std::string_view text)
{
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const size_t length = DecodeUtf8(text, i, c);
        units += (length != 0 && c >= 0x10000) ? 2 : 1;
        i += length == 0 ? 1 : length;
    }
    return units;
}

} // namespace WinShim
