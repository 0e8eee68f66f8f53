// The image library dialog on the fake catalogue: placing pieces (cached,
// fetched, fetched again, offline), importing, the filters and the
// management of the user's images.

#include "support/HugeImages.h"
#include "support/Translations.h"
#include "LibraryTestSupport.h"

#include "kit/I18n.h"
#include "imaging/FileThumbnailLoader.h"
#include "library/CatalogVocabulary.h"
#include "library/LibraryFolders.h"
#include "library/ElementGroups.h"
#include "library/LibraryTags.h"
#include "library/ui/ElementGrid.h"
#include "library/ui/ImageLibraryModal.h"
#include "library/ui/TagsModal.h"
#include "support/DialogChecks.h"
#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>

namespace vellumo::test {
namespace {

// Fixture that publishes a fake catalogue holding one collection, "boheme", with two pieces and
// syncs it into the library. It opens the dialog on demand, records every placement request in
// `placed` and counts `onClose` calls in `closed`.
class ImageLibraryModalTest : public LibraryTest
{
public:
    ImageLibraryModalTest()
    {
        // The tests compare status texts and log lines in French, so the language is switched
        // before any dialog is built.
        test::translations().changeLanguage(QStringLiteral("fr"));
        window.resize(1200, 800);
        window.show();
        std::vector<FakeCatalogue::Piece> pieces;
        pieces.push_back(FakeCatalogue::piece(QStringLiteral("boheme_orn_1")));
        pieces.push_back(FakeCatalogue::piece(QStringLiteral("boheme_orn_2")));
        catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("boheme"), pieces));
        // The sync must report "ok" here, or the later `piece()` lookups find no rows.
        catalogue.publish();
        EXPECT_EQ(valueOf(loader.syncCatalogFromRemote()).reason, QStringLiteral("ok"));
    }
    ~ImageLibraryModalTest() override
    {
        // `modal` is a QPointer, so it is already null when a test deleted the dialog itself, and
        // the dialog is never deleted twice.
        if (modal)
            delete modal.data();
    }

    // Wires the fixture's stores into the dialog. `usedPieces` and `thumbnails` stay null unless a
    // test fills them before calling `open`, because they are read at that moment.
    ImageLibraryServices services()
    {
        ImageLibraryServices s;
        s.elements = &elements;
        s.catalogue = &context;
        s.storage = &storage;
        s.loader = &loader;
        s.downloads = &downloads;
        s.queue = &queue;
        s.usedPieces = usedPieces.get();
        s.thumbnails = thumbnails;
        s.placements = &placements;
        s.thumbnailUrls = &thumbnailUrls;
        return s;
    }
    // Builds props for a 1800 x 1200 canvas, where each single placement is appended to `placed`
    // and each close bumps `closed`.
    ImageLibraryProps props()
    {
        ImageLibraryProps p;
        p.canvasWidth = 1800;
        p.canvasHeight = 1200;
        p.onPlaceImage = [this](const PlaceImageRequest& r) { placed.push_back(r); };
        p.onClose = [this] { ++closed; };
        return p;
    }
    ImageLibraryModal* open(ImageLibraryProps p)
    {
        // The parent is the window's central widget when it has one, else the window itself.
        // `state` is shared, so the test reads the very view and filters the dialog writes.
        modal = ImageLibraryModal::open(window.centralWidget() ? window.centralWidget() : &window, services(), std::move(p), state);
        return modal;
    }
    // Assumes the row exists; `valueOf` unwraps the store's result before the element is
    // dereferenced.
    LibraryElement piece(const QString& id) { return *valueOf(elements.getElement(id)); }
    QString imagePath(const QString& id) const
    {
        // Server path of a boheme piece's full image, used to count how often the dialog asked for
        // it.
        return catalogue.serverPath(QStringLiteral("collections/boheme/") + id + QStringLiteral(".png"));
    }
    // Upserts a user ornament whose file sits in the user elements folder. Calling it again with
    // the same id rewrites the row and returns the element, which the bulk-delete test uses to get
    // elements to select.
    LibraryElement userElement(const QString& id, std::optional<QString> hash)
    {
        LibraryElement e;
        e.id = id;
        e.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
        e.kind = QString::fromLatin1(ELEMENT_KIND_ORNAMENT);
        e.name = id;
        e.file_path = getMesElementsDir() + QLatin1Char('/') + id + QStringLiteral(".png");
        e.content_hash = hash;
        waitDone(elements.upsertElement(e));
        return e;
    }
    // Waits up to 10 s for the grid to finish loading, then returns its ids sorted, so comparisons
    // do not depend on display order. A missing grid fails the test and yields an empty list.
    QStringList shownIds(const QString& grid)
    {
        ElementGrid* g = modal->gridByKey(grid);
        EXPECT_TRUE(g);
        if (!g)
            return {};
        EXPECT_TRUE(QTest::qWaitFor([g] { return !g->isLoading(); }, 10000));
        QStringList ids;
        for (const LibraryElement& e : *g->items())
            ids << e.id;
        ids.sort();
        return ids;
    }

    QMainWindow window;
    // Starts from whatever `storage` remembers, the same source a later `remembered()` call reads
    // back.
    std::shared_ptr<ImageLibraryState> state = std::make_shared<ImageLibraryState>(ImageLibraryState::remembered(&storage));
    std::unique_ptr<UsedPiecesIndex> usedPieces;
    FileThumbnailLoader* thumbnails = nullptr;
    PlacementCache placements;
    ThumbnailUrlCache thumbnailUrls {
        ThumbnailUrlCache::libraryRoots(), [](const QString& path) { return QFileInfo::exists(path); }};
    // QPointer clears itself when the dialog is destroyed, whether by `delete` or by the dialog's
    // own teardown.
    QPointer<ImageLibraryModal> modal;
    std::vector<PlaceImageRequest> placed;
    int closed = 0;
};

TEST_F(ImageLibraryModalTest, BackgroundButtonOpensUnfilteredBackgroundsAndRestoresTheView)
{
    // A non-default view and filters are set first, so the test can see them replaced while open
    // and restored on close.
    state->view = QStringLiteral("user");
    state->filters.search = QStringLiteral("étoile");
    state->filters.type = QStringLiteral("logo");
    ImageLibraryProps p = props();
    p.pickBackground = true;
    open(p);
    // With `pickBackground`, opening forces the catalogue view on the "fonds" tab with default
    // filters and an empty search field.
    EXPECT_EQ(state->view, QStringLiteral("catalog"));
    EXPECT_EQ(state->catalogTab, QStringLiteral("fonds"));
    EXPECT_EQ(state->filters, LibraryFilterState {});
    EXPECT_TRUE(modal->searchField()->text().isEmpty());
    // Closing calls `onClose` once and puts back the view and filters held before opening.
    modal->close();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(state->view, QStringLiteral("user"));
    EXPECT_EQ(state->filters.search, QStringLiteral("étoile"));
    EXPECT_EQ(state->filters.type, QStringLiteral("logo"));
}

TEST_F(ImageLibraryModalTest, PiecesAreReadOnceAndFetchedAgainWhenTheirFileVanished)
{
    open(props());
    const QString id = QStringLiteral("boheme_orn_1");
    modal->pick(piece(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return placed.size() == 1; }, 10000));
    EXPECT_EQ(placed[0].catalogElementId, id);
    EXPECT_EQ(placed[0].placementIndex, 0);
    EXPECT_EQ(placed[0].width, 600);
    ASSERT_TRUE(placed[0].source);
    EXPECT_TRUE(placed[0].source->startsWith("data:image/png;base64,"));
    // The first pick fetches the image exactly once, places it as an inline PNG data URL and marks
    // the row downloaded.
    EXPECT_EQ(server.requestCount(imagePath(id)), 1);
    EXPECT_TRUE(piece(id).is_downloaded);
    EXPECT_TRUE(modal->statusText().contains(QStringLiteral("ajouté")));

    // The mirror file goes: the second pick is served from what was prepared.
    const QString file = mirror(QStringLiteral("collections/boheme/") + id + QStringLiteral(".png"));
    // The mirror copy is removed, yet the second pick makes no new request and gets the next
    // placement index.
    ASSERT_TRUE(QFile::remove(file));
    modal->pick(piece(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return placed.size() == 2; }, 10000));
    EXPECT_EQ(placed[1].placementIndex, 1);
    EXPECT_EQ(server.requestCount(imagePath(id)), 1);

    // Forty other images later it is read again; the row still says
    // downloaded, so the missing file is fetched once more.
    for (int i = 0; i < PLACEMENT_CACHE_SIZE; ++i)
        placements.cachePlacement(QStringLiteral("other-%1").arg(i), {});
    // Only log lines from here on are captured, so the "Pose échouée" check covers the third pick
    // alone.
    LogCapture log;
    modal->pick(piece(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return placed.size() == 3; }, 10000));
    EXPECT_EQ(placed[2].placementIndex, 2);
    EXPECT_EQ(server.requestCount(imagePath(id)), 2);
    // The refetch wrote the mirror file back, and a file that merely went missing does not count
    // as being offline.
    EXPECT_TRUE(exists(file));
    EXPECT_FALSE(modal->isOffline());
    EXPECT_EQ(log.count(QStringLiteral("Pose échouée")), 0);
}

TEST_F(ImageLibraryModalTest, APieceThatCannotBeFetchedTurnsTheDialogOffline)
{
    open(props());
    const QString id = QStringLiteral("boheme_orn_2");
    // Only this piece's full image answers 503; the rest of the fake server is untouched.
    server.setStatus(imagePath(id), 503);
    LogCapture log;
    modal->pick(piece(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->isOffline(); }, 10000));
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(modal->statusText(), QStringLiteral("Image indisponible hors ligne — réessaie une fois reconnecté."));
    // The failure produces one log line, a fixed status text and no placement.
    EXPECT_EQ(log.count(QStringLiteral("[ImageLibraryModal] Pleine résolution indisponible :")), 1);
    // The grids now grey what is not downloaded.
    for (ElementGrid* g : modal->grids())
        EXPECT_TRUE(g->view()->options().offline);
}

// The dialog can be closed while a piece downloads for a pick: the download
// lands in the mirror, but nothing reaches the editor or the dialog's remains.
TEST_F(ImageLibraryModalTest, ADialogGoneWhileAPieceDownloadsPlacesNothing)
{
    open(props());
    const QString id = QStringLiteral("boheme_orn_2");
    ASSERT_FALSE(piece(id).is_downloaded);
    modal->pick(piece(id));
    // The piece is not downloaded yet, so the pick starts a fetch and says so at once.
    EXPECT_EQ(modal->statusText(), QStringLiteral("Récupération de l'image…"));
    // A direct delete rather than `close()`, so `onClose` is never called and `closed` must stay
    // 0.
    delete modal.data();
    ASSERT_TRUE(QTest::qWaitFor([&] { return piece(id).is_downloaded; }, 10000));
    // Gives any late completion of the fetch a turn of the event loop before checking that nothing
    // was placed.
    QTest::qWait(100);
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(closed, 0);
}

TEST_F(ImageLibraryModalTest, ImportPlacesTheImagesAndNamesTheFileThatFailed)
{
    const QString folder = PlatformPaths::documents() + QStringLiteral("/Vellumo/import");
    scratch.writeFile(folder + QStringLiteral("/a.png"), FakeCatalogue::png(40, 30, Qt::blue));
    // Content that is not an image, under a .png name, so only decoding can reject it.
    scratch.writeFile(folder + QStringLiteral("/pas-une-image.png"), "ceci n'est pas une image");
    scratch.writeFile(folder + QStringLiteral("/b.png"), FakeCatalogue::png(20, 50, Qt::green));
    std::vector<PlaceImageRequest> batch;
    int batches = 0;
    ImageLibraryProps p = props();
    // With `onPlaceImages` set, imports arrive as one batch. The test expects a single call
    // holding the two good files, numbered 0 and 1, with no gap left by the bad file. `a.png`
    // gives width 40 and `b.png` gives height 50.
    p.onPlaceImages = [&](const std::vector<PlaceImageRequest>& images) {
        ++batches;
        batch = images;
    };
    open(p);
    LogCapture log;
    modal->importFiles({folder + QStringLiteral("/a.png"), folder + QStringLiteral("/pas-une-image.png"),
        folder + QStringLiteral("/b.png")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return batches == 1; }, 10000));
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].placementIndex, 0);
    EXPECT_EQ(batch[0].width, 40);
    EXPECT_EQ(batch[1].placementIndex, 1);
    EXPECT_EQ(batch[1].height, 50);
    EXPECT_EQ(closed, 0); // a failure keeps the dialog open with its report
    EXPECT_EQ(modal->importText(),
        QStringLiteral("2 éléments ajoutés — 1 fichier n'a pas pu être importé : pas-une-image.png"));
    EXPECT_EQ(log.count(QStringLiteral("[ImageLibraryModal] Import échoué : pas-une-image.png —")), 1);
}

TEST_F(ImageLibraryModalTest, NeverUsedHidesUserImagesWithoutAFingerprint)
{
    userElement(QStringLiteral("avec-empreinte"), QStringLiteral("abc"));
    userElement(QStringLiteral("utilisee"), QStringLiteral("def"));
    userElement(QStringLiteral("sans-empreinte"), std::nullopt);
    // The index is created before `open` so `services()` hands it over. Its project source is a
    // ready, empty list, so no element counts as used.
    usedPieces = std::make_unique<UsedPiecesIndex>(
        [] { return QtFuture::makeReadyFuture(std::vector<ProjectRef> {}); },
        UsedPiecesScan {files.get(), PlatformPaths::appData() + QStringLiteral("/Vellumo/pieces-utilisees.json"), {}},
        nullptr);
    state->view = QStringLiteral("user");
    open(props());
    // Counting waits until the dialog knows the used pieces, so the usage filter acts on a loaded
    // index.
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->usedPiecesKnown(); }, 10000));
    EXPECT_EQ(shownIds(QStringLiteral("user")).size(), 3);
    LibraryFilterState f;
    f.usage = QStringLiteral("jamais");
    // With nothing used, "jamais" keeps both images that have a `content_hash` and drops only the
    // one with none, "utilisee" included.
    modal->setFilters(f);
    EXPECT_EQ(shownIds(QStringLiteral("user")), QStringList({QStringLiteral("avec-empreinte"), QStringLiteral("utilisee")}));
}

TEST_F(ImageLibraryModalTest, BulkDeleteKeepsTheImageThatCouldNotBeDeletedSelected)
{
    for (const char* id : {"a", "b", "c"})
        userElement(QString::fromLatin1(id), std::nullopt);
    // A SQLite trigger aborts the delete of row "b", so one of the three deletions fails inside
    // the bulk delete.
    onLibrary([](Database& db) {
        db.exec(QStringLiteral("CREATE TRIGGER refuse_b BEFORE DELETE ON elements WHEN old.id = 'b' "
                               "BEGIN SELECT RAISE(ABORT, 'suppression refusee'); END"));
    });
    state->view = QStringLiteral("user");
    open(props());
    EXPECT_EQ(shownIds(QStringLiteral("user")).size(), 3);
    modal->enterSelectionMode();
    for (const char* id : {"a", "b", "c"})
        modal->toggleSelected(userElement(QString::fromLatin1(id), std::nullopt));
    LogCapture log;
    modal->confirmBulkDelete();
    // "a" and "c" go, while "b" remains in the grid.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownIds(QStringLiteral("user")) == QStringList {QStringLiteral("b")}; }, 10000));
    // Selection mode survives and only the failed id stays selected, with one log line for the
    // failure.
    EXPECT_TRUE(modal->selectionMode());
    EXPECT_EQ(modal->selectedIds(), QSet<QString> {QStringLiteral("b")});
    EXPECT_EQ(log.count(QStringLiteral("[ImageLibraryModal] Suppression groupée échouée pour")), 1);
}

// The colour at the middle of a piece's tile, as the screen shows it.
QColor tileMiddle(const QList<ElementGrid*>& grids, const QString& id)
{
    // Looks through every grid for a group whose representative has this id. An invalid QColor
    // comes back when none is found, which never equals red, so a waiting caller keeps polling.
    for (ElementGrid* grid : grids) {
        ElementGridView* view = grid->view();
        const ElementGroups& groups = view->groups();
        for (int i = 0; i < int(groups.size()); ++i) {
            if (groups[size_t(i)].representative().id != id)
                continue;
            const QRectF tile = view->tileRect(i);
            // Above the caption, in the middle of the picture box.
            const QPoint middle(int(tile.center().x()), int(tile.top() + (tile.height() - 24) / 2));
            // `grab()` returns device pixels, so the logical point is scaled. At a ratio of 2,
            // (50, 200) becomes (100, 400).
            return view->viewport()->grab().toImage().pixelColor(middle * view->viewport()->devicePixelRatioF());
        }
    }
    return {};
}

// Thumbnails downloaded while the dialog is open show at once: a remote
// thumbnail when it is written, and a piece whose remote thumbnail is missing
// (404) with the thumbnail generated from its image.
TEST_F(ImageLibraryModalTest, ThumbnailsDownloadedNowShowNow)
{
    const QString fetched = QStringLiteral("boheme_orn_1");
    const QString missing = QStringLiteral("boheme_orn_2");
    // Only the second piece's remote thumbnail is missing, which forces its thumbnail to be made
    // from the full image.
    server.setStatus(catalogue.serverPath(QStringLiteral("collections/boheme/") + missing + QStringLiteral("_thumb.png")), 404);
    // Reads a thumbnail file's bytes and throws when the file cannot be opened.
    FileThumbnailLoader files([](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        return file.readAll();
    });
    // Must be set before `open`, because `services()` copies the pointer into the dialog.
    thumbnails = &files;
    state->view = QStringLiteral("catalog");
    state->catalogTab = QStringLiteral("ornements");
    open(props());
    for (const QString& id : {fetched, missing}) {
        SCOPED_TRACE(id.toStdString());
        // Each tile's middle pixel must turn pure red within 10 s. On failure, the colour last
        // seen is printed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tileMiddle(modal->grids(), id) == QColor(Qt::red); }, 10000))
            << tileMiddle(modal->grids(), id).name().toStdString();
    }
    // The generated thumbnail was written under the mirror's thumbnails folder and recorded on the
    // row.
    EXPECT_EQ(piece(missing).thumbnail_path, mirror(QStringLiteral("thumbnails/") + missing + QStringLiteral(".png")));
    // The dialog holds a pointer to the local `files`, so it is destroyed before `files` leaves
    // scope.
    delete modal.data();
}

// A catalogue picture of one colour stated at 16384 x 16384: under 1 MB of
// file, a gigabyte once decoded. On screen without a remote thumbnail and
// picked at once, it is downloaded once, costs a few hundred MB at most, and
// the dialog says it is too large instead of blaming the network.
TEST_F(ImageLibraryModalTest, AHugePlainPieceCostsLittleMemoryAndIsRefusedAsTooLarge)
{
    const QString id = QStringLiteral("geant_orn_1");
    FakeCatalogue::Piece huge = FakeCatalogue::piece(id, QStringLiteral("ornement"), false);
    huge.image = plainPng(16384, 16384, QColor(200, 30, 30));
    // 1 << 20 is 1,048,576 bytes, so the file stays under 1 MiB even though it decodes to 16384 x
    // 16384 pixels.
    ASSERT_LT(huge.image.size(), 1 << 20);
    huge.fields["resolution"] = "16384x16384";
    huge.fields["poids"] = huge.image.size();
    catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("geant"), {huge}));
    catalogue.publish();
    // The fixture already synced, so `force` makes the new collection reach the library.
    ASSERT_EQ(valueOf(loader.syncCatalogFromRemote({.force = true})).reason, QStringLiteral("ok"));
    FileThumbnailLoader files([](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        return file.readAll();
    });
    thumbnails = &files;
    state->view = QStringLiteral("catalog");
    state->catalogTab = QStringLiteral("ornements");

    // Growth is measured from here, and the test is skipped where the peak cannot be reset.
    PeakMemory peak;
    if (!peak.available())
        GTEST_SKIP() << "the peak resident memory cannot be reset here";
    open(props());
    modal->pick(piece(id));
    const QString fetching = I18n::t(QStringLiteral("imageLibrary.placeFetching"));
    // Waits up to 60 s for the status to move past the fetching message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !modal->statusText().isEmpty() && modal->statusText() != fetching; }, 60000));
    // The grid asked for its picture of the downloaded file, and the queue is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.decodeCount() > 0 && queue.inFlightCount() == 0; }, 60000));
    // A short settle so any late decode shows up in the peak before it is read.
    QTest::qWait(200);

    // A full decode at 4 bytes per pixel would be 16384 × 16384 × 4 = 1,073,741,824 bytes, so
    // staying under 300 MB shows it never happened.
    EXPECT_LT(peak.growthMb(), 300);
    // The refusal names the stated size and is not reported as offline.
    EXPECT_EQ(modal->statusText(), I18n::t(QStringLiteral("imageLibrary.placeTooLarge"),
        {{QStringLiteral("width"), 16384}, {QStringLiteral("height"), 16384}}));
    EXPECT_FALSE(modal->isOffline());
    EXPECT_TRUE(placed.empty());
    // One request served both the grid's picture and the pick.
    EXPECT_EQ(server.requestCount(catalogue.serverPath(QStringLiteral("collections/geant/") + id + QStringLiteral(".png"))), 1);
    delete modal.data();
}

TEST_F(ImageLibraryModalTest, ManagingOnlyNeverPlaces)
{
    ImageLibraryProps p = props();
    // `manageOnly` opens on "user" and turns picks into no-ops.
    p.manageOnly = true;
    open(p);
    EXPECT_EQ(state->view, QStringLiteral("user"));
    modal->pick(piece(QStringLiteral("boheme_orn_1")));
    // Leaves time for any asynchronous placement to arrive before checking that nothing came.
    QTest::qWait(50);
    EXPECT_TRUE(placed.empty());
}

// The home screen's manage-only library shows "Mes éléments" without making
// it the view the editor's library opens on, in this session or the next.
TEST_F(ImageLibraryModalTest, ManagingOnlyLeavesTheRememberedViewAlone)
{
    // Both ways the dialog can end, closing and deletion, must put back the remembered view.
    for (const bool closedByHand : {true, false}) {
        SCOPED_TRACE(closedByHand ? "closed" : "destroyed");
        state->view = QStringLiteral("catalog");
        state->catalogTab = QStringLiteral("ornements");
        // The stored view is set to "catalog" so the test can show that managing never overwrites
        // it.
        storage.setItem(QStringLiteral("kestrane.elementBrowser.view"), QStringLiteral("catalog"));
        ImageLibraryProps p = props();
        p.manageOnly = true;
        open(p);
        EXPECT_EQ(state->view, QStringLiteral("user"));
        if (closedByHand)
            modal->close();
        else
            delete modal.data();
        QTest::qWait(10);
        EXPECT_EQ(state->view, QStringLiteral("catalog"));
        EXPECT_EQ(state->catalogTab, QStringLiteral("ornements"));
        EXPECT_EQ(storage.getItem(QStringLiteral("kestrane.elementBrowser.view")), QStringLiteral("catalog"));
        // A fresh state read from storage also gets "catalog", so the next session is unaffected.
        EXPECT_EQ(ImageLibraryState::remembered(&storage).view, QStringLiteral("catalog"));
    }
    // An ordinary open afterwards reuses the catalogue view.
    open(props());
    EXPECT_EQ(state->view, QStringLiteral("catalog"));
}

TEST_F(ImageLibraryModalTest, ReconciliationMovesTagsTheVocabularyDoesNotKnow)
{
    Json keys = Json::array();
    keys.push_back({{"cle", "etoiles"}, {"axe", "motif"}, {"libelles", {{"fr", "Étoiles"}}}});
    // Adds `VOCABULARY_MIN_KEYS` filler keys next to "etoiles", so the parsed vocabulary is large
    // enough to be used.
    for (int i = 0; i < VOCABULARY_MIN_KEYS; ++i)
        keys.push_back({{"cle", "cle" + std::to_string(i)}, {"axe", "motif"}, {"libelles", {{"fr", "x"}}}});
    auto vocabulary = std::make_shared<const Vocabulary>(Vocabulary::parse(Json {{"cles", keys}}.dump()));
    LibraryElement mine = userElement(QStringLiteral("mine"), std::nullopt);
    // After reconciliation, "etoile" stays in `tags`, "xyz" moves to `free_tags`, and `moved`
    // counts 1.
    mine.tags = {QStringLiteral("etoile"), QStringLiteral("xyz")};
    waitDone(elements.upsertElement(mine));

    const ReconcileResult result = valueOf(reconcileUserTags(elements, vocabulary));
    EXPECT_FALSE(result.skipped);
    EXPECT_EQ(result.moved, 1);
    const LibraryElement after = piece(QStringLiteral("mine"));
    EXPECT_EQ(after.tags, QStringList {QStringLiteral("etoile")});
    EXPECT_EQ(after.free_tags, QStringList {QStringLiteral("xyz")});

    LogCapture log;
    // An empty vocabulary is refused as not loaded, with one log line giving 0 keys, and no tags
    // are moved.
    const ReconcileResult skipped = valueOf(reconcileUserTags(elements, std::make_shared<const Vocabulary>()));
    EXPECT_TRUE(skipped.skipped);
    EXPECT_EQ(skipped.reason, QStringLiteral("vocab-not-loaded"));
    EXPECT_EQ(log.count(QStringLiteral("[reconciliation] dico non plausible (0 cles)")), 1);
}

// Open and left alone in a small window, once its grids are filled, the
// library lays nothing out again; nor does the tags dialog it opens.
TEST_F(ImageLibraryModalTest, ItAndItsTagsDialogAreQuietWhileNothingChanges)
{
    // A smaller window than the fixture's, where layouts are tighter.
    window.resize(900, 500);
    open(props());
    // Every grid child has to be done loading before idleness is measured.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const ElementGrid* grid : modal->findChildren<ElementGrid*>())
            if (grid->isLoading())
                return false;
        return true;
    }, 10000));
    TagsModalProps tags;
    tags.initialTags = {QStringLiteral("boheme")};
    tags.initialFreeTags = {QStringLiteral("mariage"), QStringLiteral("champêtre")};
    // The tags dialog gets its own window, so its layout is watched apart from the library.
    QMainWindow other;
    other.resize(900, 500);
    other.show();
    TagsModal* tagsModal = TagsModal::open(&other, std::move(tags));
    // Counts layout requests and resizes on each watched widget while idle. Every key must stay at
    // zero.
    RelayoutWatch watch;
    watch.watch(QStringLiteral("library"), modal);
    watch.watch(QStringLiteral("tags"), tagsModal);
    const QMap<QString, int> counted = watch.idleFor();
    for (auto it = counted.begin(); it != counted.end(); ++it)
        EXPECT_EQ(it.value(), 0) << it.key().toStdString() << ": layout requests and resizes while idle";
}

} // namespace
} // namespace vellumo::test
