#include "qdependent/CryptoProDownloader.h"

#include "qdependent/CspReplyRules.h"

#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/RunOutcome.h"
#include "core/TextEncoding.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <fstream>
#include <future>
#include <mutex>

namespace Veridock::QDependent {

namespace {

using User = CryptoProForm::User;

bool IsEmpty(const User& user)
{
    return user.fullName.empty() && user.company.empty() && user.email.empty();
}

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

// The form's one answer on its way to the waiting worker; whoever comes first delivers it.
struct Answer
{
    std::promise<User> promise;
    bool given = false; // touched on the user-interface thread only
    void Give(const User& user)
    {
        if (given)
            return;
        given = true;
        promise.set_value(user);
    }
};

// On the user-interface thread: the form as its own window with a title bar and no close button.
void ShowForm(const std::shared_ptr<Answer>& answer)
{
    auto* form =
        new CryptoProForm(nullptr, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    QObject::connect(form, &CryptoProForm::UserEntered, form, [answer, form](const User& user) {
        if (answer->given)
            return;
        answer->Give(user);
        form->hide();
        form->deleteLater();
    });
    // A form torn down unanswered (the application ending) must not leave the worker waiting.
    QObject::connect(form, &QObject::destroyed, [answer] { answer->Give(User{}); });
    form->show();
}

std::mutex presetMutex;
User preset;

} // namespace

void CryptoProDownloader::PresetAnswer(const CryptoProForm::User& user)
{
    std::lock_guard<std::mutex> lock(presetMutex);
    preset = user;
}

CryptoProForm::User CryptoProDownloader::AskUser()
{
    if (Core::GlobalSettings::Instance().unattended()) {
        // Nobody is there to fill the form: the answer was given with the command line.
        std::lock_guard<std::mutex> lock(presetMutex);
        Core::Log(std::string("Veridock::QDependent::CryptoProDownloader::AskUser: answered from the user file") +
                      (IsEmpty(preset) ? ": consent refused" : ""),
                  Core::LogLevel::Info, true);
        return preset;
    }
    auto answer = std::make_shared<Answer>();
    std::future<User> future = answer->promise.get_future();
    QCoreApplication* application = QCoreApplication::instance();
    // Only the queued call holds the answer, so a call dropped unrun breaks the promise.
    const bool queued =
        application && QMetaObject::invokeMethod(
                           application, [answer = std::move(answer)] { ShowForm(answer); }, Qt::QueuedConnection);
    if (!queued) {
        Core::LogFailure("Veridock::QDependent::CryptoProDownloader::AskUser", "no user-interface thread");
        return User{};
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        // The queued call was dropped unrun: the application went away before it could ask.
        return User{};
    }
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

    const User user = AskUser();
    if (IsEmpty(user)) {
        // The run that asked ends here; its task hears of it on this thread.
        Core::NoteUserDeclined();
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
