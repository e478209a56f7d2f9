#pragma once

#include <string>

namespace Veridock::Core {

// host[:port] of the configuration server and the log collector: the build's value unless the
// environment variable of the same name overrides it. The scheme is always https.
std::string ConfigurationHost();
std::string LogCollectorHost();
// A PEM file of an extra certificate authority that all HTTPS traffic trusts (VERIDOCK_CA_FILE),
// empty when none is set.
std::string ExtraCaFile();

std::string ConfigurationUrl();
std::string LogCollectorUrl();

} // namespace Veridock::Core
