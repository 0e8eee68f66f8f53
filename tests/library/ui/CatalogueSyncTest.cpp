// The library's catalogue synchronisation without the dialog: once per
// session, the collections it forms, and a server error with nothing
// mirrored yet.

#include "support/Translations.h"
#include "LibraryTestSupport.h"

#include "kit/I18n.h"
#include "library/ui/CatalogueSync.h"

namespace vellumo::test {
namespace {

class CatalogueSyncTest : public LibraryTest
{
public:
    // The language is set before the sync is built. Each signal bumps a counter that the tests
    // wait on.
    CatalogueSyncTest()
    {
        test::translations().changeLanguage(QStringLiteral("fr"));
        // state is a shared pointer that a second CatalogueSync later receives too, which is how
        // "the same session" is modelled.
        sync = std::make_unique<CatalogueSync>(services(), state);
        QObject::connect(sync.get(), &CatalogueSync::synced, [this] { ++synced; });
        QObject::connect(sync.get(), &CatalogueSync::catalogueLoaded, [this] { ++loaded; });
    }

    ImageLibraryServices services()
    {
        ImageLibraryServices s;
        s.elements = &elements;
        s.catalogue = &context;
        s.loader = &loader;
        return s;
    }

    std::shared_ptr<ImageLibraryState> state = std::make_shared<ImageLibraryState>();
    std::unique_ptr<CatalogueSync> sync;
    int synced = 0;
    int loaded = 0;
};

TEST_F(CatalogueSyncTest, TheSessionSynchronisesOnceAndListsItsCollectionsByName)
{
    // zinnia is added before azur, yet the expected order puts azur first, so collections are
    // listed sorted by name, each with its piece count.
    std::vector<FakeCatalogue::Piece> zinnia;
    zinnia.push_back(FakeCatalogue::piece(QStringLiteral("zinnia_orn_1")));
    zinnia.push_back(FakeCatalogue::piece(QStringLiteral("zinnia_orn_2")));
    catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("zinnia"), zinnia));
    catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("azur"), {FakeCatalogue::piece(QStringLiteral("azur_orn_1"))}));
    catalogue.publish();

    sync->syncCatalogue();
    // The state reads "loading" as soon as the call returns, before any signal.
    EXPECT_EQ(state->catalogState, QStringLiteral("loading"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return synced == 1 && loaded == 1; }, 10000));
    EXPECT_EQ(state->catalogState, QStringLiteral("ready"));
    EXPECT_FALSE(state->offline);
    EXPECT_EQ(state->syncReason, QStringLiteral("ok"));
    // Three pieces in all, across both collections.
    EXPECT_EQ(sync->catalog().size(), 3u);
    QStringList order;
    for (const LibraryCollection& c : sync->collections())
        order << QStringLiteral("%1:%2").arg(c.id).arg(c.count);
    EXPECT_EQ(order, QStringList({QStringLiteral("azur:1"), QStringLiteral("zinnia:2")}));

    // Another dialog of the same session does not ask again.
    server.clearLog();
    auto again = std::make_unique<CatalogueSync>(services(), state);
    again->syncCatalogue();
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(synced, 1);
}

TEST_F(CatalogueSyncTest, AServerErrorWithNothingMirroredLeavesTheCatalogueEmpty)
{
    catalogue.publish();
    // Only catalog.json answers 503. A server error with no mirror gives an empty catalogue, is
    // not taken for being offline, and still marks the session as synced.
    server.setStatus(catalogue.serverPath(QStringLiteral("catalog.json")), 503);
    sync->syncCatalogue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return synced == 1; }, 10000));
    EXPECT_EQ(state->syncReason, QString::fromLatin1(SYNC_REASON_SERVER_ERROR));
    EXPECT_FALSE(state->offline);
    EXPECT_EQ(state->catalogState, QStringLiteral("empty"));
    EXPECT_TRUE(state->catalogSynced);
}

} // namespace
} // namespace vellumo::test
