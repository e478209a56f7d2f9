#pragma once
// What the package reader helper answers on its standard output, and how the installer reads it
// back: a package's tables, or why it was refused, as one JSON document.

#include "PackageData.h"

#include <string>

namespace WinShim::Msi {

std::string PackageReply(const PackageData& data);
std::string RefusalReply(ReadResult result, const std::string& error);
// The reply to an extraction: done, or the reason it failed.
std::string ExtractionReply(bool extracted, const std::string& error);

// Reads a reply of the kinds above. A reply that is not one of them is a damaged package's doing
// (the helper died half way or wrote something else): Invalid with a reason.
ReadResult ReadPackageReply(const std::string& reply, PackageData& data, std::string& error);
bool ReadExtractionReply(const std::string& reply, std::string& error);

} // namespace WinShim::Msi
