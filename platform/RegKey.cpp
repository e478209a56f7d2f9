#include "platform/RegKey.h"

#include "platform/SystemError.h"

#include <utility>

namespace Veridock::Platform {

namespace {

// The largest value the readers take; a bigger one fails with ERROR_MORE_DATA.
constexpr DWORD valueBufferSize = 16383;
constexpr DWORD nameBufferSize = 255;
constexpr DWORD classBufferSize = 260;

} // namespace

RegKey::~RegKey()
{
    Close();
}

RegKey::RegKey(RegKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept
{
    if (this != &other) {
        Close();
        key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
}

void RegKey::Close()
{
    if (key_)
        RegCloseKey(key_);
    key_ = nullptr;
}

std::error_code RegKey::Replace(LSTATUS status, HKEY opened)
{
    if (status == ERROR_SUCCESS) {
        Close();
        key_ = opened;
    }
    return SystemError(status);
}

std::error_code RegKey::Create(HKEY root, const std::string& path)
{
    HKEY opened = nullptr;
    const LSTATUS status = RegCreateKeyA(root, path.c_str(), &opened);
    return Replace(status, opened);
}

std::error_code RegKey::Open(HKEY root, const std::string& path, REGSAM access)
{
    HKEY opened = nullptr;
    const LSTATUS status = RegOpenKeyExA(root, path.c_str(), 0, access, &opened);
    return Replace(status, opened);
}

std::error_code RegKey::EnumSubKeyNames(std::vector<std::string>& names)
{
    char className[classBufferSize] = {};
    DWORD classLength = classBufferSize;
    DWORD count = 0;
    const LSTATUS status = RegQueryInfoKeyA(key_, className, &classLength, nullptr, &count, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS)
        return SystemError(status);
    for (DWORD index = 0; index < count; ++index) {
        char name[nameBufferSize] = {};
        DWORD length = nameBufferSize;
        if (RegEnumKeyExA(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            names.emplace_back(name, length);
    }
    return SystemError(ERROR_SUCCESS);
}

std::error_code RegKey::GetValue(const std::string& name, DWORD restriction, std::vector<BYTE>& bytes, DWORD& type)
{
    std::vector<BYTE> buffer(valueBufferSize);
    DWORD size = valueBufferSize;
    const LSTATUS status = RegGetValueA(key_, "", name.c_str(), restriction, &type, buffer.data(), &size);
    if (status == ERROR_SUCCESS) {
        buffer.resize(size);
        bytes = std::move(buffer);
    }
    return SystemError(status);
}

std::error_code RegKey::GetStringValue(const std::string& name, std::string& value)
{
    std::vector<BYTE> bytes;
    DWORD type = REG_NONE;
    const std::error_code result = GetValue(name, RRF_RT_REG_SZ, bytes, type);
    if (!result && type == REG_SZ) {
        const auto* text = reinterpret_cast<const char*>(bytes.data());
        size_t length = 0;
        while (length < bytes.size() && text[length] != '\0')
            ++length;
        value.assign(text, length);
    }
    return result;
}

std::error_code RegKey::GetMultiString(const std::string& name, std::vector<std::string>& values)
{
    std::vector<BYTE> bytes;
    DWORD type = REG_NONE;
    const std::error_code result = GetValue(name, RRF_RT_REG_MULTI_SZ, bytes, type);
    if (!result && type == REG_MULTI_SZ) {
        const auto* text = reinterpret_cast<const char*>(bytes.data());
        size_t at = 0;
        while (at < bytes.size()) {
            size_t end = at;
            while (end < bytes.size() && text[end] != '\0')
                ++end;
            if (end == at)
                break;
            values.emplace_back(text + at, end - at);
            at = end + 1;
        }
    }
    return result;
}

std::error_code RegKey::SetValue(const std::string& name, DWORD type, const std::vector<BYTE>& bytes)
{
    return SystemError(RegSetValueExA(key_, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size())));
}

std::error_code RegKey::SetMultiString(const std::string& name, const std::vector<std::string>& values)
{
    std::vector<BYTE> buffer;
    for (const std::string& value : values) {
        buffer.insert(buffer.end(), value.begin(), value.end());
        buffer.push_back('\0');
    }
    buffer.push_back('\0');
    return SystemError(
        RegSetValueExA(key_, name.c_str(), 0, REG_MULTI_SZ, buffer.data(), static_cast<DWORD>(buffer.size())));
}

} // namespace Veridock::Platform
