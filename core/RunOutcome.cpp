#include "core/RunOutcome.h"

namespace Veridock::Core {

namespace {

// Per thread: a package's set-up runs on one worker thread from start to end, and a note left by
// a run that was abandoned meanwhile is taken by that run's own task, never by the next run's.
thread_local bool userDeclined = false;
thread_local bool restartRequired = false;
thread_local bool installerResultNoted = false;
thread_local long installerResult = 0;

} // namespace

void RunOutcome::Reset()
{
    *this = RunOutcome();
}

void RunOutcome::NotePackage(const std::string& name, bool mandatory, bool succeeded)
{
    packages[name] = Result{mandatory, succeeded};
}

void RunOutcome::NoteRootCerts(bool installed)
{
    rootCerts = installed ? RootCerts::Installed : RootCerts::Failed;
}

void RunOutcome::NoteDeclined(const std::string& name)
{
    if (declined.empty())
        declined = name;
}

void RunOutcome::NoteRestartNeeded(const std::string& name)
{
    for (const std::string& known : restart)
        if (known == name)
            return;
    restart.push_back(name);
}

void RunOutcome::NoteInstallerResult(const std::string& name, long code)
{
    installerResult[name] = code;
}

RunOutcome::Verdict RunOutcome::verdict() const
{
    if (!declined.empty())
        return Verdict::Declined;
    if (rootCerts != RootCerts::Installed)
        return Verdict::Failed;
    return failedMandatory().empty() ? Verdict::Succeeded : Verdict::Failed;
}

std::vector<std::string> RunOutcome::failedMandatory() const
{
    std::vector<std::string> failed;
    for (const auto& [name, result] : packages)
        if (result.mandatory && !result.succeeded)
            failed.push_back(name);
    return failed;
}

void NoteUserDeclined()
{
    userDeclined = true;
}

bool TakeUserDeclined()
{
    const bool taken = userDeclined;
    userDeclined = false;
    return taken;
}

void NoteRestartRequired()
{
    restartRequired = true;
}

bool TakeRestartRequired()
{
    const bool taken = restartRequired;
    restartRequired = false;
    return taken;
}

void NoteInstallerResult(long code)
{
    installerResultNoted = true;
    installerResult = code;
}

bool TakeInstallerResult(long& code)
{
    const bool taken = installerResultNoted;
    installerResultNoted = false;
    code = installerResult;
    return taken;
}

} // namespace Veridock::Core
