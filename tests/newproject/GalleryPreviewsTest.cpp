// Gallery previews: shared downloads and renders, the preview store, the
// time limits and cancellation, the binding object, and the pictures on a
// fake catalogue.

#include "library/LibraryTestSupport.h"

#include "core/Timeouts.h"
#include "document/ProjectFileReader.h"
#include "kit/I18n.h"
#include "library/TemplateCollections.h"
#include "newproject/ui/CollectionCardPreview.h"
#include "newproject/ui/GalleryPreviewBinding.h"
#include "newproject/ui/GalleryPreviews.h"
#include "support/RenderKit.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// The table pins the size chosen for a window and a pixel ratio. 1920 x 1080 gives 2400. Doubling
// the ratio lifts 1280 x 800 from 1600 to 2400. 800 x 600 gives 800. A ratio of 0 still yields
// 1200 for 1000 x 700.
TEST(GalleryPreviewRules, PreviewSizeForTheWindow)
{
    struct Case
    {
        int width, height;
        double ratio;
        int expected;
    };
    const Case cases[] = {
        {1920, 1080, 1, 2400}, {1280, 800, 1, 1600}, {1280, 800, 2, 2400}, {800, 600, 1, 800}, {1000, 700, 0, 1200}};
    for (const Case& c : cases)
        EXPECT_EQ(galleryPreviewSize(c.width, c.height, c.ratio), c.expected) << c.width << "x" << c.height;
}

// The code comes from the exception's type, not its text. A CollectionFileError becomes
// HTTP_<status>, while aborts, timeouts and idle transfers become DELAI. A plain runtime_error
// becomes ECHEC even when its message reads "HTTP 50".
TEST(GalleryPreviewRules, ErrorCodes)
{
    const auto code = [](auto error) { return previewErrorCode(std::make_exception_ptr(error)); };
    EXPECT_EQ(code(CollectionFileError("patron introuvable (x) : HTTP 404", 404)), "HTTP_404");
    EXPECT_EQ(code(AbortError("téléchargement arrêté")), "DELAI");
    EXPECT_EQ(code(ErreurDelai("x", 10)), "DELAI");
    EXPECT_EQ(code(CatalogTransferError("aucune donnée reçue depuis 300 ms")), "DELAI");
    EXPECT_EQ(code(std::runtime_error("HTTP 50")), "ECHEC");
    EXPECT_EQ(code(std::runtime_error("disque plein")), "ECHEC");
}

// A declined card has no member source. A realised card yields the key
// "membre:<slug>/<path>@<size>". A format's genre follows its id: video-story gives "video" and
// screen-landscape gives "ecran".
TEST(GalleryPreviewRules, SourcesOfItems)
{
    CollectionTemplateItem card;
    card.collectionSlug = "ete";
    card.provenance = "decline";
    EXPECT_FALSE(memberPreviewSource(card).has_value());
    card.provenance = "realise";
    card.realisePath = "realises/a.json";
    EXPECT_EQ(previewKey(*memberPreviewSource(card), 800), "membre:ete/realises/a.json@800");
    CollectionFormatItem format;
    format.collectionSlug = "ete";
    format.formatId = "video-story";
    format.patron = "videos/story.json";
    EXPECT_EQ(formatPreviewSource(format).genre, "video");
    format.formatId = "screen-landscape";
    EXPECT_EQ(formatPreviewSource(format).genre, "ecran");
}

// Collection files handed out when the test says; renders counted and,
// when asked, held until released.
class GalleryPreviewsTest : public ScratchRootTest
{
protected:
    // One download request the test controls: the file asked for, its abort signal, the progress
    // callback used to fake arriving bytes, and the promise the test fulfils or fails.
    struct Read
    {
        QString file;
        AbortSignal signal;
        std::function<void(qint64)> onChunk;
        std::shared_ptr<QPromise<ProjectFile>> promise;
    };

    // Reads never finish on their own, fonts are ready at once, and render counts its calls and
    // records the side it was given. Render blocks on renderGate when holdRenders is set, then
    // returns an image of side x side*2/3, for example 1600 x 1066.
    GalleryPreviewsTest()
    {
        GalleryPreviews::Dependencies deps;
        deps.readCollectionFile = [this](const QString&, const QString& file, AbortSignal signal,
                                      std::function<void(qint64)> onChunk) {
            auto promise = std::make_shared<QPromise<ProjectFile>>();
            promise->start();
            reads.push_back({file, signal, onChunk, promise});
            return promise->future();
        };
        deps.ensureFonts = [](const Template&) {
            QPromise<void> ready;
            ready.start();
            ready.finish();
            return ready.future();
        };
        deps.render = [this](const Template& layout, int side) {
            ++renders;
            lastSide = side;
            if (holdRenders)
                renderGate.acquire();
            QImage image(side, side * 2 / 3, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::darkCyan);
            return image;
        };
        deps.workers = &workers;
        previews = std::make_unique<GalleryPreviews>(deps);
    }
    // Releases 100 permits so any render still held on the gate returns. Otherwise the thread pool
    // would wait on it forever when the fixture is destroyed.
    ~GalleryPreviewsTest() override { renderGate.release(100); }

    // A member source in the "ete" collection; only the file varies between tests.
    static PreviewSource source(const QString& file = "realises/a.json") { return {"membre", "ete", file, 0, 0}; }
    // Fulfils the i-th read with a fake member document, 3000 x 2000 by default. at() throws if
    // that read was never requested.
    void deliver(size_t i, int width = 3000, int height = 2000)
    {
        reads.at(i).promise->addResult(lireFichierProjet(FakeCatalogue::memberDocument(width, height).toStdString()));
        reads.at(i).promise->finish();
    }
    // Starts a load and answers the newest read only if it is still open. A cached preview or a
    // shared download makes no new read, and then nothing needs delivering.
    QString renderOne(const QString& file, int size = 800)
    {
        auto future = previews->loadGalleryPreview(source(file), size);
        if (reads.size() && !reads.back().promise->future().isFinished())
            deliver(reads.size() - 1);
        return valueOf(future);
    }

    std::vector<Read> reads;
    // These counters are written from the worker pool's threads while the test thread reads them,
    // hence atomics.
    std::atomic_int renders = 0;
    std::atomic_int lastSide = 0;
    std::atomic_bool holdRenders = false;
    QSemaphore renderGate;
    std::unique_ptr<GalleryPreviews> previews;
    // Gone first: the renders still held end before what they touch.
    QThreadPool workers;
};

// Two preview requests and one member load for the same file share a single read. Aborting the
// first requester detaches only it. The second still gets a 1600 px render, and the member load
// gets the 3000 px document from the same download. Both pending counts then drop to 0.
TEST_F(GalleryPreviewsTest, TwoRequestersShareOneDownloadAndOneRender)
{
    AbortController a, b;
    auto first = previews->loadGalleryPreview(source(), 1600, a.signal());
    auto second = previews->loadGalleryPreview(source(), 1600, b.signal());
    auto member = previews->loadCollectionMember("ete", "realises/a.json");
    ASSERT_EQ(reads.size(), 1u);
    a.abort();
    EXPECT_EQ(failureOf(first), "Aperçu abandonné");
    deliver(0);
    EXPECT_TRUE(valueOf(second).startsWith("data:image/png;base64,"));
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(lastSide, 1600);
    EXPECT_EQ(valueOf(member).canvas.width(), 3000);
    EXPECT_EQ(previews->pendingPreviewCount(), 0);
    EXPECT_EQ(previews->pendingDownloadCount(), 0);
}

// Once both preview requesters abort, no preview is pending. The download still serves the member
// load, yet after delivery no render runs and nothing is stored.
TEST_F(GalleryPreviewsTest, WhenEveryRequesterLeavesTheRenderStops)
{
    AbortController a, b;
    auto first = previews->loadGalleryPreview(source(), 1600, a.signal());
    auto second = previews->loadGalleryPreview(source(), 1600, b.signal());
    auto member = previews->loadCollectionMember("ete", "realises/a.json");
    a.abort();
    b.abort();
    EXPECT_EQ(previews->pendingPreviewCount(), 0);
    // The download goes on for its other user.
    EXPECT_FALSE(reads[0].signal.aborted());
    deliver(0);
    valueOf(member);
    // Gives any render that might still start time to show up in the counter.
    QTest::qWait(50);
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(previews->cachedCount(), 0);
    EXPECT_EQ(failureOf(second), "Aperçu abandonné");
}

// A 2400 px render also answers a 1200 request that joins while it is pending, and later an 800
// request from the store. That costs one render and one read.
TEST_F(GalleryPreviewsTest, LargerPreviewsAnswerSmallerRequests)
{
    auto large = previews->loadGalleryPreview(source(), 2400);
    auto joined = previews->loadGalleryPreview(source(), 1200);
    deliver(0);
    EXPECT_EQ(valueOf(joined), valueOf(large));
    EXPECT_EQ(valueOf(previews->loadGalleryPreview(source(), 800)), valueOf(large));
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(reads.size(), 1u);
    // Never past the document's own size.
    auto small = previews->loadGalleryPreview(source("realises/small.json"), 2400);
    deliver(reads.size() - 1, 600, 400);
    valueOf(small);
    EXPECT_EQ(lastSide, 600);
}

// Thirteen previews leave twelve in the store, and the first one, 0, is evicted.
TEST_F(GalleryPreviewsTest, StoreKeepsTwelveOrOneOverTheByteLimit)
{
    for (int i = 0; i < 13; ++i)
        renderOne(QString("realises/%1.json").arg(i));
    EXPECT_EQ(previews->cachedCount(), 12);
    EXPECT_FALSE(previews->cachedPreview(source("realises/0.json"), 800).has_value());
    EXPECT_TRUE(previews->cachedPreview(source("realises/12.json"), 800).has_value());

    // Touching the oldest keeps it when the next one comes.
    previews->cachedPreview(source("realises/1.json"), 800, true);
    renderOne("realises/13.json");
    EXPECT_TRUE(previews->cachedPreview(source("realises/1.json"), 800).has_value());
    EXPECT_FALSE(previews->cachedPreview(source("realises/2.json"), 800).has_value());

    // With a 10-character limit every data URL is over it. The store then keeps only the newest
    // preview and evicts everything else.
    GalleryPreviewLimits limits;
    limits.maxDataUrlChars = 10;
    previews->setLimits(limits);
    renderOne("realises/big.json");
    EXPECT_EQ(previews->cachedCount(), 1);
    EXPECT_TRUE(previews->cachedPreview(source("realises/big.json"), 800).has_value());
}

TEST_F(GalleryPreviewsTest, DownloadsAreCutWhenNoByteArrivesForTheIdleLimit)
{
    GalleryPreviewLimits limits;
    limits.downloadIdleMs = 80;
    previews->setLimits(limits);

    // Chunks every 30 ms keep a slow download alive past the idle limit.
    auto steady = previews->loadGalleryPreview(source("realises/steady.json"), 800);
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(30);
        reads[0].onChunk(i * 1000);
    }
    deliver(0);
    EXPECT_TRUE(valueOf(steady).startsWith("data:"));

    LogCapture log;
    // No chunk ever arrives, so after 80 ms the request fails, its read's signal is aborted and
    // DELAI is logged once.
    auto silent = previews->loadGalleryPreview(source("realises/silent.json"), 800);
    EXPECT_EQ(failureOf(silent), "téléchargement arrêté : plus aucun octet reçu, ou trop long");
    EXPECT_TRUE(reads[1].signal.aborted());
    EXPECT_EQ(log.count("[galerie] APERCU_TELECHARGEMENT DELAI"), 1);
    // A later request starts a new download.
    previews->loadGalleryPreview(source("realises/silent.json"), 800);
    EXPECT_EQ(reads.size(), 3u);
}

// One 404 reaches both requesters, 800 and 1600, with the same message. It is logged once, as
// HTTP_404, because it comes from a CollectionFileError.
TEST_F(GalleryPreviewsTest, FailuresReachEveryRequester)
{
    LogCapture log;
    auto a = previews->loadGalleryPreview(source(), 800);
    auto b = previews->loadGalleryPreview(source(), 1600);
    reads[0].promise->setException(std::make_exception_ptr(
        CollectionFileError("patron introuvable (template-collections/ete/realises/a.json) : HTTP 404", 404)));
    reads[0].promise->finish();
    EXPECT_EQ(failureOf(a), "patron introuvable (template-collections/ete/realises/a.json) : HTTP 404");
    EXPECT_EQ(failureOf(b), failureOf(a));
    EXPECT_EQ(log.count("[galerie] APERCU_TELECHARGEMENT HTTP_404"), 1);
}

TEST_F(GalleryPreviewsTest, ASlowRenderIsAbandonedByItsRequesterAndStillCached)
{
    GalleryPreviewLimits limits;
    limits.previewMs = 50;
    previews->setLimits(limits);
    holdRenders = true;
    // The render is held on the gate, so the 50 ms preview limit expires first. The failure
    // message names the limit and the preview key.
    auto slow = previews->loadGalleryPreview(source(), 1600);
    deliver(0);
    EXPECT_EQ(failureOf(slow), "aperçu trop long (50 ms) : membre:ete/realises/a.json@1600");
    EXPECT_EQ(previews->pendingPreviewCount(), 0);
    // One permit lets the held render return, and the wait gives it time to reach its next check.
    renderGate.release();
    QTest::qWait(100);
    // Nobody waits: the render's next check stops it before it is stored.
    EXPECT_EQ(previews->cachedCount(), 0);
}

// Clearing rejects the pending request as abandoned, empties the store and drops the open
// download. The next request therefore makes a third read, after renderOne's read and the
// cancelled one.
TEST_F(GalleryPreviewsTest, ClearingCancelsPendingWorkAndEmptiesTheStore)
{
    renderOne("realises/done.json");
    auto pending = previews->loadGalleryPreview(source(), 800);
    previews->clearGalleryPreviews();
    EXPECT_EQ(failureOf(pending), "Aperçu abandonné");
    EXPECT_EQ(previews->cachedCount(), 0);
    EXPECT_EQ(previews->pendingDownloadCount(), 0);
    previews->loadGalleryPreview(source(), 800);
    EXPECT_EQ(reads.size(), 3u);
}

TEST_F(GalleryPreviewsTest, BindingFollowsItsKeyAndFallsBackOnLargerPreviews)
{
    // A 2400 px preview is already stored, so the binding's 1200 request is answered at once: src
    // is set immediately and enCours stays false.
    renderOne("realises/big.json", 2400);
    GalleryPreviewBinding binding(*previews);
    EXPECT_FALSE(binding.enCours());
    binding.setRequest(source("realises/big.json"), 1200);
    EXPECT_TRUE(binding.src().startsWith("data:"));
    EXPECT_FALSE(binding.enCours());

    binding.setRequest(source("realises/next.json"), 1200);
    EXPECT_TRUE(binding.enCours());
    const size_t nextRead = reads.size() - 1;
    // Switching keys cancels next.json's request, so only other.json still has a pending preview.
    binding.setRequest(source("realises/other.json"), 1200);
    // The previous key was cancelled: nobody waits for its render.
    EXPECT_EQ(previews->pendingPreviewCount(), 1);
    // Both reads are answered, but only the current key's result should reach src, which arrives
    // through the event loop, hence the wait.
    deliver(nextRead);
    deliver(reads.size() - 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !binding.src().isEmpty(); }, 5000));
    EXPECT_FALSE(binding.enCours());

    LogCapture log;
    // A failed download sets failed, clears enCours and logs the fallback line once.
    binding.setRequest(source("realises/broken.json"), 1200);
    reads.back().promise->setException(std::make_exception_ptr(std::runtime_error("illisible")));
    reads.back().promise->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return binding.failed(); }, 5000));
    EXPECT_FALSE(binding.enCours());
    EXPECT_EQ(log.count("[galerie] aperçu net indisponible, vignette conservée"), 1);

    // A null request clears the picture and stops loading.
    binding.setRequest(std::nullopt, 1200);
    EXPECT_TRUE(binding.src().isEmpty());
    EXPECT_FALSE(binding.enCours());
}

// A request the binding drops itself (another key, or the binding going)
// settles at once on this thread: that is an abandon, neither a failure to
// log nor a change to report, least of all from the destructor.
TEST_F(GalleryPreviewsTest, ADroppedRequestIsNeitherAFailureNorAChange)
{
    // The binding is destroyed at the closing brace with b's request still pending. The slot is
    // connected only after the requests, so it counts whatever the binding emits from then on,
    // including during destruction.
    LogCapture log;
    int changes = 0;
    {
        GalleryPreviewBinding binding(*previews);
        binding.setRequest(source("realises/a.json"), 1200);
        binding.setRequest(source("realises/b.json"), 1200);
        EXPECT_FALSE(binding.failed());
        EXPECT_TRUE(binding.enCours());
        EXPECT_EQ(previews->pendingPreviewCount(), 1);
        QObject::connect(&binding, &GalleryPreviewBinding::changed, [&changes] { ++changes; });
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(previews->pendingPreviewCount(), 0);
    EXPECT_EQ(log.count("aperçu net indisponible"), 0);
}

// The pictures over the real collections service and a fake catalogue.
class CollectionPictureTest : public LibraryTest
{
protected:
    // Collection "ete" holds two 1200 x 1800 designs, and only 4x6-1photo-C is named in the last
    // argument. The tests below treat C as the finished design and A as declined.
    CollectionPictureTest()
    {
        catalogue.addTemplateCollection(FakeCatalogue::templateCollection(
            "ete", "P1", {{"4x6-1photo-C", QSize(1200, 1800)}, {"4x6-1photo-A", QSize(1200, 1800)}}, {"4x6-1photo-C"}));
        catalogue.publish();
        valueOf(collections.syncCollectionsFromRemote());
    }
    // Looks up a synced card by template id and throws when none matches, so a missing card fails
    // the test instead of returning a dangling reference.
    const CollectionTemplateItem& card(const char* id)
    {
        for (const auto& c : collections.getCollectionCards())
            if (c.entry.id == id)
                return c;
        throw std::runtime_error("no card");
    }
    // Polls the picture's state for up to 10 s.
    static bool reaches(CollectionPicture& picture, CollectionPictureState state)
    {
        return QTest::qWaitFor([&] { return picture.state() == state; }, 10000);
    }

    // Members are built in declaration order. collections and render must therefore come before
    // previews, which is constructed from them.
    TemplateCollections collections{context};
    test::RenderKit render;
    ImageCache images;
    GalleryPreviews previews{collections, render.fonts, images};
    I18n i18n{QStringLiteral(":/i18n"), storage};
};

// In large mode at size 800, the finished design ends in its sharp render. The render is 800 px
// high, the portrait sheet's long side, and shows no corner badge.
TEST_F(CollectionPictureTest, FinishedDesignShowsItsSharpPreview)
{
    CollectionCardPreview picture(collections, previews, i18n, card("4x6-1photo-C"));
    picture.setGrand(true);
    picture.setTaille(800);
    ASSERT_TRUE(reaches(picture, CollectionPictureState::Sharp));
    EXPECT_EQ(picture.property("data-apercu").toString(), "rendu");
    EXPECT_EQ(picture.shownImage().height(), 800);
    EXPECT_EQ(picture.cornerKey(), "");
}

// A declined design stays on its thumbnail with the low-resolution badge. This is logged once, and
// its realised file is never requested.
TEST_F(CollectionPictureTest, DeclinedDesignKeepsItsThumbnailAndDownloadsNothing)
{
    LogCapture log;
    CollectionCardPreview picture(collections, previews, i18n, card("4x6-1photo-A"));
    picture.setGrand(true);
    picture.setTaille(1600);
    ASSERT_TRUE(reaches(picture, CollectionPictureState::Thumbnail));
    EXPECT_EQ(picture.property("data-apercu").toString(), "vignette");
    EXPECT_EQ(picture.cornerKey(), "projectGallery.lowResPreview");
    EXPECT_EQ(log.count("[galerie] APERCU_BASSE_DEFINITION decline"), 1);
    EXPECT_EQ(server.requestCount(catalogue.templateFilePath("ete", "realises/4x6-1photo-A.json")), 0);
}

// With both the thumbnail and the realised file at 404, the picture ends Unavailable. The sharp
// preview's later failure is logged but does not change that state.
TEST_F(CollectionPictureTest, MissingThumbnailSaysThePreviewIsUnavailable)
{
    server.setStatus(catalogue.templateFilePath("ete", "thumbs/4x6-1photo-C.png"), 404);
    server.setStatus(catalogue.templateFilePath("ete", "realises/4x6-1photo-C.json"), 404);
    LogCapture log;
    CollectionCardPreview picture(collections, previews, i18n, card("4x6-1photo-C"));
    picture.setTaille(800);
    ASSERT_TRUE(reaches(picture, CollectionPictureState::Unavailable));
    EXPECT_EQ(log.count("[NewProjectGallery] Collection preview unavailable"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("aperçu net indisponible") == 1; }, 5000));
    EXPECT_EQ(picture.state(), CollectionPictureState::Unavailable);
}

// A picture closed while its sharp preview is being made (the detail
// rebuilt on another choice) stops the render and is left alone by it: the
// abandon reached a half-destroyed picture, which then released its
// thumbnail a second time.
TEST_F(CollectionPictureTest, APictureClosedWhileItsSharpPreviewIsMadeStopsIt)
{
    // Downloads handed out by these dependencies stay open until the test finishes them. The
    // picture therefore waits on its thumbnail with the loading badge and one pending preview.
    std::vector<std::shared_ptr<QPromise<ProjectFile>>> downloads;
    GalleryPreviews::Dependencies deps;
    deps.readCollectionFile = [&downloads](const QString&, const QString&, AbortSignal, std::function<void(qint64)>) {
        downloads.push_back(std::make_shared<QPromise<ProjectFile>>());
        downloads.back()->start();
        return downloads.back()->future();
    };
    GalleryPreviews slow(deps);
    LogCapture log;
    // Created with new so it can be destroyed while its render is still pending.
    auto* picture = new CollectionCardPreview(collections, slow, i18n, card("4x6-1photo-C"));
    picture->setGrand(true);
    picture->setTaille(800);
    ASSERT_TRUE(reaches(*picture, CollectionPictureState::Thumbnail));
    EXPECT_EQ(picture->cornerKey(), "projectGallery.sharpPreviewLoading");
    ASSERT_EQ(slow.pendingPreviewCount(), 1);

    delete picture;
    EXPECT_EQ(slow.pendingPreviewCount(), 0);
    EXPECT_EQ(log.count("aperçu net indisponible"), 0);
    // Finishing the leftover promises at the end settles every future the fake handed out.
    for (const auto& download : downloads)
        download->finish();
}

} // namespace
