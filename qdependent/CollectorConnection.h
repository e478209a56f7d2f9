#pragma once

#include <QByteArray>
#include <QSslSocket>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace Veridock::QDependent {

// One kept-alive connection to the log collector, used by one thread for one request at a time.
// Each request goes out in a single write on a socket without Nagle's delay: Qt's own HTTP stack
// writes the head and the body separately and then waits for the peer's delayed acknowledgement.
class CollectorConnection
{
public:
    using Clock = std::chrono::steady_clock;
    // Asked while a request is under way; true abandons it at once (the exit flush ran out).
    using GiveUp = std::function<bool()>;

    CollectorConnection();
    ~CollectorConnection();
    CollectorConnection(const CollectorConnection&) = delete;
    CollectorConnection& operator=(const CollectorConnection&) = delete;

    // Sends body as one text/plain PUT to url and waits for the whole answer. True when an answer
    // came (any status: the collector's verdict is not ours to act on). A request on a reused
    // connection that the peer had already closed is sent once more on a fresh one, since it never
    // reached the collector.
    bool Put(const QUrl& url, const QByteArray& body, const GiveUp& giveUp);

private:
    enum class Outcome
    {
        Answered,
        Failed,
        StaleConnection
    };

    Outcome Exchange(const QUrl& url, const QByteArray& request, const GiveUp& giveUp, bool reused);
    void Open(const QUrl& url);
    void Close();

    std::unique_ptr<QSslSocket> socket;
    QString host;
    int port = 0;
    bool encrypted = false;
};

} // namespace Veridock::QDependent
