#pragma once

#include <QMainWindow>

#include <memory>

namespace Veridock::QDependent {

// The application's one window; the branded realization finishes start-up in Init.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;
    ~MainWindow() override = default;
    virtual bool Init() = 0;
};

// The branded window (no parent, default flags), or nothing where none is built in.
std::unique_ptr<MainWindow> CreateMainWindow();

} // namespace Veridock::QDependent
