#pragma once

#include "qdependent/MainWindow.h"
#include "qdependent/Services.h"

#include <QApplication>

#include <memory>

namespace Veridock::QDependent {

class MainWindow;
class WindowHandOver;

class Application : public QApplication
{
    Q_OBJECT
public:
    // services: the platform's realizations; makeWindow: the branded window over its connector.
    Application(int& argc, char** argv, Services services, MainWindowMaker makeWindow);
    // Switches remote logging off, then stops the shared worker.
    ~Application() override;

    // 0 on success, 1 when no main window could be made ready. Folder failures throw.
    int Init();

    // Start-up measurements and tests end the process once a window is on screen
    // (VERIDOCK_QUIT_WHEN_SHOWN, development builds only).
    static bool QuitWhenShownRequested();

private:
    const Services services;
    const MainWindowMaker makeWindow;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<WindowHandOver> handOver;
};

} // namespace Veridock::QDependent
