#include "platform/CryptoProDownloader.h"

#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/TextEncoding.h"

#include <algorithm>

namespace Veridock::Platform {

using QDependent::CspDownloadRequest;
using QDependent::CspDownloadResult;

std::filesystem::path CryptoProDownloader::VerifierPath()
{
    // Run elevated on the distribution: it lies with the run's downloads, where only administrators write.
    return Core::GlobalSettings::Instance().downloadsFolder() / "cpverify.exe";
}

CspDownloadResult CryptoProDownloader::Download(const CspDownloadRequest& request)
{
    SetupCSPCert();
    CspDownloadResult result = RequestDistribution(request);
    if (result.resultCode == Core::ErrorCode::Success) {
        const CspVerification verification{request.targetPath, result.gostHash};
        const bool confirmed = DropVerifyBin() && (VerifySetupPkg(verification, "GR3411_2012_256") ||
                                                   VerifySetupPkg(verification, "GR3411"));
        if (!confirmed)
            result.resultCode = Core::ErrorCode::UnknownError;
    }
    return result;
}

bool CryptoProDownloader::VerifySetupPkg(const CspVerification& verification, const std::string& algorithm)
{
    std::string shownPath = Core::PathToUtf8(verification.file);
    std::replace(shownPath.begin(), shownPath.end(), '\\', '/');
    Core::Log("Start verify " + shownPath + " Alg: " + algorithm, Core::LogLevel::Trace, true);
    const std::string actual = GetSetupPkgHash(verification.file, algorithm);
    Core::Log(shownPath + " Actual hash: " + actual + " Expected hash: " + verification.expectedHash,
              Core::LogLevel::Trace, true);
    const bool confirmed = !actual.empty() && actual == verification.expectedHash;
    Core::Log(shownPath + " verified, result: " + (confirmed ? "success" : "failed"), Core::LogLevel::Trace, true);
    return confirmed;
}

} // namespace Veridock::Platform
