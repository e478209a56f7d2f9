#pragma once

#include <QMainWindow>

#include <functional>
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

// Makes the branded window (no parent, default flags), or nothing where none is built in; given by
// whoever composes the program.
using MainWindowMaker = std::function<std::unique_ptr<MainWindow>()>;

} // namespace Veridock::QDependent
