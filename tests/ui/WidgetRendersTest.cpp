#include "WidgetRenders.h"

#include "support/TempDir.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

TEST(WidgetRenders, EveryStateIsWrittenAsAPicture)
{
    Veridock::Test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const QStringList written = Veridock::Test::RenderWidgets(folder);
    ASSERT_EQ(written.size(), 8);

    QList<QImage> images;
    for (const QString& file : written) {
        const QImage image(QDir(folder).filePath(file));
        ASSERT_FALSE(image.isNull()) << file.toStdString();
        images << image;
    }
    EXPECT_EQ(images[written.indexOf("cryptopro-form-empty.png")].size(), QSize(674, 414));
    EXPECT_EQ(images[written.indexOf("version-mismatch-dialog.png")].size(), QSize(600, 200));
    // Each state looks different from the others.
    const QImage steps1 = images[written.indexOf("step-progress-1-checking.png")];
    EXPECT_NE(steps1, images[written.indexOf("step-progress-2-configuring.png")]);
    EXPECT_NE(images[written.indexOf("step-progress-2-configuring.png")],
              images[written.indexOf("step-progress-3-done.png")]);
    EXPECT_NE(images[written.indexOf("cryptopro-form-empty.png")],
              images[written.indexOf("cryptopro-form-complete.png")]);
    // Thirteen rows of at least 24 pixels with 10 between them.
    EXPECT_GE(images[written.indexOf("pkg-status-all-states.png")].height(), 13 * 24 + 12 * 10);
}

TEST(WidgetRenders, AnUnwritableFolderGivesNothing)
{
    Veridock::Test::TempDir dir;
    EXPECT_TRUE(Veridock::Test::RenderWidgets(QString::fromStdString((dir / "missing" / "deeper").string())).isEmpty());
}
