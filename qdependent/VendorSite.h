#pragma once

#include <QString>

namespace Veridock::QDependent {

// host[:port] of the CSP vendor's public web site: the build's value (VERIDOCK_VENDOR_SITE_HOST)
// unless the environment variable of the same name overrides it.
QString VendorSiteHost();
// The vendor's licence agreement, which the CryptoPro user form links to.
QString LicenceAgreementUrl();

} // namespace Veridock::QDependent
