// The download realization on Windows: the URL Moniker and the WinINet cache.
#include "platform/DirectDownloader.h"
#include "platform/SystemError.h"

#include "core/Log.h"
#include "core/TextEncoding.h"
#include "platform/DownloadProgress.h"
#include "platform/HttpsOnly.h"

#include <windows.h>

#include <urlmon.h>
#include <wininet.h>

#include <system_error>

namespace Veridock::Platform {

int DirectDownloader::Download(const std::string& url, const std::wstring& target,
                               const Core::ProgressCallback& progress)
{
    const char* const context = "Veridock::Platform::DirectDownloader::Download";
    // Installers fetched here run elevated and root certificates come the same way: https only,
    // checked before anything goes out; the sink refuses a redirect elsewhere.
    if (!IsHttpsUrl(url)) {
        Core::LogFailure(context, ("URLDownloadToFileW: " + NotHttpsReason(url)).c_str());
        return 1;
    }
    // Byte by byte: the URL is expected in ASCII, anything else percent-encoded by its builder.
    std::wstring wideUrl;
    wideUrl.reserve(url.size());
    for (const char c : url)
        wideUrl += static_cast<wchar_t>(static_cast<unsigned char>(c));

    DownloadProgress sink(progress);
    const HRESULT result = URLDownloadToFileW(nullptr, wideUrl.c_str(), target.c_str(), 0, &sink);
    if (result == S_OK && !sink.refusedRedirect())
        return 0;
    std::string text;
    if (sink.refusedRedirect()) {
        // The moniker may have left a partial file behind the aborted binding.
        DeleteFileW(target.c_str());
        text = "refused: redirect to \"" + Core::WideToUtf8(*sink.refusedRedirect()) + "\" leaves https";
    } else {
        text = SystemCategory().message(static_cast<int>(result));
        text = text.empty() ? std::string("unknown error") : Core::AnsiToUtf8(text);
    }
    Core::LogFailure(context, ("URLDownloadToFileW: " + text).c_str());
    return 1;
}

int DirectDownloader::ClearUrlCache(const std::string& url)
{
    return DeleteUrlCacheEntryA(url.c_str());
}

} // namespace Veridock::Platform
