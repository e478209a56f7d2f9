#pragma once
// Platform-internal: includes the Windows declarations, so only platform sources include it.

#include <windows.h>

#include <string>
#include <system_error>
#include <vector>

namespace Veridock::Platform {

// Holds at most one open registry key and closes it when destroyed. Every operation answers
// the Windows status in the system category.
class RegKey
{
public:
    RegKey() = default;
    ~RegKey();
    RegKey(RegKey&& other) noexcept;
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // On success the new key replaces the one held; on failure the old one stays.
    std::error_code Create(HKEY root, const std::string& path);
    std::error_code Open(HKEY root, const std::string& path, REGSAM access);
    void Close();
    bool IsOpen() const { return key_ != nullptr; }
    HKEY Handle() const { return key_; }

    // Appends the sub-key names in index order; an index whose read fails is left out.
    std::error_code EnumSubKeyNames(std::vector<std::string>& names);
    std::error_code GetValue(const std::string& name, DWORD restriction, std::vector<BYTE>& bytes, DWORD& type);
    // Stored types other than REG_SZ leave the output unchanged and still succeed.
    std::error_code GetStringValue(const std::string& name, std::string& value);
    std::error_code GetMultiString(const std::string& name, std::vector<std::string>& values);
    std::error_code SetValue(const std::string& name, DWORD type, const std::vector<BYTE>& bytes);
    std::error_code SetMultiString(const std::string& name, const std::vector<std::string>& values);

private:
    std::error_code Replace(LSTATUS status, HKEY opened);

    HKEY key_ = nullptr;
};

} // namespace Veridock::Platform
