#pragma once

#include "core/InstallResult.h"

#include <map>
#include <string>
#include <vector>

namespace Veridock::Core {

// What a set-up run came to, from the last word on each of its packages and on the root
// certificates. The window and an unattended run judge a run by the same rules:
// - the user turned a question down: the run is declined, whatever else happened;
// - otherwise it succeeds when every mandatory package is there after the set-up and the root
//   certificates are in the store; an optional package that failed shows on its row only.
// Not thread-safe: its owner guards it.
class RunOutcome
{
public:
    enum class Verdict
    {
        Succeeded,
        Failed,
        Declined,
    };

    void Reset();
    // The package's latest result; a later word on the same package (the re-check after an
    // executable installer) replaces the earlier one.
    void NotePackage(const std::string& name, bool mandatory, bool succeeded);
    void NoteRootCerts(bool installed);
    void NoteDeclined(const std::string& name);
    // An installer said that the computer must be restarted before the package works.
    void NoteRestartNeeded(const std::string& name);
    // The result code of the package's installer, where the installer gives one (the Windows
    // Installer does; an executable's own exit code says nothing and is not kept).
    void NoteInstallerResult(const std::string& name, long code);
    // What the package's installation said: its code, a restart it asks for, a question declined.
    void NoteInstall(const std::string& name, const InstallResult& install);

    Verdict verdict() const;
    bool rootCertsDone() const { return rootCerts != RootCerts::NotYet; }
    const std::string& declinedPackage() const { return declined; }
    const std::vector<std::string>& restartNeeded() const { return restart; }
    const std::map<std::string, long>& installerResults() const { return installerResult; }
    // Mandatory packages that failed, in name order; what a failed run is to be told about.
    std::vector<std::string> failedMandatory() const;

private:
    enum class RootCerts
    {
        NotYet,
        Installed,
        Failed,
    };
    struct Result
    {
        bool mandatory = false;
        bool succeeded = false;
    };

    std::map<std::string, Result> packages;
    RootCerts rootCerts = RootCerts::NotYet;
    std::string declined;
    std::vector<std::string> restart;
    std::map<std::string, long> installerResult;
};

} // namespace Veridock::Core
