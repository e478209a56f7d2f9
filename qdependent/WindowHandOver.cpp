#include "qdependent/WindowHandOver.h"

#include "core/Log.h"
#include "core/SystemInfoCollector.h"
#include "core/TextEncoding.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <memory>

namespace Veridock::QDependent {

namespace {

const char* const Context = "Veridock::QDependent::WindowHandOver";
const QByteArray Request = "front\n";
const QByteArray Answer = "done\n";

} // namespace

WindowHandOver::WindowHandOver(const Core::Services& services, std::function<void()> bringToFront, QObject* parent)
    : QObject(parent), bringToFront(std::move(bringToFront)), server(new QLocalServer(this))
{
    const QString name = ServerName(services);
    // Only the holder of the single-run lock listens, so a name still there is a crashed run's.
    QLocalServer::removeServer(name);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        Core::LogFailure(Context, ("listen: " + server->errorString().toStdString()).c_str());
        return;
    }
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() != Request) {
                    socket->disconnectFromServer();
                    return;
                }
                Core::Log(std::string(Context) + ": another start of the program asked for the window",
                          Core::LogLevel::Info, true);
                this->bringToFront();
                socket->write(Answer);
                socket->flush();
            });
        }
    });
}

WindowHandOver::~WindowHandOver() = default;

bool WindowHandOver::Listening() const
{
    return server->isListening();
}

bool WindowHandOver::AskFirstStart(const Core::Services& services, int timeoutMs)
{
    // Only the foreground process may hand the foreground on: this start is it.
    if (services.allowForegroundHandOver)
        services.allowForegroundHandOver();
    // The first start takes the single-run lock before its window is up and listening: a second
    // start in between waits for it rather than calling the first one unreachable.
    QLocalSocket socket;
    const QString name = ServerName(services);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(timeoutMs))
            break;
        if (waited.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(100);
    }
    socket.write(Request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == Answer;
}

QString WindowHandOver::ServerName(const Core::Services& services)
{
    std::unique_ptr<Core::SystemInfoCollector> collector = Core::Services::Make(services.systemInfo);
    const std::string folder = collector ? Core::PathToUtf8(collector->AppDataFolder()) : std::string();
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha256);
    return QStringLiteral("Veridock.Window.") + QString::fromLatin1(digest.toHex().left(24));
}

} // namespace Veridock::QDependent
