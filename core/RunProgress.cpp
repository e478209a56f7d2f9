#include "core/RunProgress.h"

namespace Veridock::Core {

void RunProgress::BeginCheck(std::vector<Package> packages)
{
    phase_ = Phase::Check;
    packages_ = std::move(packages);
}

void RunProgress::BeginSetUp()
{
    phase_ = Phase::SetUp;
    for (Package& package : packages_) {
        package.state = State::Waiting;
        package.percent = 0;
        package.action = Action::NotReached;
        package.foundAfter.reset();
    }
}

RunProgress::Package* RunProgress::Entry(const std::string& name)
{
    for (Package& package : packages_)
        if (package.name == name)
            return &package;
    return nullptr;
}

const RunProgress::Package* RunProgress::Find(const std::string& name) const
{
    for (const Package& package : packages_)
        if (package.name == name)
            return &package;
    return nullptr;
}

namespace {

// What a report makes of the package's row, whatever the phase; nothing for a status outside the
// table.
std::optional<RunProgress::State> StateOf(Status status, int percent)
{
    using State = RunProgress::State;
    switch (status) {
    case Status::Success:
        return State::Installed;
    case Status::DownloadFailed:
        return State::DownloadFailed;
    case Status::InstallFailed:
        return State::InstallFailed;
    case Status::Installing:
        return State::Installing;
    case Status::ConfigureFailed:
        return State::ConfigureFailed;
    case Status::Downloading:
        // The transfer's end is where the installer takes over.
        return percent >= 100 ? State::Installing : State::Downloading;
    case Status::NotFound:
        return State::NotFound;
    case Status::Found:
        return State::Found;
    }
    return std::nullopt;
}

} // namespace

const RunProgress::Package* RunProgress::Apply(const std::string& name, Status status, int percent)
{
    Package* package = Entry(name);
    const std::optional<State> state = StateOf(status, percent);
    if (!package || !state)
        return nullptr;
    package->state = *state;
    package->percent = *state == State::Downloading ? percent : 0;
    if (phase_ == Phase::Check) {
        package->foundBefore = status == Status::Found;
        return package;
    }
    switch (status) {
    case Status::Downloading:
        if (package->action == Action::NotReached)
            package->action = Action::Downloading;
        if (percent >= 100 && package->action == Action::Downloading)
            package->action = Action::Installing;
        break;
    case Status::Installing:
        break;
    case Status::Found:
        // Configured where it was; after an installer, the re-check that finds it.
        if (package->action == Action::NotReached || package->action == Action::Downloading ||
            package->action == Action::Installing)
            package->action = Action::Configured;
        package->foundAfter = true;
        break;
    case Status::Success:
        package->action = Action::Installed;
        package->foundAfter = true;
        break;
    case Status::NotFound:
        package->foundAfter = false;
        break;
    case Status::DownloadFailed:
        package->action = Action::DownloadFailed;
        package->foundAfter = false;
        break;
    case Status::InstallFailed:
        package->action = Action::InstallFailed;
        package->foundAfter = false;
        break;
    case Status::ConfigureFailed:
        package->action = Action::ConfigureFailed;
        package->foundAfter = true;
        break;
    }
    return package;
}

const RunProgress::Package* RunProgress::Decline(const std::string& name)
{
    Package* package = Entry(name);
    if (package)
        package->state = State::Declined;
    return package;
}

const char* RunProgress::ActionText(Action action)
{
    switch (action) {
    case Action::NotReached:
        break;
    case Action::Downloading:
        return "downloading";
    case Action::Installing:
        return "installing";
    case Action::Configured:
        return "configured";
    case Action::Installed:
        return "installed";
    case Action::DownloadFailed:
        return "download failed";
    case Action::InstallFailed:
        return "install failed";
    case Action::ConfigureFailed:
        return "configure failed";
    }
    return "not reached";
}

} // namespace Veridock::Core
