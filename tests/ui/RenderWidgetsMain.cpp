// Writes pictures of the branded widgets in their states: veridock-render-widgets <folder>
// Runs without a display: the offscreen platform is used unless QT_QPA_PLATFORM says otherwise.
#include "WidgetRenders.h"

#include "resources/Resources.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Closer to the product's look on Windows than Linux's default style, which draws the
    // transparent link-like buttons as dark bevels.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE"))
        QApplication::setStyle(QStringLiteral("windows"));
    Veridock::Resources::Init();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const QStringList written = Veridock::Test::RenderWidgets(folder);
    if (written.isEmpty()) {
        std::fprintf(stderr, "could not write the pictures into %s\n", argv[1]);
        return 1;
    }
    for (const QString& file : written)
        std::printf("%s\n", qPrintable(QDir(folder).filePath(file)));
    return 0;
}
