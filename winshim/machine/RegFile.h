#pragma once
// The .reg text format of the Windows registry editor ("Windows Registry Editor Version 5.00" or
// "REGEDIT4"): [key] and [-key] sections, "name"="text", @=..., dword:, hex:, hex(N): and "name"=-.

#include "RegistryStore.h"

#include <filesystem>
#include <string>

namespace WinShim {

// Splits "HKEY_LOCAL_MACHINE\path" (or HKLM\path, HKEY_CURRENT_USER, HKCU) into its root key and
// the path below it; false for any other root.
bool SplitRootedPath(const std::string& full, KeyId& root, std::string& path, std::string& rootName);

// Applies the text to the registry as one transaction: on any error nothing changes and error
// names the line.
bool ImportRegText(RegistryStore& registry, const std::string& text, std::string& error);
// Reads a file in UTF-16LE (with its byte-order mark) or UTF-8 and imports it.
bool ImportRegFile(RegistryStore& registry, const std::filesystem::path& file, std::string& error);

// The key at full path with everything below it, in version 5.00 form (UTF-8 text).
bool ExportRegText(RegistryStore& registry, const std::string& full, std::string& text, std::string& error);

// UTF-16LE with a byte-order mark, as the registry editor writes its files.
std::string ToUtf16File(const std::string& utf8);

} // namespace WinShim
