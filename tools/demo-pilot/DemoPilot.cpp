// The demo's hands when nobody is at the screen: the real application and window, driven through
// the default kit the way a user would, with a picture of the window at each step of the wizard.
//   veridock-demo-pilot PICTURE_FOLDER
// Exits 0 once the wizard has finished and the window has been closed by its own button.
#include "WizardDriver.h"

#include "qdependent/Application.h"
#include "qdependent/RemoteLogSender.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace Veridock;
using namespace Veridock::WizardDriver;

namespace {

class Pilot
{
public:
    explicit Pilot(const QString& folder) : folder_(folder) {}

    void Picture(QWidget* widget, const char* what)
    {
        QTest::qWait(300); // let the last repaint reach the screen before the picture
        const QString file = folder_.filePath(
            QStringLiteral("step-%1-%2.png").arg(++count_, 2, 10, QLatin1Char('0')).arg(QLatin1String(what)));
        widget->grab().save(file);
        std::printf("picture: %s\n", qPrintable(file));
        std::fflush(stdout);
    }

    bool Fail(const char* what)
    {
        if (QWidget* window = TopLevel(QStringLiteral("MainWindow")))
            Picture(window, "stuck");
        std::fprintf(stderr, "demo pilot: %s\n", what);
        return false;
    }

    bool Run()
    {
        QWidget* window = nullptr;
        if (!WaitFor([&] { return (window = TopLevel(QStringLiteral("MainWindow"))) != nullptr; }, 10000))
            return Fail("the window did not open");
        Picture(window, "kit-selection");
        if (!Click(window, QStringLiteral("startCheckingButton")))
            return Fail("no check to start");
        QTest::qWait(400);
        Picture(window, "check-running");
        if (!WaitFor(
                [&] {
                    return Offers(window, QStringLiteral("startConfigureButton")) ||
                           Offers(window, QStringLiteral("finishConfigureButton"));
                },
                90000))
            return Fail("the check did not end");
        Picture(window, "check-done");
        if (Click(window, QStringLiteral("startConfigureButton"))) {
            QTest::qWait(800);
            Picture(window, "setup-running");
            bool formSeen = false;
            if (!WaitFor(
                    [&] {
                        if (!formSeen)
                            if (QWidget* form = TopLevel(QStringLiteral("CryptoProForm")))
                                formSeen = FillForm(form);
                        return Offers(window, QStringLiteral("finishConfigureButton"));
                    },
                    180000))
                return Fail("the set-up did not end");
            Picture(window, "setup-finished");
        }
        if (Click(window, QStringLiteral("checkSign"))) {
            QTest::qWait(1500);
            Picture(window, "signature-check");
            // The page opens in the chosen browser after seven seconds; either popup tells how it went.
            if (!WaitFor([&] { return Visible(window, QStringLiteral("infoPopup")) || Visible(window, QStringLiteral("warningPopup")); }, 20000))
                return Fail("the signature check did not open its page");
            Picture(window, "signature-check-page");
        }
        Click(window, QStringLiteral("finishConfigureButton"));
        return true;
    }

private:
    bool FillForm(QWidget* form)
    {
        Picture(form, "cryptopro-form");
        const Person person{QStringLiteral("Иванов Иван Иванович"), QStringLiteral("ООО «Ромашка»"),
                            QStringLiteral("ivanov@example.org")};
        return FillCryptoProForm(form, person, 15, [&] { Picture(form, "cryptopro-form-filled"); });
    }

    QDir folder_;
    int count_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: veridock-demo-pilot PICTURE_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    QDependent::Application application(appArgc, appArgv);
    if (application.Init() != 0)
        return 2;
    QDir().mkpath(folder);
    Pilot pilot(folder);
    int result = 1;
    // The pilot runs inside the event loop, as a user's clicks would arrive.
    QTimer::singleShot(0, [&] {
        result = pilot.Run() ? 0 : 1;
        QCoreApplication::exit(result);
    });
    application.exec();
    QDependent::EnableRemoteLog(false);
    return result;
}
