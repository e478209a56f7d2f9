#pragma once

#include "qdependent/MainWindow.h"

#include <memory>

class QCloseEvent;

namespace Veridock::QDependent {
class CoreConnector;
}

namespace Veridock::Branch {

namespace Ui {
struct MainWindow;
}
class CheckPCScreen;
class StepProgressWidget;

// The wizard's one window: the navigation bar with the step indicator on the left, the check-PC
// screen on the right. Closing it during a set-up asks first.
class MainWindow : public QDependent::MainWindow
{
    Q_OBJECT
public:
    // The window over its connector, whose questions the window's dialogs answer.
    explicit MainWindow(std::shared_ptr<QDependent::CoreConnector> connector, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~MainWindow() override;

    bool Init() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::MainWindow> form;
    CheckPCScreen* screen = nullptr;
    StepProgressWidget* steps;
    std::shared_ptr<QDependent::CoreConnector> connector;
};

} // namespace Veridock::Branch
