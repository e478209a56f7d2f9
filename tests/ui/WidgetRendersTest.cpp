#include "WidgetRenders.h"

#include "support/TempDir.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

TEST(WidgetRenders, EveryStateIsWrittenAsAPicture)
{
    Veridock::Test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    QStringList faults;
    const QStringList written = Veridock::Test::RenderWidgets(folder, &faults);
    ASSERT_EQ(written.size(), 9 + 2 + 14);
    // Nothing a user sees is cut off, and every control has a name, in any widget or window state.
    EXPECT_EQ(faults.join(QStringLiteral("\n")).toStdString(), "");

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
    EXPECT_NE(images[written.indexOf("step-progress-3-done.png")],
              images[written.indexOf("step-progress-4-signature-check.png")]);
    EXPECT_GT(images[written.indexOf("step-progress-4-signature-check.png")].height(),
              images[written.indexOf("step-progress-3-done.png")].height())
        << "the third step adds a row";
    EXPECT_NE(images[written.indexOf("window-13-signature-check-no-certificates.png")],
              images[written.indexOf("window-14-signature-check-certificates.png")]);
    EXPECT_EQ(images[written.indexOf("window-14-signature-check-certificates.png")].height(), 610);
    EXPECT_NE(images[written.indexOf("cryptopro-form-empty.png")],
              images[written.indexOf("cryptopro-form-complete.png")]);
    // The window opens at 800 x 610; the summary column of a check widens it, never heightens it.
    EXPECT_EQ(images[written.indexOf("window-1-kit-selection.png")].size(), QSize(800, 610));
    EXPECT_EQ(images[written.indexOf("window-9-setup-finished.png")].height(), 610);
    EXPECT_NE(images[written.indexOf("window-1-kit-selection.png")],
              images[written.indexOf("window-4-check-done.png")]);
    // Thirteen rows of at least 24 pixels with 10 between them.
    EXPECT_GE(images[written.indexOf("pkg-status-all-states.png")].height(), 13 * 24 + 12 * 10);
}

TEST(WidgetRenders, AnUnwritableFolderGivesNothing)
{
    Veridock::Test::TempDir dir;
    EXPECT_TRUE(Veridock::Test::RenderWidgets(QString::fromStdString((dir / "missing" / "deeper").string())).isEmpty());
}
