#include "branch/MainWindow.h"

#include "branch/CheckPCScreen.h"
#include "branch/MainWindowForm.h"
#include "branch/StepProgressWidget.h"
#include "qdependent/CoreConnector.h"
#include "qdependent/FrameStartup.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Veridock::Branch {

MainWindow::MainWindow(std::shared_ptr<QDependent::CoreConnector> connector, QWidget* parent, Qt::WindowFlags flags)
    : QDependent::MainWindow(parent, flags), form(std::make_unique<Ui::MainWindow>()), connector(std::move(connector))
{
    form->setupUi(this);
    steps = new StepProgressWidget(form->navigationInfoFrame);
    form->navigationInfoFrameLayout->addWidget(steps);
}

MainWindow::~MainWindow() = default;

bool MainWindow::Init()
{
    QDependent::RunFrameStartup(connector->PlatformServices().core);
    resize(800, 610);
    setWindowTitle(QStringLiteral("Веридок"));

    // Made in the frame that holds it: adding it to the frame's layout then moves it nowhere, and a
    // widget moved to another parent loses the focus its first situation gave it.
    auto* newScreen = new CheckPCScreen(form->screenFrame, connector->PlatformServices().core.webBrowser);
    newScreen->SetConnector(connector);
    connect(newScreen, &CheckPCScreen::NextStepProgressBar, steps, &StepProgressWidget::onNextStep);
    connect(newScreen, &CheckPCScreen::FirstStepProgressBar, steps, &StepProgressWidget::onFirstStep);
    connect(newScreen, &CheckPCScreen::ThirdStepProgressBar, steps, &StepProgressWidget::onThirdStep);
    delete screen;
    form->screenFrameLayout->addWidget(newScreen);
    screen = newScreen;
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!screen || !screen->IsConfiguring())
        return;
    // "Нет" gives back the pause the user had: a stopped set-up stays stopped.
    const bool wasPaused = connector->IsPaused();
    connector->Pause(true);
    if (!connector->Questions().ConfirmClose()) {
        event->ignore();
        connector->Pause(wasPaused);
        return;
    }
    // The run ends here: its open form or dialog is answered "no" and closed, its queue dropped;
    // an installer already running finishes, and the process exits once the worker has stopped.
    connector->AbandonRun();
    event->accept();
}

} // namespace Veridock::Branch
