/*
 * Tests HomeLibraryModel against fake sources. DelayedSource gives each project listing a promise
 * that is answered only when a test calls answer(), in any order, while the trash, the events and
 * the reindex answer at once. MemoryPreferences keeps preferences in a hash, so writes can be read
 * straight back. The cases cover stale listings against the latest one, pending renames, how
 * stored preferences are read and written, returning to page one, hidden publication filters,
 * requested events, and the extra listing after a repair.
 */
#include "home/HomeLibraryModel.h"

#include <QCoreApplication>
#include <QHash>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace vellumo {
namespace {

// A fixed updated_at leaves rows differing only by id, name and status.
ProjectEntry libraryProject(const QString& id, const QString& name, ProjectStatus status = ProjectStatus::Draft)
{
    ProjectEntry e;
    e.id = id;
    e.name = name;
    e.status = status;
    e.updated_at = QStringLiteral("2024-01-01T00:00:00.000Z");
    return e;
}

// Listings that answer only when the test says so, in any order.
struct DelayedSource
{
    // Shared pointers keep each promise alive, with its future unanswered, until answer() finishes
    // it.
    std::deque<std::shared_ptr<QPromise<std::vector<ProjectEntry>>>> pending;
    std::vector<PublishedEventSummary> events;
    int reindexed = 0;
    // The count reindex reports as repaired. Each call also bumps `reindexed`.
    int reindexAnswer = 0;

    HomeLibraryModel::Sources sources()
    {
        HomeLibraryModel::Sources s;
        s.listProjects = [this] {
            auto promise = std::make_shared<QPromise<std::vector<ProjectEntry>>>();
            promise->start();
            pending.push_back(promise);
            return promise->future();
        };
        s.listTrash = [] { return QtFuture::makeReadyFuture(std::vector<ProjectEntry>{}); };
        s.listPublishedEvents = [this] { return QtFuture::makeReadyFuture(events); };
        s.reindex = [this] {
            ++reindexed;
            return QtFuture::makeReadyFuture(reindexAnswer);
        };
        return s;
    }

    // Answers the listing started `index`-th among those still waiting.
    void answer(size_t index, std::vector<ProjectEntry> entries)
    {
        // The index counts only listings still waiting. Of two waiting listings, answer(1) takes
        // the later one, and the earlier one is then index 0.
        auto promise = pending.at(index);
        pending.erase(pending.begin() + qsizetype(index));
        promise->addResult(std::move(entries));
        promise->finish();
        // settle() runs the event loop five times, so the model can take in the answer before the
        // test checks it.
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

struct MemoryPreferences
{
    QHash<QString, QString> values;
    HomeLibraryModel::PreferenceStore store()
    {
        // A key that was never stored gives nullopt rather than an empty value.
        return {[this](const QString& key) -> std::optional<QString> {
                    if (!values.contains(key))
                        return std::nullopt;
                    return values.value(key);
                },
            [this](const QString& key, const QString& value) { values.insert(key, value); }};
    }
};

class HomeLibraryModelTest : public ::testing::Test
{
protected:
    DelayedSource source;
    MemoryPreferences preferences;
};

TEST_F(HomeLibraryModelTest, OnlyTheLatestListingApplies)
{
    HomeLibraryModel model(source.sources(), preferences.store());
    model.list();
    model.list();
    ASSERT_EQ(source.pending.size(), 2u);
    // The later listing is answered first and the earlier one after it. The rows must still hold
    // only 'new'.
    source.answer(1, {libraryProject("new", "New")});
    source.answer(0, {libraryProject("old", "Old")});
    ASSERT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.rows()[0].entry.id, QStringLiteral("new"));
    EXPECT_TRUE(model.loaded());
}

TEST_F(HomeLibraryModelTest, AStaleListingKeepsAPendingRename)
{
    HomeLibraryModel model(source.sources(), preferences.store());
    model.list();
    source.answer(0, {libraryProject("p", "Before")});
    model.list(); // started before the rename was written
    model.setPendingRename("p", "After");
    EXPECT_EQ(model.rows()[0].entry.name, QStringLiteral("After"));
    // This answers the listing started before the rename. It still says Before, yet the row must
    // keep After.
    source.answer(0, {libraryProject("p", "Before")});
    EXPECT_EQ(model.rows()[0].entry.name, QStringLiteral("After"));
    model.clearPendingRename("p");
    // Once the rename is cleared, a new listing that already has the new name decides the row.
    model.list();
    source.answer(0, {libraryProject("p", "After")});
    EXPECT_EQ(model.rows()[0].entry.name, QStringLiteral("After"));
}

TEST_F(HomeLibraryModelTest, PreferencesAreReadAtEachVisitAndWrittenAtEachChange)
{
    preferences.values = {{"vellumo-page-size", "30"}, {"vellumo-sort-by", "name"}, {"vellumo-card-size", "137.5"}};
    HomeLibraryModel model(source.sources(), preferences.store());
    // The stored values are not taken as they stand: page size 30 reads as 50, sort 'name' as
    // Modified, and card size 137.5 as 220.
    EXPECT_EQ(model.pageSize(), 50);
    EXPECT_EQ(model.sort(), HomeSort::Modified);
    EXPECT_EQ(model.cardSize(), 220);

    model.setPageSize(20);
    model.setSort(HomeSort::NameDesc);
    // A card size of 400 is stored as 320.
    model.setCardSize(400);
    EXPECT_EQ(preferences.values.value("vellumo-page-size"), QStringLiteral("20"));
    EXPECT_EQ(preferences.values.value("vellumo-sort-by"), QStringLiteral("name-desc"));
    EXPECT_EQ(preferences.values.value("vellumo-card-size"), QStringLiteral("320"));

    model.setSearch("x");
    // beginVisit() must clear the search but read page size and sort back from the store.
    model.beginVisit();
    EXPECT_EQ(model.filters().search, QString());
    EXPECT_EQ(model.pageSize(), 20);
    EXPECT_EQ(model.sort(), HomeSort::NameDesc);
}

TEST_F(HomeLibraryModelTest, ChangingTheSortReturnsToTheFirstPage)
{
    HomeLibraryModel model(source.sources(), preferences.store());
    std::vector<ProjectEntry> many;
    // 101 projects at the default page size of 50 make three pages, the third holding one project.
    for (int i = 0; i < 101; ++i)
        many.push_back(libraryProject(QString::number(i), QStringLiteral("P%1").arg(i)));
    model.list();
    source.answer(0, many);
    EXPECT_EQ(model.slice().pageCount, 3);
    model.setPage(3);
    EXPECT_EQ(model.page(), 3);
    EXPECT_EQ(model.pageRows().size(), 1u);
    model.setSort(HomeSort::NameAsc);
    EXPECT_EQ(model.page(), 1);
    model.setPage(2);
    // A change of search also returns to page one.
    model.setSearch("P1");
    EXPECT_EQ(model.page(), 1);
}

TEST_F(HomeLibraryModelTest, HiddenPublicationFiltersDropAutomaticStatusesAndTheEvent)
{
    HomeLibraryModel model(source.sources(), preferences.store());
    ProjectEntry published = libraryProject("p", "Published", ProjectStatus::Published);
    published.lastPublishedEventId = QStringLiteral("ev");
    source.events = {{"ev", "Salon", 1}};
    model.refresh();
    source.answer(0, {published, libraryProject("d", "Draft")});
    model.setStatus(ProjectStatus::Published);
    model.setEventId(QStringLiteral("ev"));
    EXPECT_EQ(model.filtered().size(), 1u);

    // Hiding the publication filters must clear the chosen status and event and leave no automatic
    // status or event in the counts. A later choice of ToRepublish must not be kept.
    model.setPublicationFiltersShown(false);
    EXPECT_FALSE(model.filters().status);
    EXPECT_FALSE(model.filters().eventId);
    for (const StatusCount& c : model.statusCounts())
        EXPECT_FALSE(isAutomaticStatus(c.status));
    EXPECT_TRUE(model.eventCounts().empty());
    model.setStatus(ProjectStatus::ToRepublish);
    EXPECT_FALSE(model.filters().status);
}

TEST_F(HomeLibraryModelTest, APendingPublishRequestKeepsItsEventChosenWithoutProjects)
{
    HomeLibraryModel model(source.sources(), preferences.store());
    model.refresh();
    source.answer(0, {libraryProject("d", "Draft")});
    // The requested event is chosen even though no listed project was sent to it, so the filtered
    // list is empty.
    model.setRequestedEvent(QStringLiteral("new-event"));
    EXPECT_EQ(model.filters().eventId, QStringLiteral("new-event"));
    EXPECT_TRUE(model.filtered().empty());
    // Another listing does not clear it while the request is pending.
    model.list();
    source.answer(0, {libraryProject("d", "Draft")});
    EXPECT_EQ(model.filters().eventId, QStringLiteral("new-event"));

    model.setRequestedEvent(std::nullopt);
    EXPECT_FALSE(model.filters().eventId);
}

TEST_F(HomeLibraryModelTest, ARepairThatFixedEntriesListsAgain)
{
    // A repair that fixed two entries must be reported once and must start a second listing after
    // the first.
    source.reindexAnswer = 2;
    int heard = -1;
    auto sources = source.sources();
    sources.reindexRepaired = [&](int n) { heard = n; };
    HomeLibraryModel model(std::move(sources), preferences.store());
    model.refresh();
    DelayedSource::settle();
    EXPECT_EQ(heard, 2);
    // The first listing and the one after the repair.
    EXPECT_EQ(source.pending.size(), 2u);

    source.reindexAnswer = 0;
    // Both listings are answered first. A repair that fixes nothing must then lead to only one
    // listing.
    source.answer(1, {});
    source.answer(0, {});
    model.refresh();
    DelayedSource::settle();
    EXPECT_EQ(source.pending.size(), 1u);
}

} // namespace
} // namespace vellumo
