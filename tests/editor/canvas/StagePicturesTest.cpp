// Large pictures on the stage: each is decoded once, at the size the stage
// draws it, kept by the cache or held until drawn, and never asked for in a
// loop however little of it the cache can keep.

#include "StageFixtures.h"

#include "imaging/ImageCache.h"
#include "support/HugeImages.h"

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

std::string stagePictureUrl(const QByteArray& bytes, const char* mediaType)
{
    return std::string("data:") + mediaType + ";base64," + bytes.toBase64().toStdString();
}

// A print sheet of 1800 x 1200 filled by one picture.
Template sheetWith(const std::string& src)
{
    return stageLayout(1800, 1200, R"("backgroundColor":"#ffffff")",
                       R"([{"id":"p","type":"image","x":0,"y":0,"width":1800,"height":1200,"zIndex":1,"src":")" + src
                           + R"("}])");
}

} // namespace

// Pictures the image cache cannot keep as the stage first wanted them: a
// decode larger than the whole cache, a source text larger than it (padded
// with a private chunk), a photo of more than a hundred megapixels. Each is
// decoded once and shown, and the stage then rests: no frame asks for it
// again, and memory stays far below the picture decoded whole.
TEST(StagePictures, APictureTheCacheCannotKeepIsDecodedOnceAndShown)
{
    const struct
    {
        const char* name;
        std::string src;
        std::int64_t cacheBytes;
        QColor shown;   // over the white sheet
    } cases[] = {
        {"decoded larger than the cache", stagePictureUrl(plainPng(1800, 1200, Qt::red), "image/png"), 1 << 20, Qt::red},
        {"transparent PNG whose text is larger than the cache",
         stagePictureUrl(withPaddingChunk(plainPng(8000, 8000, QColor(0, 0, 255, 128)), 3'600'000), "image/png"), 4 << 20,
         QColor(127, 127, 255)},
        {"108-megapixel JPEG", stagePictureUrl(plainJpeg(12000, 9000, QColor(0, 160, 0)), "image/jpeg"),
         ImageCache::DEFAULT_CAPACITY_BYTES, QColor(0, 160, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = std::make_shared<ImageCache>(c.cacheBytes);
        CanvasStage::Dependencies deps;
        deps.images = cache.get();
        PeakMemory peak;
        StageBench b(sheetWith(c.src), 0.5, deps);
        b.stage->settle();
        EXPECT_TRUE(b.stage->isSettled());
        EXPECT_EQ(cache->decodesRun(), 1u);
        const QColor centre = b.stage->grab().toImage().pixelColor(b.at(900, 600));
        EXPECT_NEAR(centre.red(), c.shown.red(), 3);
        EXPECT_NEAR(centre.green(), c.shown.green(), 3);
        EXPECT_NEAR(centre.blue(), c.shown.blue(), 3);
        if (peak.available()) {
            EXPECT_LT(peak.growthMb(), 60);
        }

        // Frames that follow show what is drawn.
        for (int i = 0; i < 3; ++i) {
            b.stage->repaint();
            b.stage->settle();
        }
        EXPECT_TRUE(b.stage->isSettled());
        EXPECT_EQ(cache->decodesRun(), 1u);

        // Another zoom wants another size: one more decode at most, then rest.
        b.stage->setZoom(1);
        b.stage->settle();
        b.stage->repaint();
        b.stage->settle();
        EXPECT_TRUE(b.stage->isSettled());
        EXPECT_LE(cache->decodesRun(), 2u);
    }
}
