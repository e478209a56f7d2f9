#include "machine/ShellLinkFile.h"

#include "machine/Utf8.h"

#include <cctype>

namespace WinShim {

namespace {

// 00021401-0000-0000-C000-000000000046 in its stored byte order.
const unsigned char linkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

enum LinkFlags : uint32_t
{
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
};

const uint32_t headerSize = 0x4C;
const uint32_t linkInfoHeaderSize = 0x24; // with the Unicode path offsets
const uint32_t volumeIdAndLocalBasePath = 0x1;
const uint32_t driveFixed = 3;

void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void Put64(std::string& out, uint64_t value)
{
    Put32(out, static_cast<uint32_t>(value));
    Put32(out, static_cast<uint32_t>(value >> 32));
}

void Set32(std::string& out, size_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        out[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

std::u16string Utf16(std::string_view utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t length = DecodeUtf8(utf8, i, c);
        if (length == 0) {
            c = 0xFFFD;
            ++i;
        } else {
            i += length;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

void PutUtf16(std::string& out, const std::u16string& text)
{
    for (char16_t unit : text)
        Put16(out, unit);
}

bool IsDrivePath(const std::string& path)
{
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
}

std::string LinkInfo(const ShellLinkFile& link)
{
    std::string info(linkInfoHeaderSize, '\0');
    Set32(info, 4, linkInfoHeaderSize);
    Set32(info, 8, volumeIdAndLocalBasePath);
    Set32(info, 12, static_cast<uint32_t>(info.size()));
    // VolumeID: size, drive type, serial number, then the (empty) label right after it.
    Put32(info, 17);
    Put32(info, driveFixed);
    Put32(info, link.driveSerial);
    Put32(info, 0x10);
    info += '\0';
    Set32(info, 16, static_cast<uint32_t>(info.size()));
    // The ANSI code page of the machine is UTF-8.
    info += link.target;
    info += '\0';
    Set32(info, 24, static_cast<uint32_t>(info.size()));
    info += '\0';
    Set32(info, 28, static_cast<uint32_t>(info.size()));
    PutUtf16(info, Utf16(link.target));
    Put16(info, 0);
    Set32(info, 32, static_cast<uint32_t>(info.size()));
    Put16(info, 0);
    Set32(info, 0, static_cast<uint32_t>(info.size()));
    return info;
}

class Reader
{
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool Has(size_t at, size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
    uint32_t Get16(size_t at) const
    {
        return static_cast<unsigned char>(bytes_[at]) | static_cast<unsigned char>(bytes_[at + 1]) << 8;
    }
    uint32_t Get32(size_t at) const { return Get16(at) | Get16(at + 2) << 16; }
    uint64_t Get64(size_t at) const { return Get32(at) | static_cast<uint64_t>(Get32(at + 4)) << 32; }

    // A NUL-terminated string of 8-bit (unit 1) or UTF-16 (unit 2) characters inside [at, end).
    bool Terminated(size_t at, size_t end, size_t unit, std::string& out) const
    {
        std::u16string wide;
        for (size_t i = at; i + unit <= end; i += unit) {
            const uint32_t c = unit == 1 ? static_cast<unsigned char>(bytes_[i]) : Get16(i);
            if (c == 0) {
                out = unit == 1 ? std::string(bytes_.substr(at, i - at)) : Utf8(wide);
                return true;
            }
            wide += static_cast<char16_t>(c);
        }
        return false;
    }

    static std::string Utf8(const std::u16string& text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            char32_t c = text[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            else if (c >= 0xD800 && c < 0xE000)
                c = 0xFFFD;
            AppendUtf8(out, c);
        }
        return out;
    }

    std::string_view Bytes(size_t at, size_t count) const { return bytes_.substr(at, count); }

private:
    std::string_view bytes_;
};

bool ReadLinkInfo(const Reader& in, size_t at, ShellLinkFile& link, size_t& size, std::string& error)
{
    if (!in.Has(at, 0x1C) || in.Get32(at) < 0x1C || !in.Has(at, in.Get32(at))) {
        error = "LinkInfo runs past the end";
        return false;
    }
    size = in.Get32(at);
    const size_t end = at + size;
    const uint32_t header = in.Get32(at + 4);
    if (!(in.Get32(at + 8) & volumeIdAndLocalBasePath))
        return true; // a network target: no local path
    std::string base;
    std::string suffix;
    bool read = false;
    if (header >= linkInfoHeaderSize && in.Has(at, linkInfoHeaderSize) && in.Get32(at + 28) != 0)
        read = in.Terminated(at + in.Get32(at + 28), end, 2, base) &&
               in.Terminated(at + in.Get32(at + 32), end, 2, suffix);
    if (!read && !(in.Terminated(at + in.Get32(at + 16), end, 1, base) &&
                   in.Terminated(at + in.Get32(at + 24), end, 1, suffix))) {
        error = "LinkInfo holds no readable local path";
        return false;
    }
    link.target = base + suffix;
    const size_t volume = at + in.Get32(at + 12);
    if (in.Has(volume, 12) && volume + 12 <= end)
        link.driveSerial = in.Get32(volume + 8);
    return true;
}

} // namespace

std::string EncodeShellLink(const ShellLinkFile& link)
{
    const std::string* strings[] = {&link.description, &link.relativePath, &link.workingDirectory, &link.arguments,
                                    &link.iconLocation};
    const uint32_t stringFlags[] = {HasName, HasRelativePath, HasWorkingDir, HasArguments, HasIconLocation};
    uint32_t flags = IsUnicode;
    if (IsDrivePath(link.target))
        flags |= HasLinkInfo;
    for (size_t k = 0; k < 5; ++k) {
        if (!strings[k]->empty())
            flags |= stringFlags[k];
    }

    std::string out;
    Put32(out, headerSize);
    out.append(reinterpret_cast<const char*>(linkClsid), sizeof linkClsid);
    Put32(out, flags);
    Put32(out, link.fileAttributes);
    Put64(out, link.creationTime);
    Put64(out, link.accessTime);
    Put64(out, link.writeTime);
    Put32(out, link.fileSize);
    Put32(out, static_cast<uint32_t>(link.iconIndex));
    Put32(out, link.showCommand);
    Put16(out, link.hotkey);
    out.append(10, '\0'); // Reserved1..3

    if (flags & HasLinkInfo)
        out += LinkInfo(link);
    for (const std::string* text : strings) {
        if (text->empty())
            continue;
        std::u16string wide = Utf16(*text);
        if (wide.size() > 0xFFFF)
            wide.resize(0xFFFF); // the count is 16 bits wide
        Put16(out, static_cast<uint32_t>(wide.size()));
        PutUtf16(out, wide);
    }
    Put32(out, 0); // TerminalBlock
    return out;
}

bool DecodeShellLink(std::string_view bytes, ShellLinkFile& link, std::string& error)
{
    const Reader in(bytes);
    if (!in.Has(0, headerSize) || in.Get32(0) != headerSize ||
        in.Bytes(4, 16) != std::string_view(reinterpret_cast<const char*>(linkClsid), sizeof linkClsid)) {
        error = "no shell link header";
        return false;
    }
    ShellLinkFile read;
    const uint32_t flags = in.Get32(20);
    read.fileAttributes = in.Get32(24);
    read.creationTime = in.Get64(28);
    read.accessTime = in.Get64(36);
    read.writeTime = in.Get64(44);
    read.fileSize = in.Get32(52);
    read.iconIndex = static_cast<int32_t>(in.Get32(56));
    read.showCommand = in.Get32(60);
    read.hotkey = static_cast<uint16_t>(in.Get16(64));
    size_t at = headerSize;
    if (flags & HasLinkTargetIDList) {
        if (!in.Has(at, 2) || !in.Has(at + 2, in.Get16(at))) {
            error = "LinkTargetIDList runs past the end";
            return false;
        }
        at += 2 + in.Get16(at);
    }
    if (flags & HasLinkInfo) {
        size_t size = 0;
        if (!ReadLinkInfo(in, at, read, size, error))
            return false;
        at += size;
    }
    std::string* strings[] = {&read.description, &read.relativePath, &read.workingDirectory, &read.arguments,
                              &read.iconLocation};
    const uint32_t stringFlags[] = {HasName, HasRelativePath, HasWorkingDir, HasArguments, HasIconLocation};
    const size_t unit = (flags & IsUnicode) ? 2 : 1;
    for (size_t k = 0; k < 5; ++k) {
        if (!(flags & stringFlags[k]))
            continue;
        if (!in.Has(at, 2) || !in.Has(at + 2, in.Get16(at) * unit)) {
            error = "StringData runs past the end";
            return false;
        }
        const size_t count = in.Get16(at);
        at += 2;
        if (unit == 1) {
            *strings[k] = std::string(in.Bytes(at, count));
        } else {
            std::u16string wide;
            for (size_t i = 0; i < count; ++i)
                wide += static_cast<char16_t>(in.Get16(at + 2 * i));
            *strings[k] = Reader::Utf8(wide);
        }
        at += count * unit;
    }
    link = read;
    return true;
}

} // namespace WinShim
