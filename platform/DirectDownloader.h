#pragma once

#include "core/DirectDownloader.h"

namespace Veridock::Platform {

// Downloads through the URL Moniker on Windows and through libcurl elsewhere; both are
// synchronous, bypass caches and report progress only when the length is announced.
class DirectDownloader final : public Core::DirectDownloader
{
public:
    int Download(const std::string& url, const std::wstring& target, const Core::ProgressCallback& progress) override;
    int ClearUrlCache(const std::string& url) override;
};

} // namespace Veridock::Platform
