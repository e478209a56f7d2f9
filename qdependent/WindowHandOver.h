#pragma once

#include "core/Services.h"

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace Veridock::QDependent {

// A second start of the wizard while the first still runs brings the first one's window to the
// front and ends, instead of a second window that would set up the same computer at once. The
// first listens on a local socket (a named pipe on Windows) named after the user's data folder;
// the second asks there.
class WindowHandOver : public QObject
{
    Q_OBJECT
public:
    // Listens for later starts; bringToFront runs on this object's thread for each that asks.
    WindowHandOver(const Core::Services& services, std::function<void()> bringToFront, QObject* parent = nullptr);
    ~WindowHandOver() override;
    bool Listening() const;

    // From a later start: true when the first start answered that its window is in front; waits
    // up to timeoutMs for a first start whose window is not listening yet.
    static bool AskFirstStart(const Core::Services& services, int timeoutMs);

private:
    // One user's starts find each other; on the emulated machines of tests, one machine's.
    static QString ServerName(const Core::Services& services);

    std::function<void()> bringToFront;
    QLocalServer* server;
};

} // namespace Veridock::QDependent
