// A child process for the exit tests: the application's start-up with remote logging on, then a
// slot that throws while uploads are under way. Its main ends the way the product's main does.
#include "app/Composition.h"
#include "core/Log.h"
#include "qdependent/Application.h"
#include "qdependent/FrameStartup.h"
#include "qdependent/TlsTrust.h"

#include <QTimer>

#include <stdexcept>
#include <string>

using namespace Veridock;

int main(int argc, char** argv)
{
    try {
        const QDependent::Services services = App::PlatformServices();
        QDependent::Application application(argc, argv, services, App::WindowMaker(services));
        QDependent::TrustExtraCertificateAuthority();
        QDependent::RunFrameStartup(services.core);
        for (int i = 0; i < 50; ++i)
            Core::Log("queued line " + std::to_string(i), Core::LogLevel::Info, true);
        QTimer::singleShot(0, &application, [] { throw std::runtime_error("thrown from a slot"); });
        return application.exec();
    } catch (...) {
        return 1;
    }
}
