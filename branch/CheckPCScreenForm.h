#pragma once

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

namespace Veridock::Branch::Ui {

// The widget tree of the check-PC screen; every object carries the name of its member.
struct CheckPCScreen
{
    QVBoxLayout* verticalLayout;
    QFrame* contentFrame;
    QVBoxLayout* verticalLayout_2;
    QFrame* headerFrame;
    QVBoxLayout* verticalLayout_3;
    QLabel* headerTitleLabel;
    QLabel* headerDescriptionLabel;
    QFrame* bodyFrame;
    QHBoxLayout* horizontalLayout_2;
    QFrame* bodyWidgetFrame;
    QVBoxLayout* bodyWidgetFrameLayout;
    QFrame* installKitSelectionFrame;
    QVBoxLayout* installKitSelectionFrameLayout;
    QFrame* browserSelectionFrame;
    QVBoxLayout* browserSelectionFrameLayout;
    QFrame* pkgStatusFrame;
    QVBoxLayout* pkgStatusWidgetLayout;
    QFrame* signCheckFrame;
    QVBoxLayout* signCheckFrameLayout;
    QFrame* messagePopupFrame;
    QVBoxLayout* messagePopupFrameLayout;
    QFrame* rightFrame;
    QVBoxLayout* rightFrameLayout;
    QFrame* miniInstallKitFrame;
    QVBoxLayout* miniInstallKitFrameLayout;
    QFrame* bottomFrame;
    QVBoxLayout* verticalLayout_5;
    QFrame* bottomButtonsFrame;
    QHBoxLayout* horizontalLayout;
    QSpacerItem* horizontalSpacer;
    QPushButton* checkSign;
    QPushButton* openCheckPageButton;
    QPushButton* continueConfigureButton;
    QPushButton* stopConfigureButton;
    QPushButton* restartCheckingButton;
    QPushButton* finishConfigureButton;
    QPushButton* startConfigureButton;
    QPushButton* startCheckingButton;

    void setupUi(QWidget* screen);
};

} // namespace Veridock::Branch::Ui
