#include "qdependent/CryptoProForm.h"

#include "qdependent/CryptoProFormUi.h"
#include "qdependent/OpenQuestions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

#include <string_view>

namespace Veridock::QDependent {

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

CryptoProForm::CryptoProForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), ui(new Ui::CryptoProForm)
{
    ui->setupUi(this);
    ui->continueButton->setEnabled(false);

    // textEdited, not textChanged: only what the user types re-runs the validation.
    connect(ui->fullNameLineEdit, &QLineEdit::textEdited, this, &CryptoProForm::OnUserInteractionFinished);
    connect(ui->emailLineEdit, &QLineEdit::textEdited, this, &CryptoProForm::OnUserInteractionFinished);
    connect(ui->companyLineEdit, &QLineEdit::textEdited, this, &CryptoProForm::OnUserInteractionFinished);
    connect(ui->licenseCheckBox, &QCheckBox::stateChanged, this, &CryptoProForm::OnUserInteractionFinished);
    connect(ui->continueButton, &QPushButton::clicked, this, &CryptoProForm::OnContinueButtonClicked);
    // A run left or ended while the form is open answers it "no".
    OpenQuestions::Add(this, [this] { Decline(); });
}

CryptoProForm::~CryptoProForm()
{
    delete ui;
}

void CryptoProForm::OnUserInteractionFinished()
{
    if (IsBlank(ui->fullNameLineEdit) || IsBlank(ui->emailLineEdit) || IsBlank(ui->companyLineEdit) ||
        ui->licenseCheckBox->checkState() != Qt::Checked) {
        ui->continueButton->setEnabled(false);
        return;
    }
    // Sent as typed: the vendor's service gets the user's own spelling, spaces included.
    user.fullName = ui->fullNameLineEdit->text().toStdString();
    user.email = ui->emailLineEdit->text().toStdString();
    user.company = ui->companyLineEdit->text().toStdString();
    ui->continueButton->setEnabled(true);
}

void CryptoProForm::OnContinueButtonClicked()
{
    if (reported)
        return;
    reported = true;
    emit UserEntered(user);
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

} // namespace Veridock::QDependent
