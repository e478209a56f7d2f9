// The demo's hands when nobody is at the screen: the real application and window, driven through
// the default kit the way a user would, with a picture of the window at each step of the wizard.
//   veridock-demo-pilot PICTURE_FOLDER
// Exits 0 once the wizard has finished and the window has been closed by its own button.
#include "qdependent/Application.h"
#include "qdependent/RemoteLogSender.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace Veridock;

namespace {

QWidget* TopLevel(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name) && widget->isVisible())
            return widget;
    return nullptr;
}

bool WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(50);
    }
    return true;
}

QPushButton* Button(QWidget* root, const char* name)
{
    return root ? root->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
}

bool Shows(QWidget* root, const char* name)
{
    QPushButton* button = Button(root, name);
    return button && button->isVisible() && button->isEnabled();
}

bool Visible(QWidget* root, const char* name)
{
    QWidget* widget = root ? root->findChild<QWidget*>(QLatin1String(name)) : nullptr;
    return widget && widget->isVisible();
}

void Type(QLineEdit* edit, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::qWait(15);
    }
}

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
        if (QWidget* window = TopLevel("MainWindow"))
            Picture(window, "stuck");
        std::fprintf(stderr, "demo pilot: %s\n", what);
        return false;
    }

    bool Run()
    {
        QWidget* window = nullptr;
        if (!WaitFor([&] { return (window = TopLevel("MainWindow")) != nullptr; }, 10000))
            return Fail("the window did not open");
        Picture(window, "kit-selection");
        if (!Shows(window, "startCheckingButton"))
            return Fail("no check to start");
        QTest::mouseClick(Button(window, "startCheckingButton"), Qt::LeftButton);
        QTest::qWait(400);
        Picture(window, "check-running");
        if (!WaitFor([&] { return Shows(window, "startConfigureButton") || Shows(window, "finishConfigureButton"); },
                     90000))
            return Fail("the check did not end");
        Picture(window, "check-done");
        if (Shows(window, "startConfigureButton")) {
            QTest::mouseClick(Button(window, "startConfigureButton"), Qt::LeftButton);
            QTest::qWait(800);
            Picture(window, "setup-running");
            bool formSeen = false;
            if (!WaitFor(
                    [&] {
                        if (!formSeen)
                            if (QWidget* form = TopLevel("CryptoProForm"))
                                formSeen = FillForm(form);
                        return Shows(window, "finishConfigureButton");
                    },
                    180000))
                return Fail("the set-up did not end");
            Picture(window, "setup-finished");
        }
        if (Shows(window, "checkSign")) {
            QTest::mouseClick(Button(window, "checkSign"), Qt::LeftButton);
            QTest::qWait(1500);
            Picture(window, "signature-check");
            // The page opens in the chosen browser after seven seconds; either popup tells how it went.
            if (!WaitFor([&] { return Visible(window, "infoPopup") || Visible(window, "warningPopup"); }, 20000))
                return Fail("the signature check did not open its page");
            Picture(window, "signature-check-page");
        }
        if (Shows(window, "finishConfigureButton"))
            QTest::mouseClick(Button(window, "finishConfigureButton"), Qt::LeftButton);
        return true;
    }

private:
    bool FillForm(QWidget* form)
    {
        Picture(form, "cryptopro-form");
        Type(form->findChild<QLineEdit*>(QStringLiteral("fullNameLineEdit")), QStringLiteral("Иванов Иван Иванович"));
        Type(form->findChild<QLineEdit*>(QStringLiteral("companyLineEdit")), QStringLiteral("ООО «Ромашка»"));
        Type(form->findChild<QLineEdit*>(QStringLiteral("emailLineEdit")), QStringLiteral("ivanov@example.org"));
        QTest::mouseClick(form->findChild<QCheckBox*>(QStringLiteral("licenseCheckBox")), Qt::LeftButton);
        Picture(form, "cryptopro-form-filled");
        if (!Shows(form, "continueButton"))
            return false;
        QTest::mouseClick(Button(form, "continueButton"), Qt::LeftButton);
        return true;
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
