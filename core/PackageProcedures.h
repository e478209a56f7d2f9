#pragma once

#include "core/CoreTypes.h"

#include <functional>
#include <string>

namespace Veridock::Core {

class Package;

// A package's display name, its status and a percentage, for the status rows of the screen.
using StatusCallback = std::function<void(const std::string& name, Status status, int percentages)>;

// Looks for the package and reports Found or NotFound; true when it is present.
bool CheckingPackage(Package& package, const StatusCallback& callback);

// Configures a present package, or installs and then configures a missing one. A present package
// that cannot be configured fails; a missing one fails only when its delivery is mandatory.
bool InstallingAndConfiguringPackages(Package& package, const StatusCallback& callback);

} // namespace Veridock::Core
