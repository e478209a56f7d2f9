#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QVBoxLayout;

namespace Veridock::Branch {

// The two-step indicator of the navigation bar: "Проверка ПК", then "Настройка ПК".
// Step i's labels are named "stepIcon<i>", "stepTitle<i>" and "stepLine<i>".
class StepProgressWidget : public QWidget
{
    Q_OBJECT
public:
    enum StepState
    {
        Pending = 0,
        Current = 1,
        Done = 2,
    };

    explicit StepProgressWidget(QWidget* parent = nullptr);

    int StateOf(int step) const;
    int CurrentStep() const { return current; }

public slots:
    // Marks the current step done and moves on; the last step stays current once done.
    void onNextStep();
    // Back to the start: every step pending, the first one current.
    void onFirstStep();

private:
    struct Step
    {
        QLabel* icon = nullptr;
        QLabel* title = nullptr;
        int state = Pending;
        QLabel* line = nullptr;
    };

    void SetState(Step& step, int state);

    QVBoxLayout* stepsLayout;
    std::array<Step, 2> steps;
    int current = 0;
};

} // namespace Veridock::Branch
