#include "qdependent/Application.h"

#include "qdependent/MainWindow.h"
#include "qdependent/MetaTypes.h"
#include "qdependent/TlsTrust.h"

#include "resources/Resources.h"

#include "core/Factories.h"
#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/SystemInfoCollector.h"
#include "core/WebBrowser.h"

#include <filesystem>

namespace Veridock::QDependent {

using Core::GlobalSettings;

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    Resources::Init();
    TrustExtraCertificateAuthority();
    GlobalSettings::Instance().worker()->Start();
}

Application::~Application()
{
    GlobalSettings::Instance().worker()->Stop();
    mainWindow.reset();
}

namespace {

void TakeSystemIdentity(GlobalSettings& settings)
{
    std::unique_ptr<Core::SystemInfoCollector> collector = Core::CreateSystemInfoCollector();
    if (!collector)
        return;
    settings.isAdmin() = collector->IsElevated();
    settings.guid() = collector->NewGuid();
    settings.fingerprint() = collector->Fingerprint();
    settings.dataFolder() = collector->AppDataFolder() / "Veridock";
    std::filesystem::create_directory(settings.dataFolder());
    settings.downloadsFolder() = settings.dataFolder() / "Downloads";
    std::filesystem::create_directory(settings.downloadsFolder());
}

} // namespace

int Application::Init()
{
    GlobalSettings& settings = GlobalSettings::Instance();
    TakeSystemIdentity(settings);

    MetaTypes::RegisterAll();
    settings.application() = this;

    Core::OpenLogFile();
    Core::Log("Guid: " + settings.guid() + " Fingerprint: " + settings.fingerprint(), Core::LogLevel::Trace, false);

    if (std::unique_ptr<Core::WebBrowser> browser = Core::CreateWebBrowser(static_cast<int>(Core::WebBrowserType::None))) {
        if (browser->Init(-1))
            settings.defaultBrowser() = std::move(browser);
    }

    mainWindow = CreateMainWindow();
    if (mainWindow && mainWindow->Init()) {
        mainWindow->show();
        return 0;
    }
    return 1;
}

} // namespace Veridock::QDependent
