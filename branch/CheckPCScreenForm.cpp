#include "branch/CheckPCScreenForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace Veridock::Branch::Ui {

namespace {

QFrame* MakeFrame(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

template <typename Layout> Layout* MakeLayout(QWidget* owner, const char* name, int spacing)
{
    auto* layout = new Layout(owner);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int width)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(width, 40);
    // The icon stands right of the text.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setIconSize(QSize(24, 24));
    return button;
}

} // namespace

void CheckPCScreen::setupUi(QWidget* screen)
{
    if (screen->objectName().isEmpty())
        screen->setObjectName(QStringLiteral("CheckPCScreen"));
    verticalLayout = MakeLayout<QVBoxLayout>(screen, "verticalLayout", 0);

    contentFrame = MakeFrame(screen, "contentFrame");
    verticalLayout_2 = MakeLayout<QVBoxLayout>(contentFrame, "verticalLayout_2", 10);

    headerFrame = MakeFrame(contentFrame, "headerFrame");
    verticalLayout_3 = MakeLayout<QVBoxLayout>(headerFrame, "verticalLayout_3", 16);
    headerTitleLabel = new QLabel(headerFrame);
    headerTitleLabel->setObjectName(QStringLiteral("headerTitleLabel"));
    headerTitleLabel->setStyleSheet(QStringLiteral("font-size: 20px;\nfont-weight: 500;\n\ncolor: #072D57"));
    headerTitleLabel->setText(QStringLiteral(
        "<html><head/><body><p><span style=\" line-height:24px;\">Шаг 1/2: Проверка ПК</span></p></body></html>"));
    verticalLayout_3->addWidget(headerTitleLabel);
    headerDescriptionLabel = new QLabel(headerFrame);
    headerDescriptionLabel->setObjectName(QStringLiteral("headerDescriptionLabel"));
    headerDescriptionLabel->setStyleSheet(QStringLiteral("font-size: 14px;\nfont-weight: 400;\n\ncolor: #557192"));
    headerDescriptionLabel->setText(QStringLiteral(
        "<html><head/><body><p>Выберите криптопровайдер и браузер, которые будут использованы при<br/>работе с "
        "электронной подписью, и запустите проверку компьютера </p></body></html>"));
    verticalLayout_3->addWidget(headerDescriptionLabel);
    verticalLayout_2->addWidget(headerFrame);

    bodyFrame = MakeFrame(contentFrame, "bodyFrame");
    horizontalLayout_2 = MakeLayout<QHBoxLayout>(bodyFrame, "horizontalLayout_2", 0);
    bodyWidgetFrame = MakeFrame(bodyFrame, "bodyWidgetFrame");
    bodyWidgetFrame->setMinimumSize(523, 338);
    bodyWidgetFrame->setMaximumWidth(523);
    bodyWidgetFrame->setStyleSheet(QStringLiteral("QFrame#bodyWidgetFrame { border: none;}"));
    bodyWidgetFrameLayout = MakeLayout<QVBoxLayout>(bodyWidgetFrame, "bodyWidgetFrameLayout", 0);

    installKitSelectionFrame = MakeFrame(bodyWidgetFrame, "installKitSelectionFrame");
    installKitSelectionFrame->setMinimumSize(523, 145);
    installKitSelectionFrameLayout =
        MakeLayout<QVBoxLayout>(installKitSelectionFrame, "installKitSelectionFrameLayout", 0);
    bodyWidgetFrameLayout->addWidget(installKitSelectionFrame, 0, Qt::AlignLeft | Qt::AlignVCenter);

    browserSelectionFrame = MakeFrame(bodyWidgetFrame, "browserSelectionFrame");
    browserSelectionFrame->setFixedSize(523, 135);
    browserSelectionFrameLayout = MakeLayout<QVBoxLayout>(browserSelectionFrame, "browserSelectionFrameLayout", 0);
    browserSelectionFrameLayout->setContentsMargins(0, 15, 0, 0);
    bodyWidgetFrameLayout->addWidget(browserSelectionFrame, 0, Qt::AlignLeft | Qt::AlignTop);

    pkgStatusFrame = MakeFrame(bodyWidgetFrame, "pkgStatusFrame");
    pkgStatusFrame->setMinimumWidth(255);
    pkgStatusWidgetLayout = MakeLayout<QVBoxLayout>(pkgStatusFrame, "pkgStatusWidgetLayout", 0);
    bodyWidgetFrameLayout->addWidget(pkgStatusFrame, 0, Qt::AlignLeft | Qt::AlignTop);

    // The third step's certificates take the place of the rows; a bare frame, without the panel's
    // border width, so that they line up with the page's text.
    signCheckFrame = new QFrame(bodyWidgetFrame);
    signCheckFrame->setObjectName(QStringLiteral("signCheckFrame"));
    signCheckFrameLayout = MakeLayout<QVBoxLayout>(signCheckFrame, "signCheckFrameLayout", 0);
    bodyWidgetFrameLayout->addWidget(signCheckFrame);

    messagePopupFrame = MakeFrame(bodyWidgetFrame, "messagePopupFrame");
    messagePopupFrameLayout = MakeLayout<QVBoxLayout>(messagePopupFrame, "messagePopupFrameLayout", 10);
    messagePopupFrameLayout->setContentsMargins(0, 10, 0, 0);
    bodyWidgetFrameLayout->addWidget(messagePopupFrame, 0, Qt::AlignHCenter | Qt::AlignTop);
    horizontalLayout_2->addWidget(bodyWidgetFrame);

    rightFrame = MakeFrame(bodyFrame, "rightFrame");
    rightFrame->setMinimumSize(220, 150);
    rightFrame->setMaximumWidth(220);
    rightFrameLayout = MakeLayout<QVBoxLayout>(rightFrame, "rightFrameLayout", 0);
    miniInstallKitFrame = MakeFrame(rightFrame, "miniInstallKitFrame");
    miniInstallKitFrame->setFixedSize(219, 170);
    miniInstallKitFrame->setCursor(QCursor(Qt::ArrowCursor));
    miniInstallKitFrameLayout = MakeLayout<QVBoxLayout>(miniInstallKitFrame, "miniInstallKitFrameLayout", 0);
    rightFrameLayout->addWidget(miniInstallKitFrame);
    horizontalLayout_2->addWidget(rightFrame, 0, Qt::AlignTop);
    verticalLayout_2->addWidget(bodyFrame, 0, Qt::AlignTop);

    bottomFrame = MakeFrame(contentFrame, "bottomFrame");
    verticalLayout_5 = MakeLayout<QVBoxLayout>(bottomFrame, "verticalLayout_5", 0);
    bottomButtonsFrame = MakeFrame(bottomFrame, "bottomButtonsFrame");
    horizontalLayout = new QHBoxLayout(bottomButtonsFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(8);
    // The page is tight in the window's 610 pixels; the buttons line up with the page's edges.
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    checkSign = MakeButton(bottomButtonsFrame, "checkSign", "Проверить ЭП", 199);
    openCheckPageButton = MakeButton(bottomButtonsFrame, "openCheckPageButton", "Открыть страницу проверки", 199);
    continueConfigureButton = MakeButton(bottomButtonsFrame, "continueConfigureButton", "Возобновить настройку", 199);
    stopConfigureButton = MakeButton(bottomButtonsFrame, "stopConfigureButton", "Остановить настройку", 199);
    restartCheckingButton = MakeButton(bottomButtonsFrame, "restartCheckingButton", "Запустить проверку заново", 199);
    finishConfigureButton = MakeButton(bottomButtonsFrame, "finishConfigureButton", "Завершить настройку", 199);
    startConfigureButton = MakeButton(bottomButtonsFrame, "startConfigureButton", "Перейти к настройке ", 199);
    startCheckingButton = MakeButton(bottomButtonsFrame, "startCheckingButton", "Запустить проверку ", 192);
    const QIcon arrow(QStringLiteral(":/branch/icons/button-arrow.png"));
    startConfigureButton->setIcon(arrow);
    startCheckingButton->setIcon(arrow);
    for (QPushButton* button :
         {checkSign, openCheckPageButton, continueConfigureButton, stopConfigureButton, restartCheckingButton,
          finishConfigureButton, startConfigureButton, startCheckingButton})
        horizontalLayout->addWidget(button);
    verticalLayout_5->addWidget(bottomButtonsFrame, 0, Qt::AlignBottom);
    verticalLayout_2->addWidget(bottomFrame);

    verticalLayout->addWidget(contentFrame);
}

} // namespace Veridock::Branch::Ui
