#pragma once

#include "core/Package.h"

#include <set>
#include <string>

namespace Veridock::Platform {

// A package of the configuration realized on Windows: found through its Uninstall entry, its
// program folder or (for the CSP) its crypto provider; installed by the Windows Installer or by
// its own executable; configured in the registry.
class Package : public Core::Package
{
public:
    Core::Status Detection() override;
    Core::Status Installing(const Core::ProgressCallback& progress) override;
    Core::Status Configuring() override;

    // Launches the package's own program, elevated and without waiting, when the package asks;
    // once for the package object, which lives as long as the configuration it came with (a
    // check and the set-up after it detect the package two or three times).
    void StartIfExists();
    // Fetches the installer into the downloads folder: 0 and its path, or non-zero.
    int PackageDownloading(const Core::ProgressCallback& progress, std::wstring* path = nullptr);
    // Whether the running Windows lies below the package's exclusive upper bound.
    bool IsSupportedOSVersion() const;

    static bool FindCryptoProsSysProvider();
    // Runs commandLine and waits for it and its direct children; appends the outcome to record.
    static Core::Status RunProcess(const std::string& commandLine, std::string& record);
    // Asks on the user-interface thread whether to open the installer with its own interface;
    // blocks the calling worker thread until the answer.
    static bool AskInstallWithFullUi();
    static bool CryptoProEnableCertStoreParam();
    // sites are in the system's code page.
    static bool CryptoProPlugAddTrustedSites(const std::set<std::string>& sites);

private:
    Core::Status InstallExecutable(const std::wstring& installer, const std::string& stage);
    Core::Status InstallMsi(const std::wstring& installer, const std::string& stage);
    void LogNotFound() const;

    bool programStarted = false;
};

} // namespace Veridock::Platform
