#pragma once
// Installs a Windows Installer package into the current machine as Windows Installer would for a
// first installation: properties, folders, files, Registry table rows, the Uninstall entry, and
// the product's registration, all or nothing.

#include <windows.h>

#include <string>

namespace WinShim::Msi {

// packagePath is a Windows path ("C:\...") or a host path; commandLine holds NAME=value pairs.
// uiLevel is the caller's internal UI level (the UILevel property; no interface is ever shown).
// Answers a Windows result code; reason says why when it is not 0 or 3010.
UINT Install(const std::string& packagePath, const std::string& commandLine, int uiLevel, std::string& reason);

} // namespace WinShim::Msi
