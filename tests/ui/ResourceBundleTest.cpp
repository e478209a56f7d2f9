#include "BundlePaths.h"

#include "qdependent/ResourceLoader.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QSet>

#include <gtest/gtest.h>

using namespace Veridock::Test;

TEST(ResourceBundle, EveryPictureTheCodeNamesLoads)
{
    for (const QString& path : BranchPictures()) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QFile::exists(path));
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 13);
        EXPECT_TRUE(image.hasAlphaChannel());
        // Not blank: some pixel is visible.
        bool visible = false;
        for (int y = 0; y < image.height() && !visible; ++y)
            for (int x = 0; x < image.width() && !visible; ++x)
                visible = qAlpha(image.pixel(x, y)) > 128;
        EXPECT_TRUE(visible);
    }
}

TEST(ResourceBundle, WindowIconCarriesSeveralSizes)
{
    QImageReader reader(QStringLiteral(":/branch/win/icons/app.ico"));
    EXPECT_GE(reader.imageCount(), 3);
    QSet<int> widths;
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        widths.insert(image.width());
    }
    EXPECT_TRUE(widths.contains(16));
    EXPECT_TRUE(widths.contains(32));
}

TEST(ResourceBundle, LoaderIsAnEndlessAnimation)
{
    QMovie movie(LoaderAnimation());
    ASSERT_TRUE(movie.isValid());
    QImageReader reader(LoaderAnimation());
    EXPECT_EQ(reader.loopCount(), -1);
    QList<QImage> frames;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read())
        frames << frame;
    ASSERT_GT(frames.size(), 1);
    EXPECT_EQ(frames.size(), movie.frameCount());
    EXPECT_NE(frames.first(), frames.at(frames.size() / 2));
    // Transparent around the spinner, so it sits on any background.
    EXPECT_EQ(qAlpha(frames.first().pixel(0, 0)), 0);
}

TEST(ResourceBundle, TheEightUbuntuFontsLoad)
{
    for (const QString& path : BranchFonts())
        Veridock::QDependent::ResourceLoader::LoadFont(path);
    const QStringList loaded = QFontDatabase().styles(QStringLiteral("Ubuntu"));
    for (const char* style :
         {"Regular", "Italic", "Bold", "Bold Italic", "Light", "Light Italic", "Medium", "Medium Italic"})
        EXPECT_TRUE(loaded.contains(QString::fromLatin1(style))) << style;
}

TEST(ResourceBundle, HoldsNothingUnderBranchThatTheCodeDoesNotName)
{
    QStringList expected = BranchPictures() + BranchFonts();
    expected << LoaderAnimation();
    QStringList found;
    QDirIterator it(QStringLiteral(":/branch"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    expected.sort();
    found.sort();
    EXPECT_EQ(found, expected);
}
