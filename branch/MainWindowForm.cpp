#include "branch/MainWindowForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

namespace Veridock::Branch::Ui {

namespace {

const char* const kWindowStyle =
    "QMainWindow {background: #FFFFFF;}\n"
    // The panels only group widgets; drawn, their bevels would cut the white page into boxes and
    // their borders would push the page past the window's 800 pixels.
    "QFrame {border: none;}\n"
    "QLabel {font-family: Ubuntu;}\n"
    "QScrollArea {border: none;background: #FFFFFF;}\n"
    "QScrollBar {border: none;background: rgb(243, 243, 243);}\n"
    "QScrollBar:vertical {width: 10px;}\n"
    "QScrollBar:horizontal {height: 10px;}\n"
    "QScrollBar::handle:vertical {min-height: 60px;background: rgb(43, 158, 78);border-radius: 4px;}\n"
    "QScrollBar::handle:horizontal {min-width: 60px;background: rgb(43, 158, 78);border-radius: 4px;}\n"
    "QScrollBar::handle:hover {background: rgb(85, 177, 113);}\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {width: 0px;height: 0px;}";
const char* const kNavigationStyle = "#navigationBarFrame{background: qlineargradient( x1:0 y1:0, x2:1 y2:0, stop:0 "
                                     "#DAE9FF, stop:0.5 #E8F0FC, stop:1 #F6FAFF);}";
const char* const kLicenseStyle = "QLabel {\n\nfont-size: 12px;\nfont-weight: 400;\n\ncolor: #9FA3A7;\n}";
const char* const kLicenseText = "<html><head/><body><p style=\"line-height:16px;\">© ООО «Веридок», 2026.<br/>"
                                 "Все права защищены.</p></body></html>";

QFrame* MakeFrame(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

template <typename Layout> Layout* MakeLayout(QWidget* owner, const char* name)
{
    auto* layout = new Layout(owner);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

void MainWindow::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(800, 600);
    window->setStyleSheet(QString::fromLatin1(kWindowStyle));

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout_2 = MakeLayout<QVBoxLayout>(centralWidget, "verticalLayout_2");
    centralFrame = MakeFrame(centralWidget, "centralFrame");
    verticalLayout = MakeLayout<QVBoxLayout>(centralFrame, "verticalLayout");
    verticalLayout_2->addWidget(centralFrame);
    contentFrame = MakeFrame(centralFrame, "contentFrame");
    horizontalLayout_2 = MakeLayout<QHBoxLayout>(contentFrame, "horizontalLayout_2");
    verticalLayout->addWidget(contentFrame);

    navigationBarFrame = MakeFrame(contentFrame, "navigationBarFrame");
    navigationBarFrame->setMinimumSize(200, 0);
    navigationBarFrame->setMaximumSize(200, 16777215);
    navigationBarFrame->setStyleSheet(QString::fromLatin1(kNavigationStyle));
    verticalLayout_4 = MakeLayout<QVBoxLayout>(navigationBarFrame, "verticalLayout_4");
    verticalLayout_4->setContentsMargins(0, 20, 0, 24);
    horizontalLayout_2->addWidget(navigationBarFrame);

    navigationInfoFrame = MakeFrame(navigationBarFrame, "navigationInfoFrame");
    navigationInfoFrameLayout = MakeLayout<QHBoxLayout>(navigationInfoFrame, "navigationInfoFrameLayout");
    navigationInfoFrameLayout->setContentsMargins(20, 20, -1, -1);
    verticalLayout_4->addWidget(navigationInfoFrame, 0, Qt::AlignLeft | Qt::AlignTop);

    licencseFrame = MakeFrame(navigationBarFrame, "licencseFrame");
    licencseFrame->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    horizontalLayout = MakeLayout<QHBoxLayout>(licencseFrame, "horizontalLayout");
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(20, 0, 0, 0);
    verticalLayout_4->addWidget(licencseFrame);
    licenseLabel = new QLabel(licencseFrame);
    licenseLabel->setObjectName(QStringLiteral("licenseLabel"));
    licenseLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    licenseLabel->setStyleSheet(QString::fromLatin1(kLicenseStyle));
    licenseLabel->setText(QString::fromUtf8(kLicenseText));
    horizontalLayout->addWidget(licenseLabel);

    screenFrame = MakeFrame(contentFrame, "screenFrame");
    screenFrame->setStyleSheet(QString());
    screenFrameLayout = MakeLayout<QVBoxLayout>(screenFrame, "screenFrameLayout");
    screenFrameLayout->setContentsMargins(40, 40, 30, 24);
    horizontalLayout_2->addWidget(screenFrame);

    window->setCentralWidget(centralWidget);
    window->setWindowTitle(QStringLiteral("MainWindow"));
}

} // namespace Veridock::Branch::Ui
