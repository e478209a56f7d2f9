#include "core/PackageProcedures.h"

#include "core/Log.h"
#include "core/Package.h"

namespace Veridock::Core {

namespace {

void Notify(const StatusCallback& callback, const Package& package, Status status, int percentages)
{
    if (callback)
        callback(package.guiName(), status, percentages);
}

} // namespace

bool CheckingPackage(Package& package, const StatusCallback& callback)
{
    const char* const stage = "CheckingPackage";
    LogStage(stage, StageStart, true);
    const bool present = package.Detection() == Status::Success;
    Notify(callback, package, present ? Status::Found : Status::NotFound, 0);
    LogStage(stage, present ? StageSuccessful : StageUnsuccessful, true);
    return present;
}

PackageSetUp InstallingAndConfiguringPackages(Package& package, const StatusCallback& callback,
                                              UserQuestions& questions)
{
    PackageSetUp setUp;
    const char* const stage = "InstallingAndConfiguringPackages";
    LogStage(stage, StageStart, true);
    if (package.Detection() == Status::Success) {
        // Already there: nothing excuses a configuration that does not take, optional or not.
        if (package.Configuring() != Status::Success) {
            Notify(callback, package, Status::ConfigureFailed, 0);
            LogStage(stage, StageUnsuccessful, true);
            return setUp;
        }
        Notify(callback, package, Status::Found, 0);
        LogStage(stage, StageSuccessful, true);
        setUp.succeeded = true;
        return setUp;
    }

    setUp.install = package.Installing(
        [&](int percentages) { Notify(callback, package, Status::Downloading, percentages); }, questions);
    Notify(callback, package, setUp.install->status, 0);
    if (setUp.install->Installed()) {
        if (package.Configuring() == Status::Success) {
            LogStage(stage, StageSuccessful, true);
            setUp.succeeded = true;
            return setUp;
        }
        Notify(callback, package, Status::ConfigureFailed, 0);
    }
    // A package the kit can do without leaves the run successful.
    setUp.succeeded = !package.mandatoryDelivery();
    LogStage(stage, setUp.succeeded ? StageSuccessful : StageUnsuccessful, true);
    return setUp;
}

} // namespace Veridock::Core
