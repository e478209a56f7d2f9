#include "qdependent/Application.h"

#include "qdependent/MainWindow.h"
#include "qdependent/MetaTypes.h"
#include "qdependent/QuitWhenShown.h"
#include "qdependent/RemoteLogSender.h"
#include "qdependent/RunStartup.h"
#include "qdependent/WindowHandOver.h"

#include "resources/Resources.h"

#include "core/Endpoints.h"
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/WebBrowser.h"

#include <cstdlib>
#include <cstring>
#include <future>
#include <utility>

namespace Veridock::QDependent {

using Core::GlobalSettings;

Application::Application(int& argc, char** argv, Services services, MainWindowMaker makeWindow)
    : QApplication(argc, argv), services(std::move(services)), makeWindow(std::move(makeWindow))
{
    Resources::Init();
    GlobalSettings::Instance().worker()->Start();
}

Application::~Application()
{
    // Every way out of main passes here, also an exception from start-up or a slot. The sender's
    // uploads run Qt networking, so it has to stop while the application object still exists:
    // left to static destruction, its join waits for ever on an upload that can no longer finish.
    EnableRemoteLog(false);
    GlobalSettings::Instance().worker()->Stop();
    handOver.reset();
    mainWindow.reset();
    RemoveDownloadsFolder(services.core);
}

bool Application::QuitWhenShownRequested()
{
    const char* value = Core::DevelopmentOverridesAllowed() ? std::getenv("VERIDOCK_QUIT_WHEN_SHOWN") : nullptr;
    return value && *value && std::strcmp(value, "0") != 0;
}

int Application::Init()
{
    GlobalSettings& settings = GlobalSettings::Instance();
    std::future<std::string> fingerprint = TakeSystemIdentity(services.core);

    MetaTypes::RegisterAll();

    // Building the window writes no record, so it can go on while the WMI tool answers; the
    // identity record, which carries the fingerprint, stays the first record of the log file.
    std::unique_ptr<MainWindow> window = makeWindow ? makeWindow() : nullptr;
    OpenRunLog(services.core, std::move(fingerprint));

    if (std::unique_ptr<Core::WebBrowser> browser = Core::Services::Make(services.core.webBrowser)) {
        if (browser->Init(-1))
            settings.defaultBrowser() = std::move(browser);
    }

    mainWindow = std::move(window);
    if (mainWindow && mainWindow->Init()) {
        mainWindow->show();
        MainWindow* window = mainWindow.get();
        handOver = std::make_unique<WindowHandOver>(services.core, [window] {
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            window->show();
            window->raise();
            window->activateWindow();
        });
        if (QuitWhenShownRequested())
            QuitWhenShown(mainWindow.get());
        return 0;
    }
    return 1;
}

} // namespace Veridock::QDependent
