#pragma once

namespace Veridock::Branch {

// What one row of the package status list shows; the values are fixed.
enum class RowState : int
{
    Waiting = 0,
    Checking = 1,
    NotFound = 2,
    UpdateRequired = 3,
    Found = 4,
    Installing = 5,
    Downloading = 6,
    DownloadFailed = 7,
    InstallFailed = 8,
    Installed = 9,
    ConfigureFailed = 10,
    Failed = 11,
    Succeeded = 12,
    // The user turned down the question the package asked (the CSP's form).
    Declined = 13,
};

} // namespace Veridock::Branch
