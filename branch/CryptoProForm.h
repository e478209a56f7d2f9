#pragma once

#include <QWidget>

#include "core/UserQuestions.h"

#include <functional>
#include <string>

class QCloseEvent;
class QKeyEvent;

namespace Veridock::Branch {

namespace Ui {
class CryptoProForm;
}

// Asks for the personal data that the vendor's service needs before it hands out the CSP.
class CryptoProForm : public QWidget
{
    Q_OBJECT
public:
    // All three empty means that the user gave no data.
    using User = Core::CspUser;
    // Opens an address in the signed-in user's browser (the platform's service); context names the
    // records of a failure.
    using OpenAsUser = std::function<bool(const std::string& context, const std::string& address)>;

    explicit CryptoProForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                           OpenAsUser openAsUser = {});
    ~CryptoProForm() override;

signals:
    void UserEntered(Veridock::Core::CspUser user);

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

} // namespace Veridock::Branch
