#include "app/Composition.h"

#include "branch/MainWindow.h"
#include "branch/WindowQuestions.h"
#include "platform/PackageFactory.h"
#include "platform/Services.h"
#include "qdependent/CoreConnector.h"

namespace Veridock::App {

QDependent::Services PlatformServices()
{
    QDependent::Services services{Platform::CoreServices(), Platform::CryptoServices()};
    services.core.package = Platform::PackageMaker(services.core, services.crypto);
    return services;
}

QDependent::MainWindowMaker WindowMaker(const QDependent::Services& services)
{
    return [services]() -> std::unique_ptr<QDependent::MainWindow> {
        auto questions = std::make_shared<Branch::WindowQuestions>(services.core.openAddressAsUser);
        return std::make_unique<Branch::MainWindow>(
            QDependent::CoreConnector::Create(nullptr, services, std::move(questions)));
    };
}

} // namespace Veridock::App
