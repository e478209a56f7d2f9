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

// The Uninstall key of the first product whose "DisplayName" contains name (UTF-8), searched in
// the per-user root first, then the machine's 64-bit and 32-bit roots.
std::optional<RegKey> FindUninstallKey(const std::string& name);
std::string GetDisplayVersion(const std::string& name);
std::string GetInstallLocation(const std::string& name);

std::vector<std::string> EnumSubKeys(HKEY root, const std::string& path);

} // namespace Veridock::Platform
