#pragma once

#include "core/Services.h"
#include "crypto/Services.h"

namespace Veridock::Platform {

// The configuration's packages realized on Windows, each with what it needs of the platform; the
// composer puts it into Core::Services::package.
Core::Services::Maker<Core::Package> PackageMaker(const Core::Services& core, const Crypto::Services& crypto);

} // namespace Veridock::Platform
