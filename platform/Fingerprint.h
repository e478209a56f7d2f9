#pragma once

#include <string>

namespace Veridock::Platform {

// The value of one column of the WMI tool's output: every token after the header token run
// together, so several rows (two disks) give their values one after the other.
std::string WmicColumnValue(const std::string& output, const std::string& header);

// The decimal rendering of the SHA-256 of the hardware identifiers, or "none" for none.
std::string FingerprintOf(const std::string& identifiers);

} // namespace Veridock::Platform
