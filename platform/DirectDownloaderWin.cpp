// The download realization on Windows: the URL Moniker and the WinINet cache.
#include "platform/DirectDownloader.h"

#include "core/Log.h"
#include "core/TextEncoding.h"
#include "platform/DownloadProgress.h"

#include <windows.h>

#include <urlmon.h>
#include <wininet.h>

#include <system_error>

namespace Veridock::Platform {

int DirectDownloader::Download(const std::string& url, const std::wstring& target,
                               const Core::ProgressCallback& progress)
{
    // Byte by byte: the URL is expected in ASCII, anything else percent-encoded by its builder.
    std::wstring wideUrl;
    wideUrl.reserve(url.size());
    for (const char c : url)
        wideUrl += static_cast<wchar_t>(static_cast<unsigned char>(c));

    DownloadProgress sink(progress);
    const HRESULT result = URLDownloadToFileW(nullptr, wideUrl.c_str(), target.c_str(), 0, &sink);
    if (result == S_OK)
        return 0;
    std::string text = std::system_category().message(static_cast<int>(result));
    text = text.empty() ? std::string("unknown error") : Core::AnsiToUtf8(text);
    Core::LogFailure("Veridock::Platform::DirectDownloader::Download", ("URLDownloadToFileW: " + text).c_str());
    return 1;
}

int DirectDownloader::ClearUrlCache(const std::string& url)
{
    return DeleteUrlCacheEntryA(url.c_str());
}

} // namespace Veridock::Platform
