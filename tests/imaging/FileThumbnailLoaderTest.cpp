// Thumbnails of files: cropped to fill, made again when the file changes,
// nothing for files that cannot be shown, least recently used out first.

#include "ImageFixtures.h"

#include "imaging/FileThumbnailLoader.h"
#include "support/ScratchRoot.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Red on the left half, blue on the right.
QImage halves(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return image;
}

class FileThumbnailLoaderTest : public ScratchRootTest
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(scratch.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Reads like the asset scope: files under "refused" are outside it.
    static QByteArray read(const QString& path)
    {
        if (path.contains(QLatin1String("refused")))
            throw std::runtime_error("forbidden path: " + path.toStdString());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("not found");
        return file.readAll();
    }

    QImage load(FileThumbnailLoader& loader, const QString& path, QSize size,
        FileThumbnailLoader::Fit fit = FileThumbnailLoader::Fit::Fill)
    {
        loader.request(path, size, fit);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !loader.isPending(path, size, fit); }, 5000));
        EXPECT_TRUE(loader.isKnown(path, size, fit));
        return loader.image(path, size, fit);
    }

    FileThumbnailLoader loader {&FileThumbnailLoaderTest::read};
};

} // namespace

TEST_F(FileThumbnailLoaderTest, CropsToFillAndKeepsItsOwnSizeWhenAsked)
{
    const QString path = write(QStringLiteral("wide.png"), encodeImage(halves(200, 100), "png"));
    QSignalSpy ready(&loader, &FileThumbnailLoader::thumbnailReady);
    const QImage thumb = load(loader, path, QSize(60, 60));
    ASSERT_EQ(thumb.size(), QSize(60, 60));
    EXPECT_EQ(ready.count(), 1);
    // 200 x 100 covers 60 x 60 at 120 x 60; the middle keeps both halves.
    EXPECT_EQ(QColor(thumb.pixel(8, 30)), QColor(Qt::red));
    EXPECT_EQ(QColor(thumb.pixel(52, 30)), QColor(Qt::blue));

    EXPECT_EQ(load(loader, path, QSize()).size(), QSize(200, 100));
}

TEST_F(FileThumbnailLoaderTest, FitsWholePicturesWithinTheirRoom)
{
    using Fit = FileThumbnailLoader::Fit;
    const QString wide = write(QStringLiteral("wide.png"), encodeImage(halves(200, 100), "png"));
    const QString tall = write(QStringLiteral("tall.png"), encodeImage(filled(30, 60, Qt::red), "png"));
    const struct
    {
        QString path;
        QSize room;
        QSize expected;
    } cases[] = {
        {wide, QSize(60, 60), QSize(60, 30)},   // shrunk, the long side meets the room
        {tall, QSize(100, 100), QSize(50, 100)}, // a small picture grows to its room
        {wide, QSize(200, 100), QSize(200, 100)},
    };
    for (const auto& c : cases) {
        const QImage thumb = load(loader, c.path, c.room, Fit::Within);
        EXPECT_EQ(thumb.size(), c.expected) << c.room.width() << "x" << c.room.height();
    }
    // Both halves stay whole; the same room cropped to fill is another picture.
    const QImage within = loader.image(wide, QSize(60, 60), Fit::Within);
    EXPECT_EQ(QColor(within.pixel(2, 15)), QColor(Qt::red));
    EXPECT_EQ(QColor(within.pixel(57, 15)), QColor(Qt::blue));
    EXPECT_FALSE(loader.isKnown(wide, QSize(60, 60), Fit::Fill));
    EXPECT_EQ(load(loader, wide, QSize(60, 60)).size(), QSize(60, 60));
}

TEST_F(FileThumbnailLoaderTest, FilesThatCannotBeShownAnswerNoPicture)
{
    const struct
    {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", QDir(scratch.path()).filePath(QStringLiteral("gone.png"))},
        {"refused", write(QStringLiteral("refused.png"), encodeImage(halves(10, 10), "png"))},
        {"undecodable", write(QStringLiteral("broken.png"), QByteArray("\x89PNG not really", 15))},
        {"empty", write(QStringLiteral("empty.png"), QByteArray())},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(load(loader, c.path, QSize(60, 60)).isNull()) << c.name;
        EXPECT_TRUE(loader.isKnown(c.path, QSize(60, 60))) << c.name;
    }
}

TEST_F(FileThumbnailLoaderTest, ARewrittenFileShowsAnewAndAnUnchangedOneIsNotDecodedAgain)
{
    const QString path = write(QStringLiteral("thumb.png"), encodeImage(filled(40, 40, Qt::red), "png"));
    EXPECT_EQ(QColor(load(loader, path, QSize(20, 20)).pixel(10, 10)), QColor(Qt::red));
    EXPECT_EQ(loader.decodeCount(), 1);

    QSignalSpy ready(&loader, &FileThumbnailLoader::thumbnailReady);
    load(loader, path, QSize(20, 20));
    EXPECT_EQ(loader.decodeCount(), 1);
    EXPECT_EQ(ready.count(), 0);

    // A save writes a new thumbnail over the old one.
    write(QStringLiteral("thumb.png"), encodeImage(filled(50, 50, Qt::green), "png"));
    EXPECT_EQ(QColor(load(loader, path, QSize(20, 20)).pixel(10, 10)), QColor(Qt::green));
    EXPECT_EQ(loader.decodeCount(), 2);
    EXPECT_EQ(ready.count(), 1);

    // A file that comes back after being gone is shown again.
    const QString later = QDir(scratch.path()).filePath(QStringLiteral("later.png"));
    EXPECT_TRUE(load(loader, later, QSize(20, 20)).isNull());
    write(QStringLiteral("later.png"), encodeImage(filled(30, 30, Qt::blue), "png"));
    EXPECT_FALSE(load(loader, later, QSize(20, 20)).isNull());
}

TEST_F(FileThumbnailLoaderTest, AFileTheProgramRewritesIsDecodedAgainWhateverItsStamp)
{
    // A clock too coarse to tell two writes apart, and files of one size.
    FileThumbnailLoader::Options options;
    options.stamper = [](const QString&) { return std::optional(FileThumbnailLoader::Stamp {1000, 42}); };
    FileThumbnailLoader coarse(&FileThumbnailLoaderTest::read, options);
    const QString path = write(QStringLiteral("thumb.png"), encodeImage(filled(40, 40, Qt::red), "png"));
    ASSERT_EQ(QColor(load(coarse, path, QSize(20, 20)).pixel(10, 10)), QColor(Qt::red));
    ASSERT_EQ(QColor(load(coarse, path, QSize(30, 30)).pixel(10, 10)), QColor(Qt::red));

    write(QStringLiteral("thumb.png"), encodeImage(filled(40, 40, Qt::green), "png"));
    // Asking alone cannot see the change...
    EXPECT_EQ(QColor(load(coarse, path, QSize(20, 20)).pixel(10, 10)), QColor(Qt::red));
    // ...being told can, for every size held.
    QSignalSpy ready(&coarse, &FileThumbnailLoader::thumbnailReady);
    coarse.fileRewritten(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 2; }, 5000));
    EXPECT_EQ(QColor(coarse.image(path, QSize(20, 20)).pixel(10, 10)), QColor(Qt::green));
    EXPECT_EQ(QColor(coarse.image(path, QSize(30, 30)).pixel(10, 10)), QColor(Qt::green));

    // A rewrite told while a request runs is not lost under its answer.
    coarse.request(path, QSize(20, 20));
    write(QStringLiteral("thumb.png"), encodeImage(filled(40, 40, Qt::blue), "png"));
    coarse.fileRewritten(path);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !coarse.isPending(path, QSize(20, 20)) && !coarse.isPending(path, QSize(30, 30)); }, 5000));
    EXPECT_EQ(QColor(coarse.image(path, QSize(20, 20)).pixel(10, 10)), QColor(Qt::blue));
    EXPECT_EQ(QColor(coarse.image(path, QSize(30, 30)).pixel(10, 10)), QColor(Qt::blue));

    // Other files are left alone.
    const QString other = write(QStringLiteral("other.png"), encodeImage(filled(40, 40, Qt::red), "png"));
    load(coarse, other, QSize(20, 20));
    const int decodes = coarse.decodeCount();
    coarse.fileRewritten(path);
    EXPECT_FALSE(coarse.isPending(other, QSize(20, 20)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !coarse.isPending(path, QSize(20, 20)) && !coarse.isPending(path, QSize(30, 30)); }, 5000));
    EXPECT_EQ(coarse.decodeCount(), decodes + 2);
}

TEST_F(FileThumbnailLoaderTest, RequestsForOnePictureAreFolded)
{
    const QString path = write(QStringLiteral("one.png"), encodeImage(filled(40, 40, Qt::red), "png"));
    for (int i = 0; i < 5; ++i)
        loader.request(path, QSize(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.isPending(path, QSize(20, 20)); }, 5000));
    EXPECT_EQ(loader.decodeCount(), 1);
}

TEST_F(FileThumbnailLoaderTest, LeastRecentlyUsedGoesFirst)
{
    FileThumbnailLoader::Options options;
    // Room for two 20 x 20 pictures (1,600 bytes each) and their keys.
    options.capacityBytes = 2 * 1600 + 600;
    FileThumbnailLoader small(&FileThumbnailLoaderTest::read, options);
    const QString a = write(QStringLiteral("a.png"), encodeImage(filled(20, 20, Qt::red), "png"));
    const QString b = write(QStringLiteral("b.png"), encodeImage(filled(20, 20, Qt::green), "png"));
    const QString c = write(QStringLiteral("c.png"), encodeImage(filled(20, 20, Qt::blue), "png"));
    load(small, a, QSize(20, 20));
    load(small, b, QSize(20, 20));
    load(small, a, QSize(20, 20)); // a is used again: b is now the oldest
    load(small, c, QSize(20, 20));
    EXPECT_TRUE(small.isKnown(a, QSize(20, 20)));
    EXPECT_FALSE(small.isKnown(b, QSize(20, 20)));
    EXPECT_TRUE(small.isKnown(c, QSize(20, 20)));
    EXPECT_LE(small.usedBytes(), options.capacityBytes);
}

// Two sizes of one picture asked together are read one after the other: a
// large picture is never decoded twice at once.
TEST_F(FileThumbnailLoaderTest, TwoSizesOfOneFileAreNotReadAtOnce)
{
    const QString path = write(QStringLiteral("one.png"), encodeImage(halves(40, 40), "png"));
    std::atomic<int> reading {0};
    std::atomic<int> most {0};
    FileThumbnailLoader counting([&](const QString& file) {
        const int now = ++reading;
        most = std::max(most.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        --reading;
        return read(file);
    });
    const QSize sizes[] = {{10, 10}, {20, 20}, {30, 30}};
    for (const QSize& size : sizes)
        counting.request(path, size);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::none_of(std::begin(sizes), std::end(sizes), [&](QSize s) { return counting.isPending(path, s); });
    }, 5000));
    EXPECT_EQ(most.load(), 1);
    for (const QSize& size : sizes)
        EXPECT_EQ(counting.image(path, size).size(), size);
    EXPECT_EQ(counting.decodeCount(), 3);
}
