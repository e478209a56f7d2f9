#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Veridock::QDependent {

// What an unattended run tells a deployment tool afterwards, as JSON. A field the run never came
// to (a package it did not look at) is null rather than a guess.
struct QuietReport
{
    struct Package
    {
        std::string name;
        bool mandatory = false;
        std::optional<bool> foundBefore;
        // "configured" (it was there), "installed", "download failed", "install failed",
        // "configure failed", or "not reached" when the run ended before the package.
        std::string action = "not reached";
        std::optional<long> installerResult; // the Windows Installer's result code
        std::optional<bool> foundAfter;
    };

    std::string configurationSource;
    std::string kit;
    std::string kitText;
    std::string browser;
    std::string browserText;
    std::vector<Package> packages;
    std::vector<std::string> rootCertificatesAdded; // the configuration's addresses of them
    std::vector<std::string> restartRequiredBy;
    std::string runGuid;
    int finalCode = 0;
    std::string reason; // why the run did not end with 0, in one line

    std::string ToJson() const;
    // Written to a temporary file in the same folder and renamed over path, so that a reader
    // finds the whole report or none (never half of one). False with error on failure.
    bool Write(const std::string& path, std::string& error) const;
};

// Writes bytes to path the same way: the whole file or the earlier one.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

} // namespace Veridock::QDependent
