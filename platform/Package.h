#pragma once

#include "core/Package.h"
#include "core/Services.h"
#include "crypto/Services.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace Veridock::QDependent {
class CryptoProDownloader;
}

namespace Veridock::Platform {

// What a package reaches of the platform: downloads and hashes, the crypto providers, and the
// vendor's CSP download.
struct PackageServices
{
    Core::Services core;
    Crypto::Services crypto;
    std::function<std::unique_ptr<QDependent::CryptoProDownloader>()> cspDownloader;
};

// A package of the configuration realized on Windows: found through its Uninstall entry, its
// program folder or (for the CSP) its crypto provider; installed by the Windows Installer or by
// its own executable; configured in the registry. What its type does is its tag's row of
// Core::PackageTraits.
class Package : public Core::Package
{
public:
    explicit Package(PackageServices services);

    Core::Status Detection() override;
    Core::InstallResult Installing(const Core::ProgressCallback& progress, Core::UserQuestions& questions) override;
    Core::Status Configuring() override;

    // Launches the package's own program, elevated and without waiting, when the package asks;
    // once for the package object, which lives as long as the configuration it came with (a
    // check and the set-up after it detect the package two or three times).
    void StartIfExists();
    // Fetches the installer into the downloads folder: 0 and its path, or non-zero (the vendor
    // download's result code for the CSP).
    int PackageDownloading(const Core::ProgressCallback& progress, Core::UserQuestions& questions,
                           std::wstring* path = nullptr);
    // Whether the running Windows lies below the package's exclusive upper bound.
    bool IsSupportedOSVersion() const;

    bool FindCryptoProsSysProvider() const;
    // Runs commandLine and waits for it and its direct children; appends the outcome to record.
    static Core::Status RunProcess(const std::string& commandLine, std::string& record);
    static bool CryptoProEnableCertStoreParam();
    // sites are in the system's code page.
    static bool CryptoProPlugAddTrustedSites(const std::set<std::string>& sites);

private:
    Core::InstallResult InstallExecutable(const std::wstring& installer, const std::string& stage,
                                          Core::UserQuestions& questions);
    Core::InstallResult InstallMsi(const std::wstring& installer, const std::string& stage);
    void LogNotFound() const;

    const PackageServices services;
    bool programStarted = false;
};

} // namespace Veridock::Platform
