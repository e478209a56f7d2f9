// The peer of the start-up benchmark: a bare Qt main window of the application's size, shown, and
// the process ends as soon as it is on screen, at the same point as the application does.
#include "qdependent/QuitWhenShown.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 610);
    window.show();
    Veridock::QDependent::QuitWhenShown(&window);
    return app.exec();
}
