#pragma once

#include "core/GlobalSettings.h"
#include "core/WebBrowser.h"

#include "support/PlatformServices.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <memory>

namespace Veridock::Test {

// A fresh emulated machine with the given browser options of veridock-machine init, made the
// process's machine; start-up's default browser is taken from it as the application does.
class BrowserMachine
{
public:
    explicit BrowserMachine(const QStringList& browsers)
    {
        const QString tool = QString::fromLocal8Bit(std::getenv("VERIDOCK_BUILD_DIR")) +
                             QStringLiteral("/tools/machine/veridock-machine");
        const QString folder = QString::fromStdString((dir / "machine").string());
        ok = QProcess::execute(tool, QStringList{"--machine", folder, "init"} + browsers) == 0;
        setenv("VERIDOCK_MACHINE", folder.toLocal8Bit().constData(), 1);
        std::shared_ptr<Core::WebBrowser>& current = Core::GlobalSettings::Instance().defaultBrowser();
        current.reset();
        std::unique_ptr<Core::WebBrowser> browser = CoreServices().webBrowser();
        if (browser && browser->Init(-1))
            current = std::move(browser);
    }
    ~BrowserMachine() { Core::GlobalSettings::Instance().defaultBrowser().reset(); }

    bool ok = false;

private:
    TempDir dir;
};

} // namespace Veridock::Test
