/*
 * Tests the piece download queue and the download service against a fake catalogue and a fake
 * server that can hold, stall, drop or fail each request. The fixture publishes one collection of
 * seven pieces and syncs it into the library before every test. The tests then drive hover
 * prefetches, placements, visible-page thumbnail loads and direct downloads. After each, they
 * check how many requests reached the server, which files landed in the mirror, and what the
 * library rows say about download state and thumbnails.
 */
#include "LibraryTestSupport.h"

#include "library/CatalogContentKeys.h"
#include "library/LibraryFolders.h"
#include "library/MirrorFiles.h"

#include <QFile>
#include <QImage>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Every test starts with the boheme collection synced. The helpers turn a piece id into its
// current library row, its image and thumbnail paths on the server, and the mirror path where a
// locally generated thumbnail goes.
class PieceQueueTest : public LibraryTest
{
public:
    PieceQueueTest()
    {
        // The five plain pieces are boheme_orn_0 to boheme_orn_4, the ids pieceId() rebuilds. Push
        // order matters: boheme_sans_vignette ends up at index 5, which the content-change test
        // replaces by position.
        std::vector<FakeCatalogue::Piece> pieces;
        for (int i = 0; i < 5; ++i)
            pieces.push_back(FakeCatalogue::piece(QStringLiteral("boheme_orn_%1").arg(i)));
        // The blue piece that the thumbnail test treats as having no remote thumbnail; its
        // generated thumbnail's corner pixel is later checked as blue.
        pieces.push_back(FakeCatalogue::piece(QStringLiteral("boheme_sans_vignette"), QStringLiteral("ornement"), false, Qt::blue, true));
        // A piece described by JSON rather than an image file; the visible-page test expects it
        // never to reach the thumbnail callback.
        pieces.push_back(FakeCatalogue::generatedPiece(QStringLiteral("boheme_rayures"),
            Json::parse(R"({"type":"rayures","from":"#fff","to":"#000"})")));
        catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("boheme"), pieces));
        catalogue.publish();
        // The sync must report "ok", otherwise every test would run against an empty library.
        EXPECT_EQ(valueOf(loader.syncCatalogFromRemote()).reason, QStringLiteral("ok"));
    }

    // Re-reads the row on each call, so assertions see the downloaded flag and thumbnail path as
    // stored after the queue's writes, not a copy taken earlier.
    LibraryElement piece(const QString& id) { return *valueOf(elements.getElement(id)); }
    QString imagePath(const QString& id) const
    {
        return catalogue.serverPath(QStringLiteral("collections/boheme/") + id + QStringLiteral(".png"));
    }
    QString thumbPath(const QString& id) const
    {
        return catalogue.serverPath(QStringLiteral("collections/boheme/") + id + QStringLiteral("_thumb.png"));
    }
    // Generated thumbnails live in the mirror under thumbnails/<id>.png; rows that fell back to
    // local generation must name exactly this path.
    QString generatedThumbnail(const QString& id) const { return mirror(QStringLiteral("thumbnails/") + id + QStringLiteral(".png")); }
};

QString pieceId(int i)
{
    return QStringLiteral("boheme_orn_%1").arg(i);
}

} // namespace

TEST_F(PieceQueueTest, HoversStartTwoDownloadsAtMostAndAPlacementJoinsARunningOne)
{
    for (int i = 0; i < 5; ++i)
        server.hold(imagePath(pieceId(i)));
    for (int i = 0; i < 5; ++i)
        queue.prefetchPiece(piece(pieceId(i)));
    // Counts the requests currently parked at the server across all five images, i.e. the
    // downloads actually running.
    const auto held = [&] {
        int n = 0;
        for (int i = 0; i < 5; ++i)
            n += server.heldCount(imagePath(pieceId(i)));
        return n;
    };
    // Waiting for two, then 50 ms more, checks the count stays at two: the other three hovers stay
    // queued instead of starting late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held() == 2; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(held(), 2);
    EXPECT_EQ(queue.prefetchesRunning(), 2);

    // The first hover's download is running: a placement waits for it.
    QFuture<void> placed = queue.ensurePieceDownloaded(piece(pieceId(0)));
    // The last one is only queued: a placement starts it at once.
    QFuture<void> urgent = queue.ensurePieceDownloaded(piece(pieceId(4)));
    // Three held requests, not four: the placement on piece 0 joins its running download while
    // piece 4 starts a new one, so 2 + 1 = 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held() == 3; }, 10000));
    EXPECT_EQ(server.heldCount(imagePath(pieceId(4))), 1);

    for (int i = 0; i < 5; ++i)
        server.release(imagePath(pieceId(i)));
    waitDone(placed);
    waitDone(urgent);
    // Reaching zero in flight means the queued hovers for pieces 2 and 3 also ran after the
    // release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.inFlightCount() == 0; }, 10000));
    for (int i = 0; i < 5; ++i) {
        // One request per image: the placement shared piece 0's hover download, and piece 4's
        // queued hover did not repeat the placement's request.
        EXPECT_EQ(server.requestCount(imagePath(pieceId(i))), 1) << i;
        EXPECT_TRUE(piece(pieceId(i)).is_downloaded) << i;
        EXPECT_TRUE(exists(mirror(QStringLiteral("collections/boheme/") + pieceId(i) + QStringLiteral(".png")))) << i;
    }
    // Already there: nothing more is asked.
    waitDone(queue.ensurePieceDownloaded(piece(pieceId(0))));
    EXPECT_EQ(server.requestCount(imagePath(pieceId(0))), 1);
}

TEST_F(PieceQueueTest, VisiblePiecesGetTheirThumbnailsAndAMissingOneIsGeneratedFromTheWholePiece)
{
    QStringList arrived;
    // The last callback records each id whose thumbnail became ready, so the wait below can count
    // arrivals.
    queue.configurePieceQueue({std::nullopt, [this](const LibraryElement& e) { return downloads.downloadPieceThumbnail(e); },
        {}, [&arrived](const QString& id) { arrived.append(id); }});
    // A 404 on piece 1's remote thumbnail forces the fallback of downloading the whole piece.
    server.setStatus(thumbPath(pieceId(1)), 404);
    LogCapture log;
    queue.setVisiblePieces(valueOf(elements.listElements()));
    // Six arrivals are the five ornaments plus boheme_sans_vignette; the generated piece is the
    // seventh and must not report. On timeout the message lists what did arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() == 6; }, 20000)) << arrived.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(arrived.contains(QStringLiteral("boheme_rayures")));

    // A remote thumbnail: fetched into the mirror, the piece itself not.
    EXPECT_TRUE(exists(mirror(QStringLiteral("collections/boheme/boheme_orn_0_thumb.png"))));
    EXPECT_FALSE(piece(pieceId(0)).is_downloaded);
    // Its thumbnail answers 404: the whole piece and a generated thumbnail.
    EXPECT_EQ(log.count(QStringLiteral("[catalogPieceQueue] vignette indisponible boheme_orn_1 (")
                  + server.url(thumbPath(pieceId(1))).toString() + QStringLiteral(") → repli generation locale : HTTP 404")),
        1);
    const LibraryElement fallen = piece(pieceId(1));
    EXPECT_TRUE(fallen.is_downloaded);
    // The row forgets the thumbnail the catalogue lacks and names the generated one.
    EXPECT_EQ(fallen.thumbnail_path, generatedThumbnail(fallen.id));
    // Generated thumbnails are 256 pixels wide.
    EXPECT_EQ(QImage(generatedThumbnail(fallen.id)).width(), 256);
    // No remote thumbnail at all: downloaded whole, thumbnail generated, margins cut.
    const LibraryElement plain = piece(QStringLiteral("boheme_sans_vignette"));
    EXPECT_TRUE(plain.is_downloaded);
    EXPECT_EQ(plain.thumbnail_path, generatedThumbnail(plain.id));
    const QImage thumb(generatedThumbnail(plain.id));
    // 171 rather than 256 rows shows the thumbnail keeps the piece's proportions. A blue corner
    // pixel shows the cut left no margin at the edge.
    EXPECT_EQ(thumb.size(), QSize(256, 171));
    EXPECT_EQ(thumb.pixelColor(0, 0), QColor(Qt::blue));

    // Fetched once per page: showing them again asks for nothing.
    server.clearLog();
    queue.setVisiblePieces(valueOf(elements.listElements()));
    // Gives any stray request 100 ms to reach the server before asserting none came.
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(PieceQueueTest, ADownloadPastItsLimitFailsAndWritesNothing)
{
    CatalogueLimits limits;
    // A 50 ms limit against a 100 ms stall makes the download give up first. The failure message
    // quotes the limit.
    limits.pieceTimeoutMs = 50;
    context.setLimits(limits);
    server.setStall(imagePath(pieceId(2)), 100);
    const std::string message = failureOf(downloads.downloadPiece(piece(pieceId(2))));
    EXPECT_EQ(message, "piece boheme_orn_2 : trop long (50 ms)");
    // Releasing the stall and waiting 200 ms lets a late body arrive, so the checks below prove it
    // was not written after the timeout.
    server.releaseStall(imagePath(pieceId(2)));
    QTest::qWait(200);
    EXPECT_FALSE(exists(mirror(QStringLiteral("collections/boheme/boheme_orn_2.png"))));
    EXPECT_FALSE(piece(pieceId(2)).is_downloaded);

    // The failure carries the request's URL.
    server.setStatus(imagePath(pieceId(3)), 500);
    QFuture<void> failed = downloads.downloadPiece(piece(pieceId(3)));
    // Checking that the future finishes first makes a hung download fail the assertion instead of
    // blocking waitForFinished.
    ASSERT_TRUE(finishes(failed));
    try {
        // waitForFinished rethrows the exception stored in the future, which is how the
        // PieceDownloadError and its URL reach the catch.
        failed.waitForFinished();
        ADD_FAILURE() << "a 500 must fail the download";
    } catch (const PieceDownloadError& e) {
        EXPECT_EQ(e.url(), server.url(imagePath(pieceId(3))).toString());
    }
}

TEST_F(PieceQueueTest, BodiesThatAreNotUsableImagesFailTheDownload)
{
    // Each case sets up one server fault on its own piece, so no case sees another's result.
    const struct
    {
        const char* name;
        std::function<void(const QString& path)> setup;
        const char* message;
    } cases[] = {
        {"html", [this](const QString& path) { server.setFile(path, "<html><body>Erreur</body></html>", "image/png"); },
            "contenu reçu qui n'est pas une image"},
        {"server error", [this](const QString& path) { server.setStatus(path, 500); }, "HTTP 500"},
        {"over the cap", [this](const QString& path) { server.setGeneratedBody(path, qint64(65) * 1024 * 1024, "image/png"); },
            "réponse trop volumineuse (plus de 67108864 octets)"},
        {"dropped", [this](const QString& path) { server.setDropConnection(path, 100); }, ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString id = pieceId(i++);
        c.setup(imagePath(id));
        const std::string message = failureOf(downloads.downloadPiece(piece(id)));
        if (*c.message)
            EXPECT_EQ(message, c.message) << c.name;
        else
            EXPECT_FALSE(message.empty()) << c.name;
        // A failed download must leave neither a file in the mirror nor a downloaded flag.
        EXPECT_FALSE(exists(mirror(QStringLiteral("collections/boheme/") + id + QStringLiteral(".png")))) << c.name;
        EXPECT_FALSE(piece(id).is_downloaded) << c.name;
    }
    // A prefetch that fails only logs; the piece stays not downloaded.
    LogCapture log;
    // Piece 0 still serves the HTML body from the first case, so this prefetch fails and only the
    // log shows it.
    queue.prefetchPiece(piece(pieceId(0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QStringLiteral("[catalogPieceQueue] echec prechargement pleine resolution boheme_orn_0 (")) == 1; }, 10000));
}

TEST_F(PieceQueueTest, APieceWhoseContentChangedIsFetchedAgainWithAFreshThumbnail)
{
    const QString id = QStringLiteral("boheme_sans_vignette");
    waitDone(downloads.downloadPiece(piece(id)));
    // The thumbnail is generated after the download future completes, so the test waits for the
    // row's path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return piece(id).thumbnail_path.has_value(); }, 10000));
    // Point (128, 80) lies inside the 256×171 thumbnail generated for this piece.
    EXPECT_EQ(QImage(generatedThumbnail(id)).pixelColor(128, 80), QColor(Qt::blue));

    // The server now has another image under the same name.
    FakeCatalogue::Piece changed = FakeCatalogue::piece(id, QStringLiteral("ornement"), false, Qt::green, true);
    changed.image = FakeCatalogue::png(500, 400, Qt::green);
    // Updating the size field to match the new image makes the published record differ, which the
    // next sync picks up.
    changed.fields["poids"] = changed.image.size();
    // Index 5 is boheme_sans_vignette, by the fixture's push order.
    catalogue.find(QStringLiteral("boheme"))->pieces[5] = changed;
    catalogue.publish();
    // Moves the fixture's clock on by two hours (2 × 3 600 000 ms) before re-syncing; the sync is
    // then expected to report a refresh.
    nowMs += 2 * 3600000;
    EXPECT_TRUE(valueOf(loader.syncCatalogFromRemote()).refreshed);
    const LibraryElement reloaded = piece(id);
    // Reloading the changed row resets it: not downloaded, no thumbnail, and the old generated
    // thumbnail file is gone.
    EXPECT_FALSE(reloaded.is_downloaded);
    EXPECT_FALSE(reloaded.thumbnail_path);
    EXPECT_FALSE(hasGeneratedThumbnail(*files, generatedThumbnail(id)));

    waitDone(queue.ensurePieceDownloaded(reloaded));
    ASSERT_TRUE(QTest::qWaitFor([&] { return piece(id).thumbnail_path.has_value(); }, 10000));
    // The mirror now holds the green image byte for byte, and the regenerated thumbnail is green.
    EXPECT_EQ(contentOf(mirror(QStringLiteral("collections/boheme/") + id + QStringLiteral(".png"))), changed.image);
    EXPECT_EQ(QImage(generatedThumbnail(id)).pixelColor(128, 80), QColor(Qt::green));

    // A record whose size differs from the one its download recorded gets
    // its thumbnail made afresh even when the rows were not reloaded.
    LibraryElement stale = piece(id);
    stale.file_size = *stale.file_size + 1;
    stale.thumbnail_path.reset();
    // A yellow 600×400 image makes the regenerated thumbnail distinguishable from the green one.
    catalogue.find(QStringLiteral("boheme"))->pieces[5].image = FakeCatalogue::png(600, 400, Qt::yellow);
    catalogue.publish();
    waitDone(downloads.downloadPiece(stale));
    // The test polls the pixel because regeneration ends after the download future. (100, 60)
    // falls inside the 256×171 thumbnail of a 600×400 image.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QImage(generatedThumbnail(id)).pixelColor(100, 60) == QColor(Qt::yellow); }, 10000));
}
