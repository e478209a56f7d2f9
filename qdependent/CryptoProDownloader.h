#pragma once

#include "core/CoreTypes.h"
#include "core/UserQuestions.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class QNetworkReply;

namespace Veridock::QDependent {

struct CspDownloadRequest
{
    std::string httpMethod;
    std::string httpUrl;
    std::string productName;
    std::filesystem::path targetPath;
    Core::ProgressCallback onProgress;
    // Who answers the vendor's form: the window's dialogs or an unattended run's user file.
    Core::UserQuestions* questions = nullptr;
};

// The result code of a download the user closed the form on: the error code table's 6.
constexpr Core::ErrorCode UserGaveNoData = static_cast<Core::ErrorCode>(6);

struct CspDownloadResult
{
    Core::ErrorCode resultCode = Core::ErrorCode::UnknownError;
    int32_t distributionNumber = 0;
    std::string gostHash;
    std::string distributionVersion;
};

// Fetches the CryptoPro CSP distribution from the vendor's service: the user's data through the
// form on the user-interface thread, then one multipart post whose reply body is the distribution.
class CryptoProDownloader : public QObject
{
    Q_OBJECT
public:
    ~CryptoProDownloader() override = default;
    // Blocking; only ever called on a worker thread.
    virtual CspDownloadResult Download(const CspDownloadRequest& request) = 0;

    // A post that receives nothing for this long is given up (a stalled line, not a slow one).
    void SetStallTimeout(std::chrono::milliseconds timeout) { stallTimeout = timeout; }
    static constexpr std::chrono::milliseconds DefaultStallTimeout{std::chrono::minutes(2)};

protected:
    // Asks the user, posts the form and writes the reply body to the request's target path.
    CspDownloadResult RequestDistribution(const CspDownloadRequest& request);
    // The form's one answer, from whoever answers the run's questions; empty when nobody does.
    static Core::CspUser AskUser(const CspDownloadRequest& request);
    CspDownloadResult OnCSPDownloaded(QNetworkReply* reply);
    static void OnCryptoProRequest(const Core::CspUser& user, const std::string& productName);
    static void OnCryptoProResponse(QNetworkReply* reply);

    std::filesystem::path targetPath;

private:
    std::chrono::milliseconds stallTimeout = DefaultStallTimeout;
};

} // namespace Veridock::QDependent
