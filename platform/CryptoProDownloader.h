#pragma once

#include "qdependent/CryptoProDownloader.h"

#include <filesystem>
#include <string>

namespace Veridock::Platform {

// What one check of the downloaded distribution compares.
struct CspVerification
{
    std::filesystem::path file;
    std::string expectedHash;
};

// The CSP download with the Windows steps around the exchange: the vendor's root certificate
// before it, the GOST check of the distribution with the vendor's tool after it.
class CryptoProDownloader : public QDependent::CryptoProDownloader
{
public:
    QDependent::CspDownloadResult Download(const QDependent::CspDownloadRequest& request) override;

    // Adds the vendor's root certificate to the machine's root store; the outcome is only logged.
    void SetupCSPCert();
    // Writes the tool to VerifierPath(); false when it is not there afterwards.
    bool DropVerifyBin();
    // The tool's first output line for the file, or empty.
    std::string GetSetupPkgHash(const std::filesystem::path& file, const std::string& algorithm);
    bool VerifySetupPkg(const CspVerification& verification, const std::string& algorithm);

    // The downloads folder joined with "cpverify.exe".
    static std::filesystem::path VerifierPath();
};

} // namespace Veridock::Platform
