#include "branch/WindowQuestions.h"

#include "branch/CryptoProForm.h"
#include "branch/OpenQuestions.h"
#include "branch/VersionMismatchDialog.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include <future>
#include <memory>

namespace Veridock::Branch {

namespace {

// An answer on its way to the waiting worker, given once: by the user, or "no" when the question
// goes away or the application quits without one.
template <typename T> class PendingAnswer
{
public:
    explicit PendingAnswer(T no) : no_(std::move(no)) {}
    std::future<T> Future() { return promise_.get_future(); }
    void Give(const T& value)
    {
        if (given_)
            return;
        given_ = true;
        promise_.set_value(value);
    }
    void GiveNo() { Give(no_); }
    bool Given() const { return given_; }

private:
    std::promise<T> promise_;
    const T no_;
    bool given_ = false; // touched on the user-interface thread only
};

// Shows the question on the user-interface thread and blocks the calling worker until its answer.
// context names the records of a question that cannot be asked.
template <typename T, typename Show> T AskOnInterfaceThread(const char* context, T no, Show show)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        Core::LogFailure(context, "no application object to ask the user through");
        return no;
    }
    // Waiting here would stop the very event loop that must show the question.
    if (QThread::currentThread() == application->thread()) {
        Core::LogFailure(context, "called on the user-interface thread");
        return no;
    }
    auto answer = std::make_shared<PendingAnswer<T>>(no);
    std::future<T> future = answer->Future();
    // An event loop that ends before the posted call runs would leave this thread waiting while
    // the application's destructor waits for it; the quit answers "no" instead.
    const QMetaObject::Connection quitting =
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [answer] { answer->GiveNo(); });
    // Only the queued call holds the answer, so a call dropped unrun breaks the promise.
    QMetaObject::invokeMethod(
        application, [answer, show] { show(answer); }, Qt::QueuedConnection);
    answer.reset();
    T result = no;
    try {
        result = future.get();
    } catch (const std::future_error&) {
        // The posted call was dropped with the application before it could ask.
        Core::LogFailure(context, "the question was never shown");
    }
    QObject::disconnect(quitting);
    return result;
}

void ShowVersionDialog(const std::shared_ptr<PendingAnswer<bool>>& answer)
{
    auto* dialog = new VersionMismatchDialog(nullptr, VersionMismatchDialog::kWindowFlags);
    auto finish = [answer, dialog](bool install) {
        answer->Give(install);
        dialog->hide();
        // Never deleted inside its own signal.
        dialog->deleteLater();
    };
    QObject::connect(dialog, &VersionMismatchDialog::answer, dialog, finish, Qt::DirectConnection);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, dialog, [finish] { finish(false); });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->GiveNo(); });
    dialog->show();
}

// The form as its own window with a title bar and no close button.
void ShowForm(const std::shared_ptr<PendingAnswer<Core::CspUser>>& answer, const CryptoProForm::OpenAsUser& openAsUser)
{
    auto* form = new CryptoProForm(
        nullptr, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint, openAsUser);
    QObject::connect(form, &CryptoProForm::UserEntered, form, [answer, form](const Core::CspUser& user) {
        if (answer->Given())
            return;
        answer->Give(user);
        form->hide();
        form->deleteLater();
    });
    // A form torn down unanswered (the application ending) must not leave the worker waiting.
    QObject::connect(form, &QObject::destroyed, [answer] { answer->GiveNo(); });
    form->show();
}

} // namespace

WindowQuestions::WindowQuestions(std::function<bool(const std::string&, const std::string&)> openAsUser)
    : openAsUser(std::move(openAsUser))
{
}

Core::UserQuestions::Answer WindowQuestions::InstallWithFullUi(const Core::Package&)
{
    const bool install = AskOnInterfaceThread<bool>("AskInstallWithFullUi", false, ShowVersionDialog);
    return install ? Answer::Yes : Answer::No;
}

Core::CspUser WindowQuestions::CspUserData()
{
    return AskOnInterfaceThread<Core::CspUser>(
        "Veridock::QDependent::CryptoProDownloader::AskUser", Core::CspUser{},
        [open = openAsUser](const std::shared_ptr<PendingAnswer<Core::CspUser>>& answer) { ShowForm(answer, open); });
}

bool WindowQuestions::ConfirmClose()
{
    QMessageBox box;
    box.setObjectName(QStringLiteral("closeQuestion"));
    box.setWindowTitle(QStringLiteral("tavrel-installer"));
    box.setText(QStringLiteral("Вы действительно хотите закрыть Веридок?\nПри нажатии кнопки \"Да\" установка "
                               "программного обеспечения будет прекращена, а приложение будет закрыто. Уже "
                               "установленные программы удалены не будут.\nПри нажатии кнопки \"Нет\" установка "
                               "продолжится."));
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    yes->setObjectName(QStringLiteral("yesButton"));
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    no->setObjectName(QStringLiteral("noButton"));
    box.setDefaultButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void WindowQuestions::DeclineOpen()
{
    OpenQuestions::DeclineAll();
}

} // namespace Veridock::Branch
