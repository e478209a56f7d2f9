#pragma once

class QFrame;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QVBoxLayout;
class QWidget;

namespace Veridock::Branch::Ui {

// The widget tree of the main window; every object carries the name of its member.
struct MainWindow
{
    QWidget* centralWidget;
    QVBoxLayout* verticalLayout_2;
    QFrame* centralFrame;
    QVBoxLayout* verticalLayout;
    QFrame* contentFrame;
    QHBoxLayout* horizontalLayout_2;
    QFrame* navigationBarFrame;
    QVBoxLayout* verticalLayout_4;
    QFrame* navigationInfoFrame;
    QHBoxLayout* navigationInfoFrameLayout;
    QFrame* licencseFrame;
    QHBoxLayout* horizontalLayout;
    QLabel* licenseLabel;
    QFrame* screenFrame;
    QVBoxLayout* screenFrameLayout;

    void setupUi(QMainWindow* window);
};

} // namespace Veridock::Branch::Ui
