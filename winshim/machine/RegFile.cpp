#include "RegFile.h"

#include "Utf8.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <vector>

namespace WinShim {

namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// UTF-16LE bytes to UTF-8; an odd trailing byte is dropped.
std::string FromUtf16(const std::string& bytes)
{
    std::string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low =
                static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string ToUtf16(const std::string& utf8)
{
    std::string out;
    auto unit = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 1;
        if (i + length > utf8.size())
            length = 1;
        char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
        i += length;
    }
    return out;
}

bool IsTextType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A quoted string starting at text[at]; at ends after the closing quote.
bool ReadQuoted(const std::string& text, size_t& at, std::string& out)
{
    if (at >= text.size() || text[at] != '"')
        return false;
    out.clear();
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) {
            out += text[++at];
        } else if (text[at] == '"') {
            ++at;
            return true;
        } else {
            out += text[at];
        }
    }
    return false;
}

bool ParseHexBytes(const std::string& text, std::string& bytes)
{
    bytes.clear();
    std::string digits;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (c == ',') {
            if (digits.empty()) {
                if (i == text.size())
                    break;
                return false;
            }
            if (digits.size() > 2)
                return false;
            bytes += static_cast<char>(std::stoul(digits, nullptr, 16));
            digits.clear();
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else {
            return false;
        }
    }
    return true;
}

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string HexList(const std::string& bytes)
{
    std::string out;
    char pair[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i)
            out += ',';
        out += pair;
    }
    return out;
}

// A key path as an error message shows it: a hostile file can hold one of megabytes.
std::string Shortened(const std::string& full)
{
    constexpr size_t shown = 200;
    return full.size() <= shown ? full : full.substr(0, shown) + "...";
}

class Importer
{
public:
    Importer(RegistryStore& registry, bool unicode) : registry_(registry), unicode_(unicode) {}

    LONG Line(const std::string& line, std::string& error)
    {
        if (line.empty() || line[0] == ';')
            return ERROR_SUCCESS;
        if (line[0] == '[')
            return Section(line, error);
        return Value(line, error);
    }

private:
    LONG Section(const std::string& line, std::string& error)
    {
        const size_t close = line.rfind(']');
        if (close == std::string::npos) {
            error = "a key line needs a closing bracket";
            return ERROR_INVALID_DATA;
        }
        const bool remove = line.size() > 1 && line[1] == '-';
        const std::string full = line.substr(remove ? 2 : 1, close - (remove ? 2 : 1));
        KeyId root = 0;
        std::string path;
        std::string rootName;
        if (!SplitRootedPath(full, root, path, rootName)) {
            error = "unknown root key in \"" + Shortened(full) + "\"";
            return ERROR_INVALID_DATA;
        }
        key_ = 0;
        if (remove) {
            // Removing what is not there is no error, as in the registry editor.
            const LONG status = path.empty() ? ERROR_ACCESS_DENIED : registry_.DeleteTree(root, path);
            if (status == ERROR_FILE_NOT_FOUND)
                return ERROR_SUCCESS;
            if (status != ERROR_SUCCESS)
                error = "cannot delete \"" + Shortened(full) + "\"";
            return status;
        }
        const LONG status = registry_.Create(root, path, key_);
        if (status == ERROR_INVALID_PARAMETER)
            error = "cannot create \"" + Shortened(full) +
                    "\": a key name is longer than 255 characters or the key lies deeper than " +
                    std::to_string(MaxKeyLevels) + " levels";
        else if (status != ERROR_SUCCESS)
            error = "cannot create \"" + Shortened(full) + "\"";
        return status;
    }

    LONG Value(const std::string& line, std::string& error)
    {
        if (key_ == 0) {
            error = "a value outside of a key";
            return ERROR_INVALID_DATA;
        }
        size_t at = 0;
        std::string name;
        if (line[0] == '@') {
            at = 1;
        } else if (!ReadQuoted(line, at, name)) {
            error = "a value name must be quoted or @";
            return ERROR_INVALID_DATA;
        }
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at >= line.size() || line[at] != '=') {
            error = "a value needs =";
            return ERROR_INVALID_DATA;
        }
        ++at;
        while (at < line.size() && line[at] == ' ')
            ++at;
        const std::string data = line.substr(at);
        if (data == "-") {
            const LONG status = registry_.DeleteValue(key_, name);
            return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
        }
        DWORD type = REG_SZ;
        std::string bytes;
        if (!Decode(data, type, bytes)) {
            error = "cannot read the data of \"" + Shortened(name) + "\"";
            return ERROR_INVALID_DATA;
        }
        return registry_.Set(key_, name, type, bytes);
    }

    bool Decode(const std::string& data, DWORD& type, std::string& bytes)
    {
        if (!data.empty() && data[0] == '"') {
            size_t at = 0;
            std::string text;
            if (!ReadQuoted(data, at, text) || data.find_first_not_of(" \t", at) != std::string::npos)
                return false;
            type = REG_SZ;
            bytes = text + '\0';
            return true;
        }
        const std::string lower = data.substr(0, data.find(':') == std::string::npos ? 0 : data.find(':') + 1);
        if (Upper(lower) == "DWORD:") {
            const std::string digits = data.substr(6);
            if (digits.empty() || digits.size() > 8 ||
                digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return false;
            const uint32_t value = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
            type = REG_DWORD;
            bytes.assign(reinterpret_cast<const char*>(&value), sizeof value);
            return true;
        }
        if (Upper(lower) == "HEX:") {
            type = REG_BINARY;
            return ParseHexBytes(data.substr(4), bytes);
        }
        if (Upper(data.substr(0, 4)) == "HEX(") {
            const size_t close = data.find("):");
            if (close == std::string::npos || close == 4)
                return false;
            const std::string number = data.substr(4, close - 4);
            // The type is a DWORD: more than eight digits cannot be one.
            if (number.size() > 8 || number.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return false;
            type = static_cast<DWORD>(std::stoul(number, nullptr, 16));
            if (!ParseHexBytes(data.substr(close + 2), bytes))
                return false;
            // Version 5.00 files carry text values in UTF-16; the registry keeps them in the ANSI code page.
            if (unicode_ && IsTextType(type))
                bytes = FromUtf16(bytes);
            return true;
        }
        return false;
    }

    RegistryStore& registry_;
    bool unicode_;
    KeyId key_ = 0;
};

LONG ExportKeyAndValues(RegistryStore& registry, KeyId key, const std::string& full, std::string& text)
{
    text += "\r\n[" + full + "]\r\n";
    std::vector<RegistryValue> values;
    if (LONG status = registry.Values(key, values); status != ERROR_SUCCESS)
        return status;
    for (const RegistryValue& value : values) {
        text += value.name.empty() ? "@" : Quote(value.name);
        text += '=';
        const size_t firstNul = value.data.find('\0');
        if (value.type == REG_SZ && firstNul == value.data.size() - 1 && !value.data.empty()) {
            text += Quote(value.data.substr(0, firstNul));
        } else if (value.type == REG_DWORD && value.data.size() == 4) {
            uint32_t number = 0;
            std::memcpy(&number, value.data.data(), 4);
            char digits[16];
            std::snprintf(digits, sizeof digits, "dword:%08x", number);
            text += digits;
        } else if (value.type == REG_BINARY) {
            text += "hex:" + HexList(value.data);
        } else {
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
            text += prefix + HexList(IsTextType(value.type) ? ToUtf16(value.data) : value.data);
        }
        text += "\r\n";
    }
    return ERROR_SUCCESS;
}

} // namespace

bool SplitRootedPath(const std::string& full, KeyId& root, std::string& path, std::string& rootName)
{
    const size_t slash = full.find('\\');
    const std::string head = Upper(full.substr(0, slash));
    path = slash == std::string::npos ? std::string() : full.substr(slash + 1);
    if (head == "HKEY_LOCAL_MACHINE" || head == "HKLM") {
        root = LocalMachineKey;
        rootName = "HKEY_LOCAL_MACHINE";
        return true;
    }
    if (head == "HKEY_CURRENT_USER" || head == "HKCU") {
        root = CurrentUserKey;
        rootName = "HKEY_CURRENT_USER";
        return true;
    }
    return false;
}

bool ImportRegText(RegistryStore& registry, const std::string& input, std::string& error)
{
    std::string text = input;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::istringstream stream(text);
    std::string raw;
    std::vector<std::pair<size_t, std::string>> lines;
    size_t number = 0;
    bool continued = false;
    while (std::getline(stream, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::string line = raw;
        if (continued) {
            line.erase(0, line.find_first_not_of(" \t") == std::string::npos ? line.size()
                                                                             : line.find_first_not_of(" \t"));
            lines.back().second += line;
        } else {
            lines.emplace_back(number, line);
        }
        // Long hex lists go on over several lines, each but the last ending in a backslash.
        std::string& joined = lines.back().second;
        continued =
            !joined.empty() && joined.back() == '\\' && joined[0] != '[' && joined.find("=hex") != std::string::npos;
        if (continued)
            joined.pop_back();
    }
    size_t first = 0;
    while (first < lines.size() && lines[first].second.find_first_not_of(" \t") == std::string::npos)
        ++first;
    if (first == lines.size() ||
        (lines[first].second != "Windows Registry Editor Version 5.00" && lines[first].second != "REGEDIT4")) {
        error = "line 1: not a registry file (no \"Windows Registry Editor Version 5.00\" header)";
        return false;
    }
    Importer importer(registry, lines[first].second != "REGEDIT4");
    size_t failedLine = 0;
    std::string reason;
    const LONG status = registry.Transaction([&]() -> LONG {
        for (size_t i = first + 1; i < lines.size(); ++i) {
            LONG result = ERROR_SUCCESS;
            try {
                result = importer.Line(lines[i].second, reason);
            } catch (const std::exception& e) {
                // Whatever a line does wrong, the file is refused with the line named, never a crash.
                reason = e.what();
                result = ERROR_INVALID_DATA;
            }
            if (result != ERROR_SUCCESS) {
                failedLine = lines[i].first;
                return result;
            }
        }
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) {
        error = failedLine ? "line " + std::to_string(failedLine) + ": " + reason
                           : "the registry did not take the changes (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

bool ImportRegFile(RegistryStore& registry, const std::filesystem::path& file, std::string& error)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        error = "cannot read " + file.string();
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        bytes = FromUtf16(bytes.substr(2));
    if (!ImportRegText(registry, bytes, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    return true;
}

bool ExportRegText(RegistryStore& registry, const std::string& full, std::string& text, std::string& error)
{
    KeyId root = 0;
    std::string path;
    std::string rootName;
    if (!SplitRootedPath(full, root, path, rootName)) {
        error = "unknown root key in \"" + full + "\"";
        return false;
    }
    KeyId key = 0;
    if (registry.Open(root, path, key) != ERROR_SUCCESS) {
        error = "no key \"" + full + "\"";
        return false;
    }
    // The stored case of every name, so the export reads as the key was created.
    std::string canonical = rootName;
    std::vector<std::string> parts;
    SplitKeyPath(path, parts);
    KeyId walk = root;
    for (const std::string& part : parts) {
        std::string name;
        registry.Open(walk, part, walk);
        registry.NameOf(walk, name);
        canonical += "\\" + name;
    }
    text = "Windows Registry Editor Version 5.00\r\n";
    const LONG status = WalkKeyTree(registry, key, canonical, [&](KeyId each, const std::string& eachPath) {
        return ExportKeyAndValues(registry, each, eachPath, text);
    });
    if (status != ERROR_SUCCESS) {
        error = "cannot read \"" + full + "\" (status " + std::to_string(status) + ")";
        return false;
    }
    text += "\r\n";
    return true;
}

std::string ToUtf16File(const std::string& utf8)
{
    return "\xFF\xFE" + ToUtf16(utf8);
}

} // namespace WinShim
