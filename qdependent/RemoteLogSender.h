#pragma once

#include "core/Log.h"
#include "core/TaskWorker.h"

#include <QString>

#include <mutex>

class QNetworkReply;

namespace Veridock::QDependent {

// Uploads posted log lines one by one, each as an HTTPS PUT, on a worker thread of its own.
class RemoteLogSender : public Core::RemoteLogSink
{
public:
    RemoteLogSender();
    // Lets the upload in progress finish and drops the queued ones.
    ~RemoteLogSender() override;

    void Post(const QString& line);
    void Post(const std::string& line) override;
    // Lets the upload in progress finish (cut after a grace period), drops the queued ones and
    // stops the worker; later posts only queue and are never sent.
    void Shutdown();

private:
    void Upload(const std::string& url, const QString& line);
    void CutAfterGrace(QNetworkReply* reply);

    std::mutex inFlightMutex;
    QNetworkReply* inFlight = nullptr;
    bool shuttingDown = false;
    // Last member: its thread is joined before the members above go away.
    Core::TaskWorker worker;
};

// true: posted records are uploaded from now on; false: the sender is switched off and its
// queue dropped. Threads inside Log keep the sender they already hold until they return.
void EnableRemoteLog(bool enable);

} // namespace Veridock::QDependent
