// The peer of the Windows start-up benchmark: a bare Qt main window of the application's size,
// built as the product is (static Qt, the same manifest), shown until it is ended from outside.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(800, 610);
    window.show();
    return app.exec();
}
