#include "qdependent/CryptoProDownloader.h"

#include "qdependent/CspReplyRules.h"

#include "core/Log.h"
#include "core/TextEncoding.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <fstream>

namespace Veridock::QDependent {

namespace {

using User = Core::CspUser;

void AppendPart(QHttpMultiPart& multiPart, const char* name, const std::string& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
    part.setBody(QByteArray::fromStdString(value));
    multiPart.append(part);
}

CspDownloadResult Failed(CspDownloadResult result = {})
{
    result.resultCode = Core::ErrorCode::UnknownError;
    return result;
}

} // namespace

Core::CspUser CryptoProDownloader::AskUser(const CspDownloadRequest& request)
{
    if (!request.questions) {
        Core::LogFailure("Veridock::QDependent::CryptoProDownloader::AskUser", "nobody to ask");
        return {};
    }
    return request.questions->CspUserData();
}

CspDownloadResult CryptoProDownloader::RequestDistribution(const CspDownloadRequest& request)
{
    // The distribution runs elevated and the form carries the user's data: https only, refused
    // before the user is asked anything. Qt follows no redirect here (its default policy in Qt 5).
    const QUrl url(QString::fromStdString(request.httpUrl), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty()) {
        Core::LogFailure("Veridock::QDependent::CryptoProDownloader::RequestDistribution",
                         ("refused: \"" + request.httpUrl + "\" is not an https address").c_str());
        return Failed();
    }
    QNetworkAccessManager manager;
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);

    const User user = AskUser(request);
    if (user.Empty()) {
        // The run that asked ends here: the result code says so.
        delete multiPart;
        CspDownloadResult result;
        result.resultCode = UserGaveNoData;
        return result;
    }
    if (user.fullName.empty() || user.company.empty() || user.email.empty()) {
        delete multiPart;
        return Failed();
    }

    AppendPart(*multiPart, "product", request.productName);
    AppendPart(*multiPart, "username", user.fullName);
    AppendPart(*multiPart, "company", user.company);
    AppendPart(*multiPart, "email", user.email);
    OnCryptoProRequest(user, request.productName);

    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(static_cast<int>(stallTimeout.count()));

    targetPath = request.targetPath;
    QNetworkReply* reply = manager.post(networkRequest, multiPart);
    multiPart->setParent(reply);

    QEventLoop loop;
    CspDownloadResult result = Failed();
    connect(
        reply, &QNetworkReply::finished, reply,
        [this, reply, &result, &loop] {
            result = OnCSPDownloaded(reply);
            loop.quit();
        },
        Qt::DirectConnection);
    if (request.onProgress) {
        const Core::ProgressCallback& onProgress = request.onProgress;
        connect(
            reply, &QNetworkReply::downloadProgress, reply,
            [&onProgress](qint64 received, qint64 total) {
                if (const std::optional<int> percent = CspProgressPercent(received, total))
                    onProgress(*percent);
            },
            Qt::DirectConnection);
    }
    loop.exec();
    targetPath.clear();
    return result;
}

CspDownloadResult CryptoProDownloader::OnCSPDownloaded(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        const std::string message = "QNetworkReply error: " + std::to_string(static_cast<int>(reply->error()));
        Core::LogFailure("OnCSPDownloaded", message.c_str());
        reply->deleteLater();
        return Failed();
    }
    OnCryptoProResponse(reply);

    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [rawName, rawValue] : reply->rawHeaderPairs())
        headers.emplace_back(rawName.toStdString(), rawValue.toStdString());
    const CspReplyHeaders read = ReadCspReplyHeaders(headers);
    CspDownloadResult result;
    result.distributionNumber = read.distributionNumber;
    result.gostHash = read.gostHash;
    result.distributionVersion = read.distributionVersion;

    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (body.isEmpty()) {
        Core::LogFailure("OnCSPDownloaded", "reply body size is 0");
        return Failed(result);
    }
    std::string shownPath = Core::PathToUtf8(targetPath);
    std::replace(shownPath.begin(), shownPath.end(), '\\', '/');
    std::ofstream file(targetPath, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        const std::string message = "unable open " + shownPath + " for writing";
        Core::LogFailure("OnCSPDownloaded", message.c_str());
        return Failed(result);
    }
    file.write(body.constData(), body.size());
    file.close();
    // A full disk leaves a cut file behind: that is no distribution to check or install.
    if (!file) {
        const std::string message = "unable write " + shownPath;
        Core::LogFailure("OnCSPDownloaded", message.c_str());
        return Failed(result);
    }
    result.resultCode = Core::ErrorCode::Success;
    return result;
}

} // namespace Veridock::QDependent
