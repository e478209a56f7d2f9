#include "qdependent/RemoteLogSender.h"

#include "core/GlobalSettings.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <mutex>

namespace Veridock::QDependent {

namespace {

void Upload(const std::string& url, const QString& line)
{
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.put(request, line.toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // A failed upload is lost on purpose: logging must never hold up the work it reports on.
    reply->deleteLater();
}

} // namespace

RemoteLogSender::RemoteLogSender()
{
    worker.Start();
}

RemoteLogSender::~RemoteLogSender()
{
    worker.Stop();
}

void RemoteLogSender::Shutdown()
{
    worker.Stop();
}

void RemoteLogSender::Post(const QString& line)
{
    const std::string url = Core::GlobalSettings::Instance().logUrl();
    if (url.empty())
        return;
    worker.Post([url, line] { Upload(url, line); });
}

void RemoteLogSender::Post(const std::string& line)
{
    Post(QString::fromUtf8(line.data(), static_cast<int>(line.size())));
}

void EnableRemoteLog(bool enable)
{
    // Serialises switching so that two callers never create two senders.
    static std::mutex switchMutex;
    std::lock_guard<std::mutex> lock(switchMutex);
    if (enable) {
        if (!Core::CurrentRemoteLogSink())
            Core::SetRemoteLogSink(std::make_shared<RemoteLogSender>());
        return;
    }
    std::shared_ptr<Core::RemoteLogSink> previous = Core::SetRemoteLogSink(nullptr);
    if (auto sender = std::dynamic_pointer_cast<RemoteLogSender>(previous))
        sender->Shutdown();
    // A thread still inside Log may hold the last reference; the sender is freed when it lets go.
}

} // namespace Veridock::QDependent
