#pragma once

#include "core/CoreTypes.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Veridock::QDependent {

struct CspDownloadRequest
{
    std::string httpMethod;
    std::string httpUrl;
    std::string productName;
    std::filesystem::path targetPath;
    Core::ProgressCallback onProgress;
};

struct CspDownloadResult
{
    Core::ErrorCode resultCode = Core::ErrorCode::UnknownError;
    int32_t distributionNumber = 0;
    std::string gostHash;
    std::string distributionVersion;
};

// Fetches the CryptoPro CSP distribution from the vendor's service.
class CryptoProDownloader : public QObject
{
    Q_OBJECT
public:
    ~CryptoProDownloader() override = default;
    // Blocking; only ever called on a worker thread.
    virtual CspDownloadResult Download(const CspDownloadRequest& request) = 0;

protected:
    std::filesystem::path targetPath;
};

// A new downloader of the platform, or nothing where the platform has none.
std::unique_ptr<CryptoProDownloader> CreateCryptoProDownloader();

} // namespace Veridock::QDependent
