#include "branch/CryptoProFormUi.h"

#include "qdependent/VendorSite.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace Veridock::Branch::Ui {

namespace {

const char* const kFieldLabelStyle = "QLabel {font-weight: 400;font-size: 16px;line-height: 20px;"
                                     "letter-spacing: 0.02em;color: #020F1A;}";
const char* const kLicenseLabelStyle = "QLabel {font-weight: 400;font-size: 14px;line-height: 20px;"
                                       "letter-spacing: 0.02em;color: #020F1A;}";
const char* const kLineEditStyle = "QLineEdit {border: 1px solid rgb(196, 196, 196);border-radius: 4px;"
                                   "font-family: \"Segoe UI\";font-size: 14px;font-weight: 400;}"
                                   // A caret alone is hard to find: the field with the focus is framed.
                                   "QLineEdit:focus {border: 2px solid #178FFF;}";
const char* const kContinueButtonStyle =
    "QPushButton {background: #178FFF;border-radius: 4px;font-weight: 600;font-size: 14px;line-height: 20px;"
    "text-align: center;color: #FFFFFF;}"
    "QPushButton:hover {background: rgb(84, 170, 255);border-style: inset;border-width: 2px;"
    "border-color: rgb(10, 110, 210);}"
    "QPushButton:focus {border-style: dotted;border-width: 2px;border-color: #020F1A;}"
    "QPushButton:disabled {background: grey;}";
const char* const kDeclineButtonStyle =
    "QPushButton {background: #FFFFFF;border: 1px solid #178FFF;border-radius: 4px;font-weight: 600;"
    "font-size: 14px;line-height: 20px;text-align: center;color: #178FFF;}"
    "QPushButton:focus {border-style: dotted;border-width: 2px;border-color: #020F1A;}";

QLabel* MakeLabel(QWidget* parent, const char* name, const char* style)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QString::fromLatin1(style));
    label->setTextFormat(Qt::RichText);
    return label;
}

QLineEdit* MakeLineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedHeight(24);
    edit->setStyleSheet(QString::fromLatin1(kLineEditStyle));
    return edit;
}

QFrame* MakePanel(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

} // namespace

void CryptoProForm::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("CryptoProForm"));
    form->setMinimumSize(674, 414);
    form->setMaximumSize(674, 414);
    form->resize(674, 414);
    form->setStyleSheet(QStringLiteral("background: #FFFFFF;"));

    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    cryptoProFormFrame = MakePanel(form, "cryptoProFormFrame");
    verticalLayout->addWidget(cryptoProFormFrame);

    verticalLayout_2 = new QVBoxLayout(cryptoProFormFrame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(28);
    // -1 keeps the style's default margin on the left and right.
    verticalLayout_2->setContentsMargins(-1, 24, -1, 24);

    descriptionLabel = MakeLabel(cryptoProFormFrame, "descriptionLabel", kFieldLabelStyle);
    // The fixed-size form must not clip its first line where the fonts run wider than Segoe UI.
    descriptionLabel->setWordWrap(true);
    verticalLayout_2->addWidget(descriptionLabel);

    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setVerticalSpacing(16);
    fullNameLabel = MakeLabel(cryptoProFormFrame, "fullNameLabel", kFieldLabelStyle);
    fullNameLineEdit = MakeLineEdit(cryptoProFormFrame, "fullNameLineEdit");
    emailLabel = MakeLabel(cryptoProFormFrame, "emailLabel", kFieldLabelStyle);
    emailLineEdit = MakeLineEdit(cryptoProFormFrame, "emailLineEdit");
    companyLabel = MakeLabel(cryptoProFormFrame, "companyLabel", kFieldLabelStyle);
    companyLineEdit = MakeLineEdit(cryptoProFormFrame, "companyLineEdit");
    gridLayout->addWidget(fullNameLabel, 1, 0);
    gridLayout->addWidget(fullNameLineEdit, 1, 2);
    gridLayout->addWidget(emailLabel, 2, 0);
    gridLayout->addWidget(emailLineEdit, 2, 2);
    gridLayout->addWidget(companyLabel, 3, 0);
    gridLayout->addWidget(companyLineEdit, 3, 2);

    licenseFrame = MakePanel(cryptoProFormFrame, "licenseFrame");
    horizontalLayout_4 = new QHBoxLayout(licenseFrame);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(16);
    // The wrapped consent needs the room the default frame margins would take in the fixed form.
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    licenseCheckBox = new QCheckBox(licenseFrame);
    licenseCheckBox->setObjectName(QStringLiteral("licenseCheckBox"));
    // Without text the style draws no focus frame of its own.
    licenseCheckBox->setStyleSheet(QStringLiteral("QCheckBox:focus {border: 1px dotted #178FFF;}"));
    horizontalLayout_4->addWidget(licenseCheckBox, 0, Qt::AlignLeft | Qt::AlignTop);
    licenseLabel = MakeLabel(licenseFrame, "licenseLabel", kLicenseLabelStyle);
    // The agreement opens in the user's browser through the form (LicenceLink), never from this
    // elevated process.
    licenseLabel->setOpenExternalLinks(false);
    licenseLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The consent runs past the form's width in fonts wider than Segoe UI.
    licenseLabel->setWordWrap(true);
    horizontalLayout_4->addWidget(licenseLabel, 0, Qt::AlignTop);
    horizontalLayout_4->setStretch(1, 1);
    gridLayout->addWidget(licenseFrame, 4, 2);

    verticalLayout_2->addLayout(gridLayout);
    verticalLayout_2->setStretch(1, 1);

    continueButton = new QPushButton(cryptoProFormFrame);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    continueButton->setFixedSize(196, 40);
    continueButton->setCursor(QCursor(Qt::PointingHandCursor));
    continueButton->setStyleSheet(QString::fromLatin1(kContinueButtonStyle));
    // A way to say no that is not the window's close, which the title bar does not offer.
    declineButton = new QPushButton(cryptoProFormFrame);
    declineButton->setObjectName(QStringLiteral("declineButton"));
    declineButton->setFixedSize(196, 40);
    declineButton->setCursor(QCursor(Qt::PointingHandCursor));
    declineButton->setStyleSheet(QString::fromLatin1(kDeclineButtonStyle));
    auto* buttonsLayout = new QHBoxLayout();
    buttonsLayout->setObjectName(QStringLiteral("buttonsLayout"));
    buttonsLayout->setSpacing(16);
    buttonsLayout->addWidget(continueButton);
    buttonsLayout->addWidget(declineButton);
    verticalLayout_2->addLayout(buttonsLayout);
    verticalLayout_2->setAlignment(buttonsLayout, Qt::AlignHCenter);

    // The labels name their fields for a screen reader and for the keyboard.
    fullNameLabel->setBuddy(fullNameLineEdit);
    emailLabel->setBuddy(emailLineEdit);
    companyLabel->setBuddy(companyLineEdit);
    licenseLabel->setBuddy(licenseCheckBox);

    QWidget::setTabOrder(fullNameLineEdit, emailLineEdit);
    QWidget::setTabOrder(emailLineEdit, companyLineEdit);
    QWidget::setTabOrder(companyLineEdit, licenseCheckBox);
    QWidget::setTabOrder(licenseCheckBox, continueButton);
    QWidget::setTabOrder(continueButton, declineButton);

    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void CryptoProForm::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QStringLiteral("Загрузка КриптоПро CSP"));
    descriptionLabel->setText(
        QStringLiteral("<html><head/><body><p>Введите данные о себе, чтобы программа могла загрузить "
                       "криптопровайдер</p><p>КриптоПро CSP с web-сайта ООО «КРИПТО-ПРО»</p></body></html>"));
    fullNameLabel->setText(QStringLiteral("<html><head/><body><p>Фамилия Имя Отчество</p></body></html>"));
    emailLabel->setText(QStringLiteral("<html><head/><body><p>Email</p></body></html>"));
    companyLabel->setText(QStringLiteral("<html><head/><body><p>Организация</p></body></html>"));
    licenseLabel->setText(
        QStringLiteral(
            "<html><head/><body><p>Даю согласие на обработку персональных данных</p><p>и ознакомлен(а) с <a href=\"") +
        QDependent::LicenceAgreementUrl().toHtmlEscaped() +
        QStringLiteral("\"><span style=\"text-decoration: underline; color:#094fd1;\">лицензионным соглашением"
                       "</span></a> ООО «КРИПТО-ПРО»</p></body></html>"));
    continueButton->setText(QStringLiteral("Продолжить"));
    declineButton->setText(QStringLiteral("Отказаться"));
    // Rich-text labels would be read with their markup; the fields carry plain names.
    fullNameLineEdit->setAccessibleName(QStringLiteral("Фамилия Имя Отчество"));
    emailLineEdit->setAccessibleName(QStringLiteral("Email"));
    companyLineEdit->setAccessibleName(QStringLiteral("Организация"));
    licenseCheckBox->setAccessibleName(QStringLiteral("Даю согласие на обработку персональных данных и "
                                                      "ознакомлен(а) с лицензионным соглашением ООО «КРИПТО-ПРО»"));
}

} // namespace Veridock::Branch::Ui
