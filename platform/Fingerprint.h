#pragma once

#include <string>

namespace Veridock::Platform {

// The value of one column of the WMI tool's output: every token after the header token run
// together, so several rows (two disks) give their values one after the other.
std::string WmicColumnValue(const std::string& output, const std::string& header);

// The decimal rendering of the digest of the hardware identifiers, or "none" for none. The digest
// is keyed with the deployment's salt (the build input VERIDOCK_FINGERPRINT_SALT) as HMAC-SHA-256,
// so one machine gives unrelated fingerprints to different organisations; without a salt it is the
// plain SHA-256.
std::string FingerprintOf(const std::string& identifiers);
std::string FingerprintOf(const std::string& identifiers, const std::string& salt);

} // namespace Veridock::Platform
