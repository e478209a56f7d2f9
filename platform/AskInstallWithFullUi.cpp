#include "platform/Package.h"

#include "core/Log.h"
#include "qdependent/VersionMismatchDialog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <future>
#include <memory>

namespace Veridock::Platform {

namespace {

const char* const Context = "AskInstallWithFullUi";

// The promise is fulfilled once: by the answer, or with "no" when the dialog goes away or the
// application quits without one, so the waiting worker always goes on.
class Answer
{
public:
    std::future<bool> Future() { return promise_.get_future(); }
    void Give(bool install)
    {
        if (given_)
            return;
        given_ = true;
        promise_.set_value(install);
    }

private:
    std::promise<bool> promise_;
    bool given_ = false; // touched on the user-interface thread only
};

void ShowDialog(const std::shared_ptr<Answer>& answer)
{
    using QDependent::VersionMismatchDialog;
    auto* dialog = new VersionMismatchDialog(nullptr, VersionMismatchDialog::kWindowFlags);
    auto finish = [answer, dialog](bool install) {
        answer->Give(install);
        dialog->hide();
        // Never deleted inside its own signal.
        dialog->deleteLater();
    };
    QObject::connect(dialog, &VersionMismatchDialog::answer, dialog, finish, Qt::DirectConnection);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, dialog, [finish] { finish(false); });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->Give(false); });
    dialog->show();
}

} // namespace

bool Package::AskInstallWithFullUi()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        Core::LogFailure(Context, "no application object to ask the user through");
        return false;
    }
    // Waiting here would stop the very event loop that must show the question.
    if (QThread::currentThread() == application->thread()) {
        Core::LogFailure(Context, "called on the user-interface thread");
        return false;
    }
    auto answer = std::make_shared<Answer>();
    std::future<bool> future = answer->Future();
    // An event loop that ends before the posted call runs would leave this thread waiting while
    // the application's destructor waits for it; the quit answers "no" instead.
    const QMetaObject::Connection quitting =
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [answer] { answer->Give(false); });
    QMetaObject::invokeMethod(
        application, [answer] { ShowDialog(answer); }, Qt::QueuedConnection);
    answer.reset();
    bool install = false;
    try {
        install = future.get();
    } catch (const std::future_error&) {
        // The posted call was dropped with the application before it could ask.
        Core::LogFailure(Context, "the question was never shown");
    }
    QObject::disconnect(quitting);
    return install;
}

} // namespace Veridock::Platform
