#include "qdependent/RemoteLogSender.h"

#include "core/GlobalSettings.h"
#include "qdependent/CollectorConnection.h"

#include <QUrl>

#include <memory>

namespace Veridock::QDependent {

RemoteLogSender::RemoteLogSender() : thread([this] { Run(); }) {}

RemoteLogSender::~RemoteLogSender()
{
    // No record here: a sender never switched off goes with the logger itself at process exit.
    Stop();
}

void RemoteLogSender::Shutdown()
{
    if (const size_t dropped = Stop(); dropped > 0)
        Core::Log(std::to_string(dropped) + " lines not sent", Core::LogLevel::Warn, false);
}

size_t RemoteLogSender::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!flushDeadline)
            flushDeadline = std::chrono::steady_clock::now() + kExitFlush;
    }
    wake.notify_all();
    if (!thread.joinable())
        return 0;
    thread.join();
    return notSent;
}

void RemoteLogSender::Post(const QString& line)
{
    std::string url = Core::GlobalSettings::Instance().logUrl();
    if (url.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (flushDeadline)
            return;
        queue.push_back({std::move(url), line});
    }
    wake.notify_one();
}

void RemoteLogSender::Post(const std::string& line)
{
    Post(QString::fromUtf8(line.data(), static_cast<int>(line.size())));
}

bool RemoteLogSender::FlushRanOut()
{
    std::lock_guard<std::mutex> lock(mutex);
    return flushDeadline && std::chrono::steady_clock::now() >= *flushDeadline;
}

std::optional<RemoteLogSender::Line> RemoteLogSender::Next()
{
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [this] { return !queue.empty() || flushDeadline; });
    if (queue.empty() || (flushDeadline && std::chrono::steady_clock::now() >= *flushDeadline))
        return std::nullopt;
    Line line = std::move(queue.front());
    queue.pop_front();
    return line;
}

void RemoteLogSender::Run()
{
    // Made and used on this thread only, so that its socket lives here.
    CollectorConnection connection;
    size_t cut = 0;
    while (std::optional<Line> line = Next()) {
        // A failed upload is lost on purpose: logging must never hold up the work it reports on.
        if (!connection.Put(QUrl(QString::fromStdString(line->url), QUrl::TolerantMode), line->text.toUtf8(),
                            [this] { return FlushRanOut(); }) &&
            FlushRanOut())
            cut = 1;
    }
    std::lock_guard<std::mutex> lock(mutex);
    notSent = cut + queue.size();
    queue.clear();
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
