#pragma once

#include "core/CoreTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace Veridock::Core {

// What a check or set-up run knows of each package of its kit, fed by the connector's reports (a
// package's name, status and percentage). The wizard's status rows and an unattended run's lines
// and report are both drawn from it, so a state is told apart once, here.
class RunProgress
{
public:
    // Where the package stands now: what its row shows.
    enum class State
    {
        Waiting,
        Found,
        NotFound,
        Downloading,
        Installing,
        Installed,
        DownloadFailed,
        InstallFailed,
        ConfigureFailed,
        Declined, // the user turned down its question (the vendor's form)
    };
    // What the set-up did with the package, as the report names it.
    enum class Action
    {
        NotReached, // the run ended before the package
        Downloading,
        Installing,
        Configured, // it was there and is configured
        Installed,
        DownloadFailed,
        InstallFailed,
        ConfigureFailed,
    };
    enum class Phase
    {
        Check,
        SetUp,
    };

    struct Package
    {
        std::string name;
        bool mandatory = false;
        State state = State::Waiting;
        int percent = 0; // of a download under way
        Action action = Action::NotReached;
        std::optional<bool> foundBefore; // by the check
        std::optional<bool> foundAfter;  // by the set-up
    };

    // A check of these packages starts; everything from an earlier run is forgotten.
    void BeginCheck(std::vector<Package> packages);
    // The set-up starts: every package waits again; what the check found stays.
    void BeginSetUp();
    // Takes one report: the package it changed, or nothing for a name outside the run or a status
    // that says nothing new.
    const Package* Apply(const std::string& name, Status status, int percent);
    // The package whose question the user turned down.
    const Package* Decline(const std::string& name);

    Phase phase() const { return phase_; }
    const std::vector<Package>& packages() const { return packages_; }
    const Package* Find(const std::string& name) const;

    // "not reached", "downloading", "installing", "configured", "installed", "download failed",
    // "install failed", "configure failed".
    static const char* ActionText(Action action);

private:
    Package* Entry(const std::string& name);

    Phase phase_ = Phase::Check;
    std::vector<Package> packages_;
};

} // namespace Veridock::Core
