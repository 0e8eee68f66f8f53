#include "imaging/ImageCache.h"

#include "imaging/ImageFixtures.h"
#include "support/HugeImages.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <set>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A source with the same text as `s`, held by another object.
ImageSourcePtr copyOf(const ImageSourcePtr& s)
{
    return ImageSource::make(s->toText());
}

const std::string SVG = R"(data:image/svg+xml;utf8,<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)";

} // namespace

TEST(ImageCache, EqualTextsShareOneDecodedImage)
{
    ImageCache cache;
    const ImageSourcePtr a = pngUrl(filled(4, 4, Qt::red));
    const ImagePtr first = cache.decode(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.decode(copyOf(a)).get(), first.get());
    // A raster image is the same whatever size it is drawn at.
    EXPECT_EQ(cache.decode(a, QSize(400, 400)).get(), first.get());
    EXPECT_EQ(cache.cached(copyOf(a)).get(), first.get());
    EXPECT_FALSE(cache.cached(pngUrl(filled(5, 5, Qt::red))));
    EXPECT_FALSE(cache.decode(nullptr));
}

TEST(ImageCache, VectorImagesAreKeptPerDrawnSize)
{
    ImageCache cache;
    const ImageSourcePtr svg = ImageSource::make(SVG);
    const ImagePtr small = cache.decode(svg, QSize(20, 20));
    const ImagePtr large = cache.decode(svg, QSize(80, 80));
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->size(), QSize(20, 20));
    EXPECT_EQ(large->size(), QSize(80, 80));
    EXPECT_EQ(cache.decode(copyOf(svg), QSize(20, 20)).get(), small.get());
    EXPECT_EQ(cache.decode(svg)->size(), QSize(10, 10));
}

TEST(ImageCache, EvictsLeastRecentlyUsedPastItsByteCap)
{
    const ImageSourcePtr a = pngUrl(filled(100, 100, Qt::red));
    const ImageSourcePtr b = pngUrl(filled(100, 100, Qt::green));
    const ImageSourcePtr c = pngUrl(filled(100, 100, Qt::blue));
    const std::int64_t one = 100 * 100 * 4 + std::int64_t(a->heldBytes());
    ImageCache cache(2 * one + 100);

    const ImagePtr imageA = cache.decode(a);
    cache.decode(b);
    cache.decode(a);   // a is now the most recent
    cache.decode(c);   // b goes
    EXPECT_TRUE(cache.cached(a));
    EXPECT_FALSE(cache.cached(b));
    EXPECT_TRUE(cache.cached(c));
    EXPECT_LE(cache.usedBytes(), cache.capacityBytes());

    // An image larger than the whole cache is answered but not kept.
    const ImageSourcePtr huge = pngUrl(filled(400, 400, Qt::black));
    EXPECT_TRUE(cache.decode(huge));
    EXPECT_FALSE(cache.cached(huge));
    EXPECT_TRUE(cache.cached(a));

    // Shrinking the cap evicts at once; a held image stays valid.
    cache.setCapacityBytes(0);
    EXPECT_EQ(cache.usedBytes(), 0);
    EXPECT_EQ(imageA->size(), QSize(100, 100));
}

TEST(ImageCache, RemembersWhatCannotBeDecoded)
{
    ImageCache cache;
    const ImageSourcePtr broken = ImageSource::make("data:image/png;base64,bm90IGFuIGltYWdl");
    EXPECT_FALSE(cache.decode(broken));
    // Held as a known failure: only its key text is counted.
    EXPECT_EQ(cache.usedBytes(), std::int64_t(broken->heldBytes()));
    EXPECT_FALSE(cache.decode(copyOf(broken)));
    EXPECT_EQ(cache.usedBytes(), std::int64_t(broken->heldBytes()));
    cache.clear();
    EXPECT_EQ(cache.usedBytes(), 0);
}

TEST(ImageCache, ThreadsAskingTheSameImageGetOneDecode)
{
    ImageCache cache;
    const ImageSourcePtr source = pngUrl(filled(600, 600, Qt::magenta));
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    std::vector<QFuture<ImagePtr>> futures;
    for (int i = 0; i < 16; ++i)
        futures.push_back(QtConcurrent::run(&pool, [&cache, s = copyOf(source)] { return cache.decode(s); }));
    std::set<const QImage*> distinct;
    for (auto& f : futures)
        distinct.insert(f.result().get());
    ASSERT_EQ(distinct.size(), 1u);
    EXPECT_NE(*distinct.begin(), nullptr);
}

TEST(ImageCache, DecodesAsynchronously)
{
    ImageCache cache;
    QThreadPool pool;
    const ImageSourcePtr source = pngUrl(filled(8, 6, Qt::cyan));
    QFuture<ImagePtr> pending = cache.decodeAsync(source, QSize(), &pool);
    const ImagePtr image = pending.result();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(8, 6));
    // Already cached: a finished future, same image.
    QFuture<ImagePtr> ready = cache.decodeAsync(copyOf(source), QSize(), &pool);
    EXPECT_TRUE(ready.isFinished());
    EXPECT_EQ(ready.result().get(), image.get());
    EXPECT_FALSE(cache.decodeAsync(nullptr, QSize(), &pool).result());
}

TEST(ImageCache, ReducedCopiesShareTheByteCapAndGoWithClear)
{
    const ImageSourcePtr a = pngUrl(filled(100, 100, Qt::red));
    const std::int64_t one = 100 * 100 * 4 + std::int64_t(a->heldBytes());
    ImageCache cache(one + 50 * 50 * 4 + 100);
    const ImagePtr image = cache.decode(a);
    ASSERT_TRUE(image);

    const QRect whole = image->rect();
    EXPECT_TRUE(cache.reduced(image->cacheKey(), whole, 1).isNull());
    cache.keepReduced(image->cacheKey(), whole, 1, filled(50, 50, Qt::red));
    EXPECT_EQ(cache.reduced(image->cacheKey(), whole, 1).size(), QSize(50, 50));
    // Another part, another number of halvings or another picture is another copy.
    EXPECT_TRUE(cache.reduced(image->cacheKey(), QRect(0, 0, 50, 100), 1).isNull());
    EXPECT_TRUE(cache.reduced(image->cacheKey(), whole, 2).isNull());
    EXPECT_TRUE(cache.reduced(image->cacheKey() + 1, whole, 1).isNull());
    EXPECT_EQ(cache.usedBytes(), one + 50 * 50 * 4);

    // Past the cap the least recently used goes, copies and pictures alike:
    // here the picture itself, the copy having been asked for since.
    cache.keepReduced(image->cacheKey(), QRect(0, 0, 50, 100), 1, filled(25, 50, Qt::red));
    EXPECT_FALSE(cache.reduced(image->cacheKey(), whole, 1).isNull());
    EXPECT_FALSE(cache.cached(a));
    EXPECT_EQ(cache.usedBytes(), 50 * 50 * 4 + 25 * 50 * 4);

    cache.clear();
    EXPECT_TRUE(cache.reduced(image->cacheKey(), QRect(0, 0, 50, 100), 1).isNull());
    EXPECT_EQ(cache.usedBytes(), 0);
}

// The page lets its cache go while a stage's decode is still queued: the
// decode runs against a live cache and the cache goes once it is done.
TEST(ImageCache, ASharedCacheLetGoLivesUntilItsQueuedDecodeIsDone)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    pool.start([&gate] { gate.acquire(); });
    auto cache = std::make_shared<ImageCache>();
    const std::weak_ptr<ImageCache> watch = cache;
    QFuture<ImagePtr> decoded = cache->decodeAsync(pngUrl(filled(4, 4, Qt::red)), QSize(), &pool);
    cache.reset();
    EXPECT_FALSE(watch.expired());
    gate.release();
    decoded.waitForFinished();
    ASSERT_TRUE(decoded.result());
    EXPECT_EQ(decoded.result()->size(), QSize(4, 4));
    pool.waitForDone();
    EXPECT_TRUE(watch.expired());
}

// A large photo is kept once per level its uses need, each at its own size;
// its data is read once for every use that draws it no larger than a
// thousand pixels or so (a layer's marker, the stage zoomed out, a
// thumbnail), and never whole for them.
TEST(ImageCache, APictureIsKeptOncePerLevelItIsNeededAt)
{
    ImageCache cache;
    const ImageSourcePtr photo = dataUrl(plainJpeg(12000, 9000, QColor(30, 90, 160)), "image/jpeg");
    PeakMemory peak;
    const ImagePtr marker = cache.decode(photo, QSize(40, 40));
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->size(), QSize(94, 71));
    const ImagePtr stage = cache.decode(photo, ImageNeed(QSize(1500, 1100), Qt::KeepAspectRatio));
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->size(), QSize(1500, 1125));
    // Other needs the same level serves share it, copies of the text too.
    EXPECT_EQ(cache.decode(copyOf(photo), ImageNeed(QSize(1400, 1050), Qt::IgnoreAspectRatio)).get(), stage.get());
    EXPECT_EQ(cache.cached(photo, ImageNeed(QSize(1000, 1000))).get(), stage.get());
    EXPECT_EQ(cache.decodeSize(photo, ImageNeed(QSize(1000, 1000))), QSize(1500, 1125));
    const ImagePtr thumbnail = cache.decode(photo, QSize(400, 300));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(750, 563));
    EXPECT_EQ(cache.decode(photo, QSize(380, 280)).get(), thumbnail.get());
    EXPECT_EQ(cache.decodesRun(), 1u);
    // Drawn larger: read again, at that level.
    EXPECT_EQ(cache.decode(photo, QSize(3000, 2250))->size(), QSize(3000, 2250));
    EXPECT_EQ(cache.decodesRun(), 2u);
    if (peak.available()) {
        EXPECT_LT(peak.growthMb(), 100);
    }
    for (const ImagePtr& image : {marker, stage, thumbnail}) {
        const QColor centre = image->pixelColor(image->width() / 2, image->height() / 2);
        EXPECT_NEAR(centre.blue(), 160, 3);
    }
    // Not yet asked for: no decode known to serve it.
    EXPECT_FALSE(cache.decodeSize(pngUrl(filled(5, 5, Qt::red)), QSize(5, 5)));
}
