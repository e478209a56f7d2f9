#include "app/Composition.h"
#include "qdependent/Application.h"
#include "qdependent/QuietOptions.h"
#include "qdependent/QuietRun.h"
#include "qdependent/QuitWhenShown.h"
#include "qdependent/RemoteLogSender.h"
#include "qdependent/WindowHandOver.h"

#include "core/RunLock.h"

#include <QApplication>
#include <QMessageBox>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Veridock::QDependent::QuietOptions;
using Veridock::QDependent::Services;

// A second start of the wizard: the first one's window comes to the front instead. A first start
// that has no window (an unattended run) or does not answer leaves "another run" as the answer,
// told to the person who started us, who otherwise would see nothing happen.
int HandOverToFirstStart(int& argc, char** argv, const Services& services)
{
    QApplication application(argc, argv);
    if (Veridock::QDependent::WindowHandOver::AskFirstStart(services.core, 5000))
        return Veridock::QDependent::ExitDone;
    std::cerr << "veridock: another Veridock run is in progress\n";
    QMessageBox box(QMessageBox::Information, QStringLiteral("Veridock"),
                    QStringLiteral("Компьютер уже настраивается: идёт другой запуск Veridock.\n"
                                   "Дождитесь его окончания и запустите программу снова."),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("alreadyRunningBox"));
    if (Veridock::QDependent::Application::QuitWhenShownRequested()) {
        box.show();
        Veridock::QDependent::QuitWhenShown(&box);
    }
    box.exec();
    return Veridock::QDependent::ExitAlreadyRunning;
}

int RunWindow(int& argc, char** argv, const Services& services)
{
    Veridock::Core::RunLock::State state = Veridock::Core::RunLock::State::Failed;
    const std::unique_ptr<Veridock::Core::RunLock> lock = services.core.runLock(state);
    if (state == Veridock::Core::RunLock::State::Busy)
        return HandOverToFirstStart(argc, argv, services);
    Veridock::QDependent::Application application(argc, argv, services, Veridock::App::WindowMaker(services));
    if (application.Init() != 0)
        return 2;
    const int result = application.exec();
    Veridock::QDependent::EnableRemoteLog(false);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // The command line is read before any Qt object exists: a deployment tool that got it wrong
    // is told so without a window, and Qt never sees (and takes away) switches that are ours.
    const QuietOptions options = QuietOptions::Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    try {
        switch (options.mode) {
        case QuietOptions::Mode::Usage:
            std::cout << QuietOptions::Usage();
            return Veridock::QDependent::ExitDone;
        case QuietOptions::Mode::Bad:
            std::cerr << "veridock: " << options.error << "\n\n" << QuietOptions::Usage();
            return Veridock::QDependent::ExitBadCommandLine;
        case QuietOptions::Mode::Quiet:
            return Veridock::QDependent::RunQuiet(argc, argv, options, Veridock::App::PlatformServices());
        case QuietOptions::Mode::ListKits:
            return Veridock::QDependent::ListKits(argc, argv, Veridock::App::PlatformServices());
        case QuietOptions::Mode::Window:
            break;
        }
        return RunWindow(argc, argv, Veridock::App::PlatformServices());
    } catch (...) {
        // A deployment tool must not count a run that broke off as a set-up computer.
        return options.mode == QuietOptions::Mode::Window ? 1 : Veridock::QDependent::ExitFailed;
    }
}
