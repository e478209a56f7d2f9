#include "Format.h"

#include <cctype>
#include <cstdlib>

namespace WinShim::Msi {

namespace {

bool Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

bool ParseCommandLine(const std::string& line, std::map<std::string, std::string>& properties)
{
    size_t i = 0;
    while (true) {
        while (i < line.size() && Blank(line[i]))
            ++i;
        if (i >= line.size())
            return true;
        const size_t nameStart = i;
        while (i < line.size() && line[i] != '=' && !Blank(line[i]))
            ++i;
        if (i >= line.size() || line[i] != '=' || i == nameStart)
            return false;
        const std::string name = line.substr(nameStart, i - nameStart);
        ++i;
        std::string value;
        bool quoted = false;
        while (i < line.size() && (quoted || !Blank(line[i]))) {
            if (line[i] == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    value += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            value += line[i++];
        }
        if (quoted)
            return false;
        properties[name] = value;
    }
}

std::string Format(const std::string& text, const Resolver& resolve)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '[') {
            out += text[i++];
            continue;
        }
        const size_t close = text.find(']', i + 1);
        if (close == std::string::npos) {
            out += text.substr(i);
            break;
        }
        const std::string inner = text.substr(i + 1, close - i - 1);
        i = close + 1;
        if (inner.empty()) {
            out += "[]";
        } else if (inner == "~") {
            out += '\0';
        } else if (inner[0] == '\\' && inner.size() == 2) {
            out += inner[1];
        } else if (inner[0] == '#' || inner[0] == '!') {
            out += resolve.file ? resolve.file(inner.substr(1)) : std::string();
        } else if (inner[0] == '$') {
            out += resolve.component ? resolve.component(inner.substr(1)) : std::string();
        } else if (inner[0] == '%') {
            const char* value = std::getenv(inner.substr(1).c_str());
            out += value ? value : "";
        } else {
            out += resolve.property ? resolve.property(inner) : std::string();
        }
    }
    return out;
}

RegistryData RegistryValueOf(const std::optional<std::string>& value, const Resolver& resolve)
{
    RegistryData result;
    if (!value) {
        result.data = std::string(1, '\0');
        return result;
    }
    const std::string& raw = *value;
    if (raw.size() >= 2 && raw[0] == '#' && (raw[1] == 'x' || raw[1] == 'X')) {
        std::string hex = Format(raw.substr(2), resolve);
        if (hex.size() % 2)
            hex = "0" + hex;
        result.type = REG_BINARY;
        for (size_t k = 0; k < hex.size(); k += 2)
            result.data += static_cast<char>(std::strtol(hex.substr(k, 2).c_str(), nullptr, 16));
        return result;
    }
    if (raw.size() >= 2 && raw[0] == '#' && raw[1] == '%') {
        result.type = REG_EXPAND_SZ;
        result.data = Format(raw.substr(2), resolve) + '\0';
        return result;
    }
    if (raw.size() >= 2 && raw[0] == '#' && raw[1] == '#') {
        result.data = "#" + Format(raw.substr(2), resolve) + '\0';
        return result;
    }
    if (!raw.empty() && raw[0] == '#') {
        const std::string number = Format(raw.substr(1), resolve);
        char* end = nullptr;
        const long long parsed = std::strtoll(number.c_str(), &end, 10);
        if (!number.empty() && end && *end == '\0') {
            const auto dword = static_cast<uint32_t>(parsed);
            result.type = REG_DWORD;
            for (int shift = 0; shift < 32; shift += 8)
                result.data += static_cast<char>((dword >> shift) & 0xFF);
            return result;
        }
    }
    const std::string marker = "[~]";
    if (raw.find(marker) != std::string::npos) {
        result.type = REG_MULTI_SZ;
        const bool leading = raw.compare(0, marker.size(), marker) == 0;
        const bool trailing =
            raw.size() >= marker.size() && raw.compare(raw.size() - marker.size(), marker.size(), marker) == 0;
        if (leading != trailing)
            result.merge = leading ? RegistryData::Merge::Append : RegistryData::Merge::Prepend;
        size_t start = 0;
        while (start <= raw.size()) {
            size_t end = raw.find(marker, start);
            if (end == std::string::npos)
                end = raw.size();
            const std::string piece = Format(raw.substr(start, end - start), resolve);
            if (!piece.empty())
                result.strings.push_back(piece);
            start = end + marker.size();
        }
        for (const std::string& piece : result.strings)
            result.data += piece + '\0';
        result.data += '\0';
        return result;
    }
    result.data = Format(raw, resolve) + '\0';
    return result;
}

namespace {

// A small recursive-descent reader of the condition grammar.
class ConditionReader
{
public:
    ConditionReader(const std::string& text, const std::function<std::string(const std::string&)>& property)
        : text_(text), property_(property)
    {
    }

    bool Evaluate(bool& ok)
    {
        const bool value = Or();
        Skip();
        ok = ok_ && pos_ == text_.size();
        return value;
    }

private:
    struct Operand
    {
        std::string text;
        bool isInteger = false;
        long long number = 0;
    };

    void Skip()
    {
        while (pos_ < text_.size() && Blank(text_[pos_]))
            ++pos_;
    }

    bool Keyword(const char* word)
    {
        Skip();
        const std::string w(word);
        if (text_.size() - pos_ < w.size())
            return false;
        for (size_t k = 0; k < w.size(); ++k) {
            if (std::toupper(static_cast<unsigned char>(text_[pos_ + k])) != w[k])
                return false;
        }
        const size_t after = pos_ + w.size();
        if (after < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[after])) || text_[after] == '_'))
            return false;
        pos_ = after;
        return true;
    }

    bool Or()
    {
        bool value = And();
        while (Keyword("OR"))
            value = And() || value;
        return value;
    }

    bool And()
    {
        bool value = Not();
        while (Keyword("AND"))
            value = Not() && value;
        return value;
    }

    bool Not()
    {
        if (Keyword("NOT"))
            return !Not();
        return Comparison();
    }

    bool Comparison()
    {
        Skip();
        if (pos_ < text_.size() && text_[pos_] == '(') {
            ++pos_;
            const bool value = Or();
            Skip();
            if (pos_ < text_.size() && text_[pos_] == ')')
                ++pos_;
            else
                ok_ = false;
            return value;
        }
        const Operand left = Read();
        Skip();
        static const char* const operators[] = {"<>", "<=", ">=", "=", "<", ">"};
        for (const char* op : operators) {
            const std::string o(op);
            if (text_.compare(pos_, o.size(), o) != 0)
                continue;
            pos_ += o.size();
            const Operand right = Read();
            int order = 0;
            if (left.isInteger && right.isInteger)
                order = left.number < right.number ? -1 : left.number > right.number ? 1 : 0;
            else
                order = left.text.compare(right.text) < 0 ? -1 : left.text == right.text ? 0 : 1;
            if (o == "<>")
                return order != 0;
            if (o == "<=")
                return order <= 0;
            if (o == ">=")
                return order >= 0;
            if (o == "=")
                return order == 0;
            return o == "<" ? order < 0 : order > 0;
        }
        return left.isInteger ? left.number != 0 : !left.text.empty();
    }

    Operand Read()
    {
        Skip();
        Operand operand;
        if (pos_ >= text_.size()) {
            ok_ = false;
            return operand;
        }
        if (text_[pos_] == '"') {
            const size_t close = text_.find('"', pos_ + 1);
            if (close == std::string::npos) {
                ok_ = false;
                pos_ = text_.size();
                return operand;
            }
            operand.text = text_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            return operand;
        }
        const size_t start = pos_;
        if (text_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            operand.text = text_.substr(start, pos_ - start);
            operand.isInteger = true;
            operand.number = std::strtoll(operand.text.c_str(), nullptr, 10);
            return operand;
        }
        // Property names, with the %, $, ?, &, ! prefixes read as plain names.
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                       std::string("_.%$?&!").find(text_[pos_]) != std::string::npos))
            ++pos_;
        if (pos_ == start) {
            ok_ = false;
            ++pos_;
            return operand;
        }
        operand.text = property_(text_.substr(start, pos_ - start));
        char* end = nullptr;
        const long long number = std::strtoll(operand.text.c_str(), &end, 10);
        if (!operand.text.empty() && end && *end == '\0') {
            operand.isInteger = true;
            operand.number = number;
        }
        return operand;
    }

    const std::string& text_;
    const std::function<std::string(const std::string&)>& property_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace

bool Condition(const std::string& text, const std::function<std::string(const std::string&)>& property)
{
    size_t first = 0;
    while (first < text.size() && Blank(text[first]))
        ++first;
    if (first == text.size())
        return true;
    bool ok = true;
    ConditionReader reader(text, property);
    const bool value = reader.Evaluate(ok);
    // A condition the installer cannot read counts as false, as MSICONDITION_ERROR does.
    return ok && value;
}

} // namespace WinShim::Msi
