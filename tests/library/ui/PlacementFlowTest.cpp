// Picking without the dialog: the fill a generated background gives, and the
// placement flow on the fake catalogue (a user image that cannot be read, a
// flow gone before its download settled).

#include "LibraryTestSupport.h"

#include "library/LibraryFolders.h"
#include "library/LibraryTags.h"
#include "imaging/ImageCache.h"
#include "library/ui/ImageLibraryModal.h"
#include "library/ui/PlacementFlow.h"
#include "support/HugeImages.h"

namespace vellumo::test {
namespace {

LibraryElement generatedFond(const Json& fond)
{
    LibraryElement e;
    e.id = QStringLiteral("fond-genere");
    e.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
    e.kind = QString::fromLatin1(ELEMENT_KIND_BACKGROUND);
    e.fond = fond;
    return e;
}

TEST(PlacementFill, GeneratedBackgroundsGiveTheFillTheirTypeDraws)
{
    struct Case
    {
        Json fond;
        std::optional<std::string> fill; // none: nothing is applied
        std::string colour;
    };
    const std::vector<Case> cases = {
        {{{"type", "presque-plat"}, {"couleur", "#f0e0d0"}}, "presque-plat", "#f0e0d0"},
        {{{"type", "degrade"}, {"from", "#111111"}, {"to", "#222222"}}, "gradient", "#111111"},
        // Lines take the colour they are drawn on, the others their own.
        {{{"type", "rayures"}, {"from", "#111111"}, {"to", "#333333"}}, "fond", "#333333"},
        {{{"type", "carreaux"}, {"from", "#111111"}, {"to", "#444444"}}, "fond", "#444444"},
        {{{"type", "aura"}, {"couleur", "#555555"}}, "fond", "#555555"},
        {{{"type", "texture"}, {"couleur", "#666666"}}, "fond", "#666666"},
        {{{"type", "inconnu"}, {"couleur", "#777777"}}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fond.dump());
        const std::optional<BackgroundValue> value = backgroundFillOf(generatedFond(c.fond));
        ASSERT_EQ(value.has_value(), c.fill.has_value());
        if (!value)
            continue;
        EXPECT_EQ(value->backgroundFill, *c.fill);
        EXPECT_EQ(value->backgroundColor, c.colour);
        EXPECT_EQ(value->backgroundGradient.has_value(), *c.fill == "gradient");
        EXPECT_EQ(value->backgroundFond.has_value(), *c.fill == "fond");
    }
    LibraryElement image = generatedFond({{"type", "presque-plat"}, {"couleur", "#f0e0d0"}});
    image.file_path = QStringLiteral("fonds/image.png"); // an image background, not a generated one
    EXPECT_FALSE(backgroundFillOf(image).has_value());
}

class PlacementFlowTest : public LibraryTest
{
public:
    PlacementFlowTest()
    {
        std::vector<FakeCatalogue::Piece> pieces;
        pieces.push_back(FakeCatalogue::piece(QStringLiteral("champetre_orn_1")));
        catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("champetre"), pieces));
        catalogue.publish();
        EXPECT_EQ(valueOf(loader.syncCatalogFromRemote()).reason, QStringLiteral("ok"));
    }

    std::unique_ptr<PlacementFlow> makeFlow()
    {
        ImageLibraryServices s;
        s.elements = &elements;
        s.catalogue = &context;
        s.loader = &loader;
        s.downloads = &downloads;
        s.queue = &queue;
        s.images = images.get();
        ImageLibraryProps p;
        p.onPlaceImage = [this](const PlaceImageRequest& r) { placed.push_back(r); };
        auto flow = std::make_unique<PlacementFlow>(s, p, state);
        QObject::connect(flow.get(), &PlacementFlow::wentOffline, [this] { ++offline; });
        return flow;
    }

    std::shared_ptr<ImageLibraryState> state = std::make_shared<ImageLibraryState>();
    std::shared_ptr<ImageCache> images = std::make_shared<ImageCache>();
    std::vector<PlaceImageRequest> placed;
    int offline = 0;
};

TEST_F(PlacementFlowTest, AnUnreadableUserImageIsNeitherFetchedAgainNorOffline)
{
    LibraryElement mine;
    mine.id = QStringLiteral("mienne");
    mine.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
    mine.kind = QString::fromLatin1(ELEMENT_KIND_ORNAMENT);
    mine.name = mine.id;
    mine.file_path = getMesElementsDir() + QStringLiteral("/absente.png");
    auto flow = makeFlow();
    int changes = 0;
    QObject::connect(flow.get(), &PlacementFlow::fetchingChanged, [&] { ++changes; });
    LogCapture log;
    flow->pick(mine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 10000));
    EXPECT_FALSE(flow->isFetching());
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(offline, 0);
    EXPECT_FALSE(state->offline);
    EXPECT_EQ(log.count(QStringLiteral("[ImageLibraryModal] Pose échouée :")), 1);
    EXPECT_EQ(flow->placementCounter(), 1);
}

// A picture picked is read once: the read that finds its opaque part for
// the placement is the one the stage's first frame draws from, reduced
// (the image cache keeps it under the very text the document holds).
TEST_F(PlacementFlowTest, APickedPictureIsReadOnceForThePlacementAndTheStage)
{
    LibraryElement mine;
    mine.id = QStringLiteral("photo");
    mine.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
    mine.kind = QString::fromLatin1(ELEMENT_KIND_BACKGROUND);
    mine.name = mine.id;
    mine.media_type = QStringLiteral("image/jpeg");
    mine.file_path = getMesElementsDir() + QStringLiteral("/photo.jpg");
    scratch.writeFile(mine.file_path, plainJpeg(12000, 9000, QColor(30, 90, 160)));
    auto flow = makeFlow();
    flow->pick(mine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return placed.size() == 1; }, 20000));
    EXPECT_EQ(placed[0].width, 12000);
    EXPECT_EQ(placed[0].height, 9000);
    EXPECT_EQ(images->decodesRun(), 1u);

    // Placed, then drawn by the stage about 400 pixels wide.
    const ImageOptions options = toImageOptions(placed[0]);
    ASSERT_TRUE(options.src);
    EXPECT_EQ(options.src.get(), placed[0].source.get());
    // Held as the file's bytes: no data URL text is made for the placement.
    EXPECT_TRUE(options.src->holdsBytes());
    const ImagePtr drawn = images->decode(options.src, ImageNeed(QSize(400, 300), Qt::IgnoreAspectRatio));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), QSize(750, 563));
    EXPECT_NEAR(drawn->pixelColor(375, 280).blue(), 160, 3);
    EXPECT_EQ(images->decodesRun(), 1u);
}

// The dialog can go while a piece downloads: the download still lands in
// the mirror, but nothing reaches the editor any more.
TEST_F(PlacementFlowTest, AFlowGoneBeforeItsDownloadSettledPlacesNothing)
{
    const QString id = QStringLiteral("champetre_orn_1");
    const LibraryElement piece = *valueOf(elements.getElement(id));
    ASSERT_FALSE(piece.is_downloaded);
    auto flow = makeFlow();
    flow->pick(piece);
    EXPECT_TRUE(flow->isFetching());
    flow.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return valueOf(elements.getElement(id))->is_downloaded; }, 10000));
    QTest::qWait(100);
    EXPECT_TRUE(placed.empty());

    // A fresh flow finds it downloaded and places it.
    flow = makeFlow();
    flow->pick(*valueOf(elements.getElement(id)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return placed.size() == 1; }, 10000));
    EXPECT_EQ(placed[0].catalogElementId, id);
    EXPECT_FALSE(placed[0].asBackground);
}

} // namespace
} // namespace vellumo::test
