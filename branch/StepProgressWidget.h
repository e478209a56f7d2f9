#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QVBoxLayout;

namespace Veridock::Branch {

// The step indicator of the navigation bar: "Проверка ПК", then "Настройка ПК", and "Проверка ЭП"
// once the user takes that third step; until then the indicator shows two steps.
// Step i's labels are named "stepIcon<i>", "stepTitle<i>" and "stepLine<i>", its row "stepFrame<i>".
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
    bool ThirdStepShown() const { return thirdShown; }

public slots:
    // Marks the current step done and moves on; the last step stays current once done.
    void onNextStep();
    // Back to the start: every step pending, the first one current, the third step hidden again.
    void onFirstStep();
    // Shows the third step, pending; the next onNextStep makes it current.
    void onThirdStep();

private:
    struct Step
    {
        QLabel* icon = nullptr;
        QLabel* title = nullptr;
        int state = Pending;
        QLabel* line = nullptr;
        QWidget* frame = nullptr;
    };

    void SetState(Step& step, int state);
    void ShowThirdStep(bool show);
    int ShownSteps() const { return thirdShown ? 3 : 2; }

    QVBoxLayout* stepsLayout;
    std::array<Step, 3> steps;
    int current = 0;
    bool thirdShown = false;
};

} // namespace Veridock::Branch
