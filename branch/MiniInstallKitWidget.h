#pragma once

#include <QWidget>

class QFrame;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace Veridock::Branch {

// The summary card of the chosen provider, token drivers and browser, with "Изменить"
// ("changeKitButton"). The rows are "providerRow", "tokenDriversRow" and "browserRow".
class MiniInstallKitWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MiniInstallKitWidget(QWidget* parent = nullptr);

    void SetProvider(QWidget* widget);
    void SetTokenDrivers(QWidget* icon, QWidget* label);
    void SetBrowser(QWidget* icon, QWidget* label);

signals:
    void ChangeKitButtonClicked();

private:
    QVBoxLayout* outerLayout;
    QFrame* card;
    QVBoxLayout* cardLayout;
    QFrame* providerRow;
    QHBoxLayout* providerLayout;
    QFrame* tokenDriversRow;
    QHBoxLayout* tokenDriversLayout;
    QFrame* browserRow;
    QHBoxLayout* browserLayout;
    QFrame* buttonRow;
    QPushButton* changeButton;
};

} // namespace Veridock::Branch
