#include "core/RunOutcome.h"

namespace Veridock::Core {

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

void RunOutcome::NoteInstall(const std::string& name, const InstallResult& install)
{
    if (install.restartRequested)
        NoteRestartNeeded(name);
    if (install.installerCode)
        NoteInstallerResult(name, *install.installerCode);
    if (install.declined)
        NoteDeclined(name);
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

} // namespace Veridock::Core
