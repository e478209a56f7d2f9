#pragma once

#include <QWidget>

#include <string>

class QCloseEvent;
class QKeyEvent;

namespace Veridock::QDependent {

namespace Ui {
class CryptoProForm;
}

// Asks for the personal data that the vendor's service needs before it hands out the CSP.
class CryptoProForm : public QWidget
{
    Q_OBJECT
public:
    // All three empty means that the user gave no data.
    struct User
    {
        std::string fullName;
        std::string company;
        std::string email;
    };

    explicit CryptoProForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CryptoProForm() override;

signals:
    void UserEntered(Veridock::QDependent::CryptoProForm::User user);

public slots:
    void OnUserInteractionFinished();
    void OnContinueButtonClicked();
    // The user gives no data: the one answer is the empty user, and the form goes.
    void Decline();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Complete() const;

    Ui::CryptoProForm* ui;
    User user;
    // The receiver waits for exactly one answer, so a close after continue must not send another.
    bool reported = false;
};

} // namespace Veridock::QDependent
