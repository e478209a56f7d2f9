#include "branch/StepProgressWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace Veridock::Branch {

namespace {

const char* const kCurrentTitleStyle = "font-family: Ubuntu;font-size: 14px;font-weight: 500;line-height: 20px;"
                                       "letter-spacing: 0px;text-align: left;";
const char* const kTitleStyle = "font-family: Ubuntu;font-size: 14px;font-weight: 400;line-height: 20px;"
                                "letter-spacing: 0px;text-align: left;color: #1D3F66;";

const char* StepPicture(int state)
{
    switch (state) {
    case StepProgressWidget::Current:
        return ":/branch/icons/focus-step.png";
    case StepProgressWidget::Done:
        return ":/branch/icons/success-step.png";
    default:
        return ":/branch/icons/default-step.png";
    }
}

QPixmap Scaled(const char* path, int width, int height)
{
    return QPixmap(QString::fromLatin1(path)).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

StepProgressWidget::StepProgressWidget(QWidget* parent) : QWidget(parent), stepsLayout(new QVBoxLayout(this))
{
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    stepsLayout->setSpacing(0);
    stepsLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const std::array<QString, 3> titles{QStringLiteral("Проверка ПК"), QStringLiteral("Настройка ПК"),
                                        QStringLiteral("Проверка ЭП")};
    for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
        Step& step = steps[i];
        auto* frame = new QFrame(this);
        step.frame = frame;
        frame->setObjectName(QStringLiteral("stepFrame%1").arg(i));
        auto* frameLayout = new QHBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        frameLayout->setAlignment(Qt::AlignLeft);
        step.icon = new QLabel(frame);
        step.icon->setObjectName(QStringLiteral("stepIcon%1").arg(i));
        step.title = new QLabel(titles[i], frame);
        step.title->setObjectName(QStringLiteral("stepTitle%1").arg(i));
        step.line = new QLabel(this);
        step.line->setObjectName(QStringLiteral("stepLine%1").arg(i));
        frameLayout->addWidget(step.icon);
        frameLayout->addWidget(step.title);
        stepsLayout->addWidget(frame);
        // Lines stand between steps; the last step's line has no place.
        if (i + 1 < static_cast<int>(steps.size()))
            stepsLayout->addWidget(step.line);
        else
            step.line->hide();
    }
    for (Step& step : steps)
        SetState(step, Pending);
    current = 0;
    SetState(steps[current], Current);
    ShowThirdStep(false);
}

void StepProgressWidget::ShowThirdStep(bool show)
{
    thirdShown = show;
    steps[2].frame->setVisible(show);
    steps[1].line->setVisible(show);
}

int StepProgressWidget::StateOf(int step) const
{
    return (step >= 0 && step < static_cast<int>(steps.size())) ? steps[step].state : Pending;
}

void StepProgressWidget::SetState(Step& step, int state)
{
    step.state = state;
    step.title->setStyleSheet(QString::fromLatin1(state == Current ? kCurrentTitleStyle : kTitleStyle));
    step.icon->setPixmap(Scaled(StepPicture(state), 20, 20));
    // Heard, not only seen: which step is current and which are done.
    const QString stateName = state == Current ? QStringLiteral("текущий шаг")
                              : state == Done  ? QStringLiteral("выполнено")
                                               : QStringLiteral("предстоит");
    step.frame->setAccessibleName(step.title->text() + QStringLiteral(": ") + stateName);
    step.title->setAccessibleName(step.frame->accessibleName());
    step.line->setPixmap(
        Scaled(state == Done ? ":/branch/icons/focus-line.png" : ":/branch/icons/default-line.png", 131, 60));
}

void StepProgressWidget::onNextStep()
{
    SetState(steps[current], Done);
    if (current + 1 < ShownSteps()) {
        ++current;
        SetState(steps[current], Current);
    }
}

void StepProgressWidget::onFirstStep()
{
    for (Step& step : steps)
        SetState(step, Pending);
    current = 0;
    SetState(steps[current], Current);
    ShowThirdStep(false);
}

void StepProgressWidget::onThirdStep()
{
    ShowThirdStep(true);
}

} // namespace Veridock::Branch
