#pragma once

#include "core/CoreTypes.h"
#include "core/InstallResult.h"

#include <functional>
#include <optional>
#include <string>

namespace Veridock::Core {

class Package;
class UserQuestions;

// A package's display name, its status and a percentage, for the status rows of the screen.
using StatusCallback = std::function<void(const std::string& name, Status status, int percentages)>;

// Looks for the package and reports Found or NotFound; true when it is present.
bool CheckingPackage(Package& package, const StatusCallback& callback);

// What setting one package up came to.
struct PackageSetUp
{
    // Present and configured afterwards, or missing but optional.
    bool succeeded = false;
    // What its installation said, when the package had to be installed.
    std::optional<InstallResult> install;
};

// Configures a present package, or installs and then configures a missing one. A present package
// that cannot be configured fails; a missing one fails only when its delivery is mandatory.
PackageSetUp InstallingAndConfiguringPackages(Package& package, const StatusCallback& callback,
                                              UserQuestions& questions);

} // namespace Veridock::Core
