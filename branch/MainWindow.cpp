#include "branch/MainWindow.h"

#include "branch/CheckPCScreen.h"
#include "branch/MainWindowForm.h"
#include "branch/StepProgressWidget.h"
#include "qdependent/CoreConnector.h"
#include "qdependent/FrameStartup.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace Veridock::Branch {

MainWindow::MainWindow(QWidget* parent, Qt::WindowFlags flags)
    : MainWindow(QDependent::CoreConnector::Create(), parent, flags)
{
}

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
    QDependent::RunFrameStartup();
    resize(800, 610);
    setWindowTitle(QStringLiteral("Веридок"));

    // Made in the frame that holds it: adding it to the frame's layout then moves it nowhere, and a
    // widget moved to another parent loses the focus its first situation gave it.
    auto* newScreen = new CheckPCScreen(form->screenFrame);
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
    QMessageBox box;
    box.setObjectName(QStringLiteral("closeQuestion"));
    box.setWindowTitle(QStringLiteral("tavrel-installer"));
    box.setText(QStringLiteral("Вы действительно хотите закрыть Веридок?\nПри нажатии кнопки \"Да\" установка "
                               "программного обеспечения будет прекращена, а приложение будет закрыто. Уже "
                               "установленные программы удалены не будут.\nПри нажатии кнопки \"Нет\" установка "
                               "продолжится."));
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    yes->setObjectName(QStringLiteral("yesButton"));
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    no->setObjectName(QStringLiteral("noButton"));
    box.setDefaultButton(no);
    box.exec();
    if (box.clickedButton() != yes) {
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
