// The demo's hands when nobody is at the screen: the real application and window, driven through
// the default kit the way a user would, with a picture of the window at each step of the wizard.
//   veridock-demo-pilot [--keyboard] PICTURE_FOLDER
// Exits 0 once the wizard has finished and the window has been closed by its own button. With
// --keyboard every move is a key (Tab, Space, Enter, the form's letters) sent to whatever holds
// the focus, each picture shows where the focus is, and the accessible states of the kit tiles
// are printed before and after the choice.
#include "WizardDriver.h"
#include "app/Composition.h"

#include "qdependent/Application.h"
#include "qdependent/RemoteLogSender.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <string>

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
            if (!WaitFor(
                    [&] {
                        return Visible(window, QStringLiteral("infoPopup")) ||
                               Visible(window, QStringLiteral("warningPopup"));
                    },
                    20000))
                return Fail("the signature check did not open its page");
            Picture(window, "signature-check-page");
        }
        Click(window, QStringLiteral("finishConfigureButton"));
        return true;
    }

    bool RunByKeyboard()
    {
        QWidget* window = nullptr;
        if (!WaitFor([&] { return (window = TopLevel(QStringLiteral("MainWindow"))) != nullptr; }, 10000))
            return Fail("the window did not open");
        window->activateWindow();
        WaitFor([&] { return QApplication::activeWindow() == window; }, 3000);
        Picture(window, "keys-kit-selection");
        PrintTiles(window, "before the choice");
        // Kit 0 (the default is kit 1): the kit choice is one Tab stop, on its checked tile; the
        // arrow keys move the choice along the open provider's tiles, as in any radio group.
        auto* tile = Find<QPushButton>(window, QStringLiteral("option0"));
        auto* checked = Find<QPushButton>(window, QStringLiteral("option1"));
        if (!tile || !checked || !TabTo(checked))
            return Fail("Tab never reached the kit choice");
        for (int i = 0; i < 3 && !tile->hasFocus(); ++i)
            Key(Qt::Key_Right);
        if (!tile->hasFocus())
            return Fail("the arrow keys never reached the kit's tile");
        Key(Qt::Key_Space);
        Picture(window, "keys-kit-chosen");
        PrintTiles(window, "after the choice");
        Key(Qt::Key_Return); // not taken by the tile: the page's main button
        QTest::qWait(400);
        Picture(window, "keys-check-running");
        if (!WaitFor([&] { return Focused(QStringLiteral("startConfigureButton")); }, 90000))
            return Fail("focus never reached \"Перейти к настройке\"");
        Picture(window, "keys-check-done");
        Key(Qt::Key_Return);
        QTest::qWait(800);
        Picture(window, "keys-setup-running");
        bool formDone = false;
        if (!WaitFor(
                [&] {
                    if (!formDone)
                        if (QWidget* form = TopLevel(QStringLiteral("CryptoProForm"))) {
                            formDone = FillFormByKeys(form);
                            // A window manager gives the main window back its activation.
                            window->activateWindow();
                        }
                    return Focused(QStringLiteral("checkSign"));
                },
                180000))
            return Fail("focus never reached \"Проверить ЭП\"");
        Picture(window, "keys-setup-finished");
        Key(Qt::Key_Return);
        QTest::qWait(1500);
        Picture(window, "keys-signature-check");
        if (!WaitFor([&] { return Visible(window, QStringLiteral("infoPopup")); }, 20000))
            return Fail("the signature check did not open its page");
        if (!TabTo(Find<QPushButton>(window, QStringLiteral("finishConfigureButton"))))
            return Fail("Tab never reached \"Завершить настройку\"");
        Picture(window, "keys-finish-focused");
        Key(Qt::Key_Space);
        return true;
    }

private:
    // The focus inside the main window, whether or not the window is active at the moment.
    static QWidget* FocusOf(const QString& topLevel)
    {
        QWidget* window = TopLevel(topLevel);
        return window ? window->focusWidget() : nullptr;
    }
    static bool Focused(const QString& name)
    {
        QWidget* focus = FocusOf(QStringLiteral("MainWindow"));
        return focus && focus->objectName() == name;
    }
    // The key goes where the keyboard's would: to the widget with the focus.
    static void Key(Qt::Key key, const QString& text = QString())
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            focus = FocusOf(QStringLiteral("MainWindow"));
        if (!focus)
            return;
        if (text.isEmpty())
            QTest::keyClick(focus, key);
        else
            QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, text, Qt::NoModifier);
        QTest::qWait(30);
    }
    static bool TabTo(QWidget* target)
    {
        QWidget* window = target ? target->window() : nullptr;
        for (int i = 0; target && i < 60; ++i) {
            if (window->focusWidget() == target)
                return true;
            Key(Qt::Key_Tab);
        }
        return target && window->focusWidget() == target;
    }
    static void PrintTiles(QWidget* window, const char* when)
    {
        std::printf("tiles %s:", when);
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (!button->objectName().startsWith(QLatin1String("option")) &&
                !button->objectName().startsWith(QLatin1String("browser")))
                continue;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
            const bool checked = face && face->state().checked;
            std::printf(" %s=%s", qPrintable(button->objectName()), checked ? "checked" : "unchecked");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    bool FillFormByKeys(QWidget* form)
    {
        form->activateWindow();
        WaitFor([&] { return QApplication::activeWindow() == form && QApplication::focusWidget(); }, 3000);
        Picture(form, "keys-cryptopro-form");
        for (const QString& field : {QStringLiteral("Иванов Иван Иванович"), QStringLiteral("ivanov@example.org"),
                                     QStringLiteral("ООО Ромашка")}) {
            for (const QChar c : field)
                Key(Qt::Key_unknown, QString(c));
            Key(Qt::Key_Tab);
        }
        Key(Qt::Key_Space); // the consent
        Picture(form, "keys-cryptopro-form-filled");
        Key(Qt::Key_Return);
        return true;
    }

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
    const bool keyboard = argc == 3 && std::string(argv[1]) == "--keyboard";
    if (argc != 2 && !keyboard) {
        std::fprintf(stderr, "usage: veridock-demo-pilot [--keyboard] PICTURE_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    const QDependent::Services services = App::PlatformServices();
    QDependent::Application application(appArgc, appArgv, services, App::WindowMaker(services));
    if (application.Init() != 0)
        return 2;
    QDir().mkpath(folder);
    Pilot pilot(folder);
    int result = 1;
    // The pilot runs inside the event loop, as a user's clicks would arrive.
    QTimer::singleShot(0, [&] {
        result = (keyboard ? pilot.RunByKeyboard() : pilot.Run()) ? 0 : 1;
        QCoreApplication::exit(result);
    });
    application.exec();
    QDependent::EnableRemoteLog(false);
    return result;
}
