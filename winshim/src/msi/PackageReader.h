#pragma once
// The installer's way to a package: libmsi and libgcab run only in the package reader helper
// (veridock-msi-reader), a child process with a time limit, as Windows Installer works in a
// process of its own. A package that crashes or hangs the helper is a damaged package.

#include "PackageData.h"

#include <string>

namespace WinShim::Msi {

// As ReadPackage; NoReader when the helper cannot be run at all.
ReadResult ReadPackageApart(const std::string& hostPath, PackageData& data, std::string& error);

// As ExtractCabinet.
bool ExtractCabinetApart(const std::string& packagePath, const std::string& cabinet, const std::string& folder,
                         std::string& error);

} // namespace WinShim::Msi
