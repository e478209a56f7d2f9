#include "qdependent/RemoteLogSender.h"

#include "core/GlobalSettings.h"

#include <QEventLoop>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <mutex>

namespace Veridock::QDependent {

namespace {

// A collector that accepts the connection and never answers would otherwise hold the queue,
// and the process at exit, for ever.
constexpr int kTransferTimeoutMs = 30000;
// How long switching posting off lets the upload in progress finish before cutting it.
constexpr int kShutdownGraceMs = 5000;

} // namespace

void RemoteLogSender::Upload(const std::string& url, const QString& line)
{
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.put(request, line.toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    {
        std::lock_guard<std::mutex> lock(inFlightMutex);
        inFlight = reply;
        if (shuttingDown)
            CutAfterGrace(reply);
    }
    if (!reply->isFinished())
        loop.exec();
    {
        std::lock_guard<std::mutex> lock(inFlightMutex);
        inFlight = nullptr;
    }
    // A failed upload is lost on purpose: logging must never hold up the work it reports on.
    reply->deleteLater();
}

void RemoteLogSender::CutAfterGrace(QNetworkReply* reply)
{
    // Runs on the upload's own thread, where the reply lives; dropped if the reply is gone.
    QMetaObject::invokeMethod(
        reply, [reply] { QTimer::singleShot(kShutdownGraceMs, reply, &QNetworkReply::abort); }, Qt::QueuedConnection);
}

RemoteLogSender::RemoteLogSender()
{
    worker.Start();
}

RemoteLogSender::~RemoteLogSender()
{
    Shutdown();
}

void RemoteLogSender::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(inFlightMutex);
        shuttingDown = true;
        if (inFlight)
            CutAfterGrace(inFlight);
    }
    worker.Stop();
}

void RemoteLogSender::Post(const QString& line)
{
    const std::string url = Core::GlobalSettings::Instance().logUrl();
    if (url.empty())
        return;
    worker.Post([this, url, line] { Upload(url, line); });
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
