#pragma once

#include <QWidget>

class QCloseEvent;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Veridock::Branch {

// Warns that the ViPNet CSP about to be installed was not tested with this Windows and asks whether to
// run its own installer. Answers once through `answer`; the owner hides and deletes it.
class VersionMismatchDialog : public QWidget
{
    Q_OBJECT
public:
    // A titled window with a minimize button only: no close button in the title bar.
    static constexpr Qt::WindowFlags kWindowFlags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;

    explicit VersionMismatchDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = kWindowFlags);

signals:
    // true: install with the installer's own interface; false: do not install.
    void answer(bool install);

protected:
    // The window system can still close the window; that counts as "do not install" so that the
    // installation waiting for the answer goes on.
    void closeEvent(QCloseEvent* event) override;

private:
    void Answer(bool install);

    QVBoxLayout* verticalLayout;
    QLabel* label;
    QFrame* frame;
    QHBoxLayout* horizontalLayout;
    QPushButton* noInstallButton;
    QPushButton* standartInstallButton;
    bool answered = false;
};

} // namespace Veridock::Branch
