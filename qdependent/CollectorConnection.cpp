#include "qdependent/CollectorConnection.h"

#include <QEventLoop>
#include <QNetworkProxyFactory>
#include <QTimer>

namespace Veridock::QDependent {

namespace {

// A collector that accepts the request and never answers would otherwise hold the queue for ever.
constexpr auto kTransferTimeout = std::chrono::seconds(30);
// How often a waiting request looks at its give-up condition and its time-out.
constexpr int kCheckIntervalMs = 50;

// Reads one HTTP/1.x answer as it arrives: the head, then a body by length, in chunks, or up to
// the end of the connection.
class AnswerReader
{
public:
    // Takes the bytes received so far; true once the answer is complete.
    bool Feed(const QByteArray& bytes)
    {
        received += bytes.size();
        buffer += bytes;
        while (!done && Step()) {
        }
        return done;
    }
    // The peer closed the connection: completes an answer whose body runs to the end.
    bool Closed()
    {
        if (state == State::UntilClose)
            done = true;
        return done;
    }
    bool Done() const { return done; }
    bool KeepAlive() const { return keepAlive; }
    qint64 Received() const { return received; }

private:
    enum class State
    {
        Head,
        Length,
        ChunkSize,
        ChunkData,
        Trailer,
        UntilClose
    };

    bool Step()
    {
        switch (state) {
        case State::Head:
            return ReadHead();
        case State::Length: {
            const qint64 take = qMin<qint64>(remaining, buffer.size());
            buffer.remove(0, static_cast<int>(take));
            remaining -= take;
            done = remaining == 0;
            return !done && !buffer.isEmpty();
        }
        case State::ChunkSize: {
            const int end = buffer.indexOf("\r\n");
            if (end < 0)
                return false;
            bool ok = false;
            remaining = buffer.left(end).split(';').first().trimmed().toLongLong(&ok, 16);
            buffer.remove(0, end + 2);
            if (!ok || remaining < 0)
                return Fail();
            state = remaining == 0 ? State::Trailer : State::ChunkData;
            return true;
        }
        case State::ChunkData: {
            if (buffer.size() < remaining + 2)
                return false;
            buffer.remove(0, static_cast<int>(remaining + 2));
            state = State::ChunkSize;
            return true;
        }
        case State::Trailer: {
            const int end = buffer.indexOf("\r\n");
            if (end < 0)
                return false;
            buffer.remove(0, end + 2);
            done = end == 0;
            return !done;
        }
        case State::UntilClose:
            buffer.clear();
            return false;
        }
        return false;
    }

    bool ReadHead()
    {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        if (status.size() < 2 || !status[0].startsWith("HTTP/1."))
            return Fail();
        const int code = status[1].toInt();
        keepAlive = status[0] != "HTTP/1.0";
        qint64 length = -1;
        bool chunked = false;
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed().toLower();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "transfer-encoding")
                chunked = value.contains("chunked");
            else if (name == "connection")
                keepAlive = value.contains("keep-alive") || (keepAlive && !value.contains("close"));
        }
        if (code >= 100 && code < 200)
            return true; // an interim answer; the real one follows
        if (code == 204 || code == 304 || length == 0) {
            done = true;
        } else if (chunked) {
            state = State::ChunkSize;
        } else if (length > 0) {
            state = State::Length;
            remaining = length;
        } else {
            state = State::UntilClose;
            keepAlive = false;
        }
        return !done;
    }

    bool Fail()
    {
        // An answer we cannot read leaves the connection in an unknown place: end it as complete.
        keepAlive = false;
        done = true;
        return false;
    }

    QByteArray buffer;
    State state = State::Head;
    qint64 remaining = 0;
    qint64 received = 0;
    bool keepAlive = true;
    bool done = false;
};

QByteArray RequestFor(const QUrl& url, const QByteArray& body)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return "PUT " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: keep-alive\r\n\r\n" + body;
}

// The proxy Qt's own HTTP stack would take for this URL (the system's, set at start-up): a bare
// socket would ask for a protocol-less one and miss https_proxy.
QNetworkProxy ProxyFor(const QUrl& url)
{
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::HttpProxy ||
            proxy.type() == QNetworkProxy::Socks5Proxy)
            return proxy;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

} // namespace

CollectorConnection::CollectorConnection() = default;

CollectorConnection::~CollectorConnection()
{
    Close();
}

bool CollectorConnection::Put(const QUrl& url, const QByteArray& body, const GiveUp& giveUp)
{
    const QByteArray request = RequestFor(url, body);
    const bool tls = url.scheme() == "https";
    const bool sameEnd = socket && socket->state() == QAbstractSocket::ConnectedState && encrypted == tls &&
                         host == url.host() && port == url.port(tls ? 443 : 80);
    if (!sameEnd)
        Close();
    Outcome outcome = Exchange(url, request, giveUp, sameEnd);
    if (outcome == Outcome::StaleConnection) {
        Close();
        outcome = Exchange(url, request, giveUp, false);
    }
    return outcome == Outcome::Answered;
}

CollectorConnection::Outcome CollectorConnection::Exchange(const QUrl& url, const QByteArray& request,
                                                           const GiveUp& giveUp, bool reused)
{
    // First: it gives this thread its event dispatcher, without which a new socket's notifiers
    // are never registered and its connection never completes.
    QEventLoop loop;
    if (!socket)
        Open(url);
    AnswerReader reader;
    bool closed = false;
    bool failed = false;
    {
        // Holds the connections below: they end with this block, the socket lives on.
        QObject context;
        QObject::connect(socket.get(), &QIODevice::readyRead, &context, [&] {
            if (reader.Feed(socket->readAll()))
                loop.quit();
        });
        QObject::connect(socket.get(), &QAbstractSocket::disconnected, &context, [&] {
            closed = true;
            loop.quit();
        });
        QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &context, [&](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError)
                closed = true;
            else
                failed = true;
            loop.quit();
        });
        const auto timeout = Clock::now() + kTransferTimeout;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &context, [&] {
            if (giveUp() || Clock::now() >= timeout) {
                failed = true;
                loop.quit();
            }
        });
        check.start(kCheckIntervalMs);
        socket->write(request);
        if (!reader.Feed(socket->readAll()) && !giveUp())
            loop.exec();
    }
    if (reader.Done() || (closed && !failed && reader.Closed())) {
        if (!reader.KeepAlive() || closed)
            Close();
        return Outcome::Answered;
    }
    const bool stale = reused && closed && !failed && reader.Received() == 0;
    Close();
    return stale ? Outcome::StaleConnection : Outcome::Failed;
}

void CollectorConnection::Open(const QUrl& url)
{
    encrypted = url.scheme() == "https";
    host = url.host();
    port = url.port(encrypted ? 443 : 80);
    socket = std::make_unique<QSslSocket>();
    socket->setProxy(ProxyFor(url));
    QObject::connect(socket.get(), &QAbstractSocket::connected, socket.get(),
                     [s = socket.get()] { s->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    if (encrypted)
        socket->connectToHostEncrypted(host, static_cast<quint16>(port));
    else
        socket->connectToHost(host, static_cast<quint16>(port));
}

void CollectorConnection::Close()
{
    if (!socket)
        return;
    socket->abort();
    socket.reset();
}

} // namespace Veridock::QDependent
