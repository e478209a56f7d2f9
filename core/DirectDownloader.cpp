#include "core/DirectDownloader.h"

#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/RelativePath.h"
#include "core/TextEncoding.h"

#include <vector>

namespace Veridock::Core {

namespace {

const char* const Context = "Veridock::Core::DirectDownloader::DownloadFile";

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

} // namespace

std::wstring DirectDownloader::DownloadFile(const Services& services, const std::string& url,
                                            const std::string& fileName, const ProgressCallback& progress)
{
    std::vector<std::wstring> elements;
    std::string reason;
    if (!SplitRelativePath(AnsiToWide(fileName), elements, reason)) {
        // The name comes from a downloaded document, so it must not pick the place it is written to.
        LogFailure(Context, ("file name \"" + AnsiToUtf8(fileName) + "\" " + reason +
                             "; it must stay inside the downloads folder")
                                .c_str());
        return {};
    }
    if (GlobalSettings::Instance().downloadsFolder().empty()) {
        // The run could not have its protected folder; a relative target would land anywhere.
        LogFailure(Context, "this run has no downloads folder");
        return {};
    }
    // One separator between the folder and each element, unless the folder already ends in one.
    std::wstring target = PathToWide(GlobalSettings::Instance().downloadsFolder());
    const auto separator = static_cast<wchar_t>(std::filesystem::path::preferred_separator);
    auto appendSeparator = [&] {
        if (!target.empty() && !IsSeparator(target.back()))
            target += separator;
    };
    if (elements.empty())
        appendSeparator();
    for (const std::wstring& element : elements) {
        appendSeparator();
        target += element;
    }

    const std::string stage = std::string(Context) + " " + url + " " + PathToUtf8(WideToPath(target));
    LogStage(stage, StageStart, true);
    std::unique_ptr<DirectDownloader> downloader = Services::Make(services.downloader);
    if (!downloader) {
        LogFailure(Context, "no realization of DirectDownloader");
        return {};
    }
    downloader->ClearUrlCache(url);
    if (downloader->Download(url, target, progress) == 0) {
        LogStage(stage, StageSuccessful, true);
        return target;
    }
    LogStage(stage, StageFailed, true);
    return {};
}

} // namespace Veridock::Core
