#pragma once
// Platform-internal: the Uninstall search, its readers and the sub-key listing.

#include "platform/RegKey.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace Veridock::Platform {

// sys_error: code: "<value>", msg: "<text>" for a registry result.
std::string ErrorText(const std::error_code& code);

enum class UninstallScope
{
    AnyUser,    // the per-user root first, then the machine's: what is installed, for detection
    MachineOnly // the machine's roots only: what an elevated process may start
};

// The Uninstall key of the first product whose "DisplayName" contains name (UTF-8), searched in
// the per-user root first (unless scope leaves it out), then the machine's 64-bit and 32-bit roots.
std::optional<RegKey> FindUninstallKey(const std::string& name, UninstallScope scope = UninstallScope::AnyUser);
std::string GetDisplayVersion(const std::string& name);
std::string GetInstallLocation(const std::string& name, UninstallScope scope = UninstallScope::AnyUser);

std::vector<std::string> EnumSubKeys(HKEY root, const std::string& path);

} // namespace Veridock::Platform
