#pragma once

#include "core/CoreTypes.h"

#include <optional>

namespace Veridock::Core {

// What installing one package came to, as the installer and the user said it; returned by
// Package::Installing and carried to the run's outcome by the task that installed the package.
struct InstallResult
{
    // Success, Found (another version there counts), DownloadFailed or InstallFailed.
    Status status = Status::InstallFailed;
    // The installer's own result code, where the installer gives one (the Windows Installer does).
    std::optional<long> installerCode;
    // The installer said the computer must be restarted before the package works.
    bool restartRequested = false;
    // The user turned down a question the package asked (the vendor's form): the run ends there.
    bool declined = false;

    bool Installed() const { return status == Status::Success || status == Status::Found; }
};

} // namespace Veridock::Core
