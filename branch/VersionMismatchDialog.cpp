#include "branch/VersionMismatchDialog.h"

#include "branch/OpenQuestions.h"

#include "qdependent/Style.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Veridock::Branch {

VersionMismatchDialog::VersionMismatchDialog(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("VersionMismatchDialog"));
    setFixedSize(600, 200);
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));

    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(-1, -1, -1, 20);

    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("/*font-family: 'Segoe UI';*/\nfont-style: normal;\nfont-weight: 400;\n"
                                        "font-size: 16px;\nline-height: 20px;\nletter-spacing: 0.02em;\n"
                                        "color: #020F1A;"));
    label->setScaledContents(false);
    label->setWordWrap(true);
    label->setText(QStringLiteral("Версия Vipnet CSP, которая будет установлена, не проверялась на совместимость с "
                                  "версией вашей операционной системы. Для установки Vipnet CSP будет открыт "
                                  "установщик программы, и вам потребуется самостоятельно установить программу на "
                                  "компьютер."));
    verticalLayout->addWidget(label);

    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setMaximumSize(360, 60);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    horizontalLayout = new QHBoxLayout(frame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 2, 0);

    noInstallButton = new QPushButton(QStringLiteral("Не устанавливать"), frame);
    noInstallButton->setObjectName(QStringLiteral("noInstallButton"));
    noInstallButton->setFixedSize(175, 40);
    horizontalLayout->addWidget(noInstallButton, 0, Qt::AlignBottom);

    standartInstallButton = new QPushButton(QStringLiteral("Продолжить установку"), frame);
    standartInstallButton->setObjectName(QStringLiteral("standartInstallButton"));
    standartInstallButton->setFixedSize(175, 40);
    horizontalLayout->addWidget(standartInstallButton, 0, Qt::AlignLeft | Qt::AlignBottom);
    verticalLayout->addWidget(frame, 0, Qt::AlignRight);

    setWindowTitle(QStringLiteral("Предупреждение"));
    setWindowIcon(QIcon(QStringLiteral(":/branch/win/icons/app.ico")));
    QDependent::ApplyButtonStyle(noInstallButton, QDependent::SecondaryButton);
    QDependent::ApplyButtonStyle(standartInstallButton, QDependent::PrimaryButton);
    QDependent::FitButtonText(noInstallButton);
    QDependent::FitButtonText(standartInstallButton);

    connect(standartInstallButton, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(noInstallButton, &QPushButton::clicked, this, [this] { Answer(false); });
    // A run left or ended while the question is open answers it "no".
    OpenQuestions::Add(this, [this] { Answer(false); });
}

void VersionMismatchDialog::Answer(bool install)
{
    // A second click can come in before the owner has hid the window; the waiting promise takes
    // one value only.
    if (answered)
        return;
    answered = true;
    emit answer(install);
}

void VersionMismatchDialog::closeEvent(QCloseEvent* event)
{
    if (!answered)
        Answer(false);
    event->accept();
}

} // namespace Veridock::Branch
