#pragma once
// The text forms of Windows Installer: command-line properties, formatted text ([Property],
// [#file], [$component], [~], [\x]), registry values of the Registry table, and conditions.

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace WinShim::Msi {

// NAME=value pairs separated by blanks; a value may be quoted, with "" standing for a quote.
// False for anything else (an option such as /quiet is not a property).
bool ParseCommandLine(const std::string& line, std::map<std::string, std::string>& properties);

struct Resolver
{
    std::function<std::string(const std::string&)> property;  // [NAME]
    std::function<std::string(const std::string&)> file;      // [#key], [!key]
    std::function<std::string(const std::string&)> component; // [$key]
};

std::string Format(const std::string& text, const Resolver& resolve);

struct RegistryData
{
    enum class Merge
    {
        Replace,
        Append,
        Prepend,
    };
    DWORD type = REG_SZ;
    std::string data;                 // as stored: strings with their NULs
    std::vector<std::string> strings; // a multi-string's entries
    Merge merge = Merge::Replace;
};

// The value a Registry table row writes: "#123" a DWORD, "#x0A1B" binary, "#%text" an expandable
// string, "##text" a string starting with '#', text with [~] a multi-string (a leading [~] appends
// to what is stored, a trailing one prepends, both or neither replace), anything else a string.
RegistryData RegistryValueOf(const std::optional<std::string>& value, const Resolver& resolve);

// Conditions of sequences and components: NOT, AND, OR, parentheses, comparisons (= <> < > <= >=)
// of properties, quoted strings and integers; a lone property is true when it is not empty.
bool Condition(const std::string& text, const std::function<std::string(const std::string&)>& property);

} // namespace WinShim::Msi
