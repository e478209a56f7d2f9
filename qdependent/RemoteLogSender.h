#pragma once

#include "core/Log.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Veridock::QDependent {

// Uploads posted log lines one by one, each as an HTTPS PUT in the order they were posted, on a
// thread of its own that keeps one connection to the collector.
class RemoteLogSender : public Core::RemoteLogSink
{
public:
    // How long switching posting off keeps sending what is queued: the last records of a run say
    // why it ended, but a collector that does not answer must not hold the exit longer than this.
    static constexpr std::chrono::milliseconds kExitFlush{3000};

    RemoteLogSender();
    ~RemoteLogSender() override;
    RemoteLogSender(const RemoteLogSender&) = delete;
    RemoteLogSender& operator=(const RemoteLogSender&) = delete;

    void Post(const QString& line);
    void Post(const std::string& line) override;
    // Keeps sending the queued lines for at most kExitFlush, then drops the rest with a count in
    // the local log, and stops the thread. Later posts are ignored.
    void Shutdown();

private:
    struct Line
    {
        std::string url;
        QString text;
    };

    void Run();
    // Flushes, stops the thread and answers how many lines were dropped (once; 0 afterwards).
    size_t Stop();
    // The next line to send; nothing once the queue is empty after Shutdown or the flush ran out.
    std::optional<Line> Next();
    bool FlushRanOut();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Line> queue;
    std::optional<std::chrono::steady_clock::time_point> flushDeadline;
    size_t notSent = 0;
    // Last member: it starts once the members above exist.
    std::thread thread;
};

// true: posted records are uploaded from now on; false: the sender is switched off (flushing its
// queue for a bounded time) and released. Threads inside Log keep the sender they already hold
// until they return.
void EnableRemoteLog(bool enable);

} // namespace Veridock::QDependent
