#include "platform/Package.h"

#include "core/DirectDownloader.h"
#include "core/FileDigest.h"
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/TextEncoding.h"
#include "qdependent/CryptoProDownloader.h"

namespace Veridock::Platform {

namespace {

// The CSP's target is the downloads folder joined with a name from the configuration; a name
// that names another folder must not choose where the distribution lands.
bool PlainFileName(const std::string& name)
{
    return name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

} // namespace

int Package::PackageDownloading(const Core::ProgressCallback& progress, Core::UserQuestions& questions,
                                std::wstring* path)
{
    const std::string context = "PackageDownloading: \"" + LogName() + "\": ";
    if (!traits().needsVendorForm) {
        // Without a name the target would be the downloads folder itself.
        if (installerName().empty()) {
            Core::Log(context + "failed: no installerName", Core::LogLevel::Error, true);
            return 1;
        }
        const std::wstring file =
            Core::DirectDownloader::DownloadFile(services.core, directUrl(), installerName(), progress);
        if (file.empty())
            return 1;
        // A file that the configuration's pin refuses fails as a failed download does, and goes
        // away so that no later step can pick it up.
        if (!Core::MatchesSha256Pin(services.core.sha256, file, installerSha256(), "package \"" + LogName() + "\"")) {
            std::error_code ignored;
            std::filesystem::remove(Core::WideToPath(file), ignored);
            return 1;
        }
        if (path)
            *path = file;
        return 0;
    }

    std::unique_ptr<QDependent::CryptoProDownloader> downloader =
        services.cspDownloader ? services.cspDownloader() : nullptr;
    if (!downloader)
        return 1;
    std::string values[3];
    const char* const keys[3] = {"httpMethod", "httpUrl", "productName"};
    for (int i = 0; i < 3; ++i) {
        const auto found = extraParams().find(keys[i]);
        if (found == extraParams().end()) {
            Core::Log(context + "failed: no " + keys[i], Core::LogLevel::Error, true);
            return 1;
        }
        values[i] = found->second;
    }
    if (installerName().empty()) {
        Core::Log(context + "failed: no installerName", Core::LogLevel::Error, true);
        return 1;
    }
    if (!PlainFileName(installerName())) {
        Core::Log(context + "failed: installer name \"" + Core::AnsiToUtf8(installerName()) +
                      "\" is not a file name inside the downloads folder",
                  Core::LogLevel::Error, true);
        return 1;
    }

    if (Core::GlobalSettings::Instance().downloadsFolder().empty()) {
        Core::Log(context + "failed: this run has no downloads folder", Core::LogLevel::Error, true);
        return 1;
    }
    QDependent::CspDownloadRequest request;
    request.httpMethod = values[0];
    request.httpUrl = values[1];
    request.productName = values[2];
    request.targetPath =
        Core::GlobalSettings::Instance().downloadsFolder() / Core::WideToPath(Core::AnsiToWide(installerName()));
    request.onProgress = progress;
    request.questions = &questions;
    const int result = static_cast<int>(downloader->Download(request).resultCode);
    downloader.reset();
    if (result == 0 && path)
        *path = Core::PathToWide(request.targetPath);
    return result;
}

} // namespace Veridock::Platform
