#pragma once

#include <string>

namespace Veridock::Core {

// Whether this build lets environment variables override the endpoints and add a trusted
// certificate authority (the CMake option VERIDOCK_DEV_OVERRIDES). Without it only the built-in
// values count, whatever the environment says.
bool DevelopmentOverridesAllowed();

// host[:port] of the configuration server and the log collector: the build's value unless the
// environment variable of the same name overrides it (development builds only). The scheme is
// always https.
std::string ConfigurationHost();
std::string LogCollectorHost();
// A PEM file of an extra certificate authority that all HTTPS traffic trusts (VERIDOCK_CA_FILE),
// empty when none is set or the build allows no overrides.
std::string ExtraCaFile();

std::string ConfigurationUrl();
std::string LogCollectorUrl();

} // namespace Veridock::Core
