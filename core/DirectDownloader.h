#pragma once

#include "core/CoreTypes.h"
#include "core/Services.h"

#include <filesystem>
#include <string>

namespace Veridock::Core {

// Fetches one file into the downloads folder.
class DirectDownloader
{
public:
    virtual ~DirectDownloader() = default;
    // 0 when the file was stored, 1 when the transfer failed.
    virtual int Download(const std::string& url, const std::wstring& target, const ProgressCallback& progress) = 0;
    virtual int ClearUrlCache(const std::string& url) = 0;

    // The stored file's full path, or an empty path when the download did not happen; the transfer
    // goes through the platform's downloader of services.
    static std::wstring DownloadFile(const Services& services, const std::string& url, const std::string& fileName,
                                     const ProgressCallback& progress);
};

} // namespace Veridock::Core
