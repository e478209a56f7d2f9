// Where the wizard's controls are, for hands outside the process: the real application and window
// (against the configuration the environment names) are taken through a kit as a user would, and
// before each click the control's centre is printed in the coordinates of its top-level window.
//   veridock-window-map KIT
// Lines: "click NAME X Y" (main window), "form NAME X Y" (the CryptoPro user form), "size W H" of
// the main window when it changes. The Windows build runs the same layout code with the same fonts,
// so a driver that sends X input events to it can click where this run clicked.
#include "WizardDriver.h"
#include "app/Composition.h"

#include "qdependent/Application.h"
#include "qdependent/RemoteLogSender.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace Veridock;
using namespace Veridock::WizardDriver;

namespace {

class Mapper
{
public:
    explicit Mapper(int kit) : kit_(kit) {}

    bool Run()
    {
        QWidget* window = nullptr;
        if (!WaitFor([&] { return (window = TopLevel(QStringLiteral("MainWindow"))) != nullptr; }, 10000))
            return Fail("the window did not open");
        // The kit tiles are shown once the configuration has arrived.
        if (!WaitFor([&] { return Offers(window, QStringLiteral("startCheckingButton")); }, 30000))
            return Fail("no configuration");
        Size(window);
        if (!ChooseKitPrinting(window))
            return Fail("the kit cannot be chosen");
        if (!ClickPrinting(window, "click", QStringLiteral("startCheckingButton")))
            return Fail("no check to start");
        if (!WaitFor(
                [&] {
                    return Offers(window, QStringLiteral("startConfigureButton")) ||
                           Offers(window, QStringLiteral("finishConfigureButton"));
                },
                90000))
            return Fail("the check did not end");
        Size(window);
        if (Offers(window, QStringLiteral("startConfigureButton"))) {
            ClickPrinting(window, "click", QStringLiteral("startConfigureButton"));
            bool formSeen = false;
            if (!WaitFor(
                    [&] {
                        if (!formSeen)
                            if (QWidget* form = TopLevel(QStringLiteral("CryptoProForm")))
                                formSeen = FillFormPrinting(form);
                        return Offers(window, QStringLiteral("finishConfigureButton"));
                    },
                    180000))
                return Fail("the set-up did not end");
            Size(window);
        }
        return ClickPrinting(window, "click", QStringLiteral("finishConfigureButton"));
    }

private:
    static bool Fail(const char* what)
    {
        std::fprintf(stderr, "veridock-window-map: %s\n", what);
        return false;
    }

    void Size(QWidget* window)
    {
        if (window->size() == lastSize_)
            return;
        lastSize_ = window->size();
        std::printf("size %d %d\n", lastSize_.width(), lastSize_.height());
        std::fflush(stdout);
    }

    static void Print(const char* kind, QWidget* control)
    {
        const QPoint centre = control->mapTo(control->window(), control->rect().center());
        std::printf("%s %s %d %d\n", kind, qPrintable(control->objectName()), centre.x(), centre.y());
        std::fflush(stdout);
    }

    bool ClickPrinting(QWidget* root, const char* kind, const QString& name)
    {
        auto* button = Find<QAbstractButton>(root, name);
        if (!button || !button->isVisible() || !button->isEnabled())
            return false;
        Print(kind, button);
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // As ChooseKit does: the kit's folding group is opened first when it is closed.
    bool ChooseKitPrinting(QWidget* window)
    {
        auto* option = Find<QAbstractButton>(window, QStringLiteral("option%1").arg(kit_));
        if (!option)
            return false;
        if (!option->isVisible()) {
            QWidget* group = option->parentWidget();
            while (group && !group->findChild<QAbstractButton*>(QStringLiteral("header_"), Qt::FindDirectChildrenOnly))
                group = group->parentWidget();
            if (!group)
                return false;
            auto* header = group->findChild<QAbstractButton*>(QStringLiteral("header_"), Qt::FindDirectChildrenOnly);
            Print("click", header);
            QTest::mouseClick(header, Qt::LeftButton);
            if (!WaitFor([&] { return option->isVisible(); }, 2000))
                return false;
        }
        Print("click", option);
        QTest::mouseClick(option, Qt::LeftButton);
        return true;
    }

    bool FillFormPrinting(QWidget* form)
    {
        for (const char* name : {"fullNameLineEdit", "emailLineEdit", "companyLineEdit"})
            if (auto* edit = Find<QLineEdit>(form, QString::fromLatin1(name)))
                Print("form", edit);
        if (auto* consent = Find<QCheckBox>(form, QStringLiteral("licenseCheckBox")))
            Print("form", consent);
        if (auto* next = Find<QAbstractButton>(form, QStringLiteral("continueButton")))
            Print("form", next);
        const Person person{QStringLiteral("Ivanov Ivan"), QStringLiteral("Romashka"),
                            QStringLiteral("ivanov@example.org")};
        return FillCryptoProForm(form, person);
    }

    int kit_;
    QSize lastSize_;
};

} // namespace

int main(int argc, char** argv)
{
    bool ok = false;
    const int kit = argc == 2 ? QString::fromLatin1(argv[1]).toInt(&ok) : -1;
    if (!ok || kit < 0) {
        std::fprintf(stderr, "usage: veridock-window-map KIT\n");
        return 2;
    }
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    const QDependent::Services services = App::PlatformServices();
    QDependent::Application application(appArgc, appArgv, services, App::WindowMaker(services));
    if (application.Init() != 0)
        return 2;
    Mapper mapper(kit);
    int result = 1;
    QTimer::singleShot(0, [&] {
        result = mapper.Run() ? 0 : 1;
        QCoreApplication::exit(result);
    });
    application.exec();
    QDependent::EnableRemoteLog(false);
    return result;
}
