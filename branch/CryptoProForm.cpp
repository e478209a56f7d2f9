#include "branch/CryptoProForm.h"

#include "branch/CryptoProFormUi.h"
#include "branch/OpenQuestions.h"
#include "qdependent/LicenceLink.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string_view>

namespace Veridock::Branch {

namespace {

// Blank is judged on the text as the system's 8-bit code page has it, by the C white-space set.
bool IsBlank(const QLineEdit* edit)
{
    const QByteArray local = edit->text().toLocal8Bit();
    constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
    for (const char c : local) {
        if (kWhiteSpace.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

} // namespace

CryptoProForm::CryptoProForm(QWidget* parent, Qt::WindowFlags flags, OpenAsUser openAsUser)
    : QWidget(parent, flags), ui(new Ui::CryptoProForm)
{
    ui->setupUi(this);
    ui->continueButton->setEnabled(false);

    // Every change of a field's text counts, however it was made (typing, pasting, a dictation or
    // accessibility tool setting it): the button must agree with what the fields show.
    connect(ui->fullNameLineEdit, &QLineEdit::textChanged, this, &CryptoProForm::OnUserInteractionFinished);
    connect(ui->emailLineEdit, &QLineEdit::textChanged, this, &CryptoProForm::OnUserInteractionFinished);
    connect(ui->companyLineEdit, &QLineEdit::textChanged, this, &CryptoProForm::OnUserInteractionFinished);
    connect(ui->licenseCheckBox, &QCheckBox::stateChanged, this, &CryptoProForm::OnUserInteractionFinished);
    connect(ui->continueButton, &QPushButton::clicked, this, &CryptoProForm::OnContinueButtonClicked);
    connect(ui->declineButton, &QPushButton::clicked, this, &CryptoProForm::Decline);
    connect(ui->licenseLabel, &QLabel::linkActivated, this,
            [openAsUser = std::move(openAsUser)](const QString& link) { QDependent::LicenceLink::Open(link, openAsUser); });
    // A run left or ended while the form is open answers it "no".
    OpenQuestions::Add(this, [this] { Decline(); });
}

CryptoProForm::~CryptoProForm()
{
    delete ui;
}

bool CryptoProForm::Complete() const
{
    return !IsBlank(ui->fullNameLineEdit) && !IsBlank(ui->emailLineEdit) && !IsBlank(ui->companyLineEdit) &&
           ui->licenseCheckBox->checkState() == Qt::Checked;
}

void CryptoProForm::OnUserInteractionFinished()
{
    ui->continueButton->setEnabled(Complete());
}

void CryptoProForm::OnContinueButtonClicked()
{
    if (reported || !Complete())
        return;
    reported = true;
    // Read at the click: what is sent is what the fields show, in the user's own spelling,
    // spaces included.
    user.fullName = ui->fullNameLineEdit->text().toStdString();
    user.email = ui->emailLineEdit->text().toStdString();
    user.company = ui->companyLineEdit->text().toStdString();
    emit UserEntered(user);
}

void CryptoProForm::keyPressEvent(QKeyEvent* event)
{
    // Enter is "Продолжить" from any field (a field passes it on); Escape is "Отказаться".
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (ui->continueButton->isEnabled())
            OnContinueButtonClicked();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Decline();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CryptoProForm::Decline()
{
    if (!reported) {
        reported = true;
        emit UserEntered(User{});
    }
    hide();
}

void CryptoProForm::closeEvent(QCloseEvent* event)
{
    if (!reported) {
        reported = true;
        emit UserEntered(User{});
    }
    event->accept();
}

} // namespace Veridock::Branch
