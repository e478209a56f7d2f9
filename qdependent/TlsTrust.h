#pragma once

namespace Veridock::QDependent {

// Adds the PEM certificate authority named by VERIDOCK_CA_FILE to Qt's default TLS
// configuration, so every HTTPS request of the process trusts it as well as the system's.
// Verification itself stays on. Returns false when a file is named but holds no certificate; that
// is logged and written to standard error, so call it once the log file is open.
bool TrustExtraCertificateAuthority();

} // namespace Veridock::QDependent
