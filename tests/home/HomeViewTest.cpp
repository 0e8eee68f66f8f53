/*
 * Unit tests for the pure functions behind the home view: reading stored preferences, paging and
 * the page numbers offered, accent-folding search, the folder, status, event and type filters,
 * sorting, status and event counts, and card dates with age texts. Rows come from `indexRows` over
 * entries built by `project()`. `filterAndSort` returns indices into those rows, which `idsOf`
 * turns back into ids so each case can compare plain id lists.
 */
#include "home/HomeView.h"

#include "projects/ProjectTags.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

// Created and modified times are the same; every other field keeps its default.
ProjectEntry project(const QString& id, const QString& name, const QString& updatedAt = QStringLiteral("2024-01-01T00:00:00.000Z"))
{
    ProjectEntry e;
    e.id = id;
    e.name = name;
    e.updated_at = updatedAt;
    e.created_at = updatedAt;
    return e;
}

// The order of `indices` is kept, so the sort test can check order as well as membership.
QStringList idsOf(const std::vector<HomeRow>& rows, const std::vector<int>& indices)
{
    QStringList ids;
    for (int i : indices)
        ids.append(rows[size_t(i)].entry.id);
    return ids;
}

TEST(HomeViewTest, StoredPreferencesReadAsTheirDefaultsWhenOutOfRange)
{
    // An unknown stored name such as "name" and an absent value both read as the Modified sort.
    EXPECT_EQ(readSortPreference(QStringLiteral("name")), HomeSort::Modified);
    EXPECT_EQ(readSortPreference(std::nullopt), HomeSort::Modified);
    EXPECT_EQ(readSortPreference(QStringLiteral("name-desc")), HomeSort::NameDesc);
    EXPECT_EQ(readSortPreference(QStringLiteral("created")), HomeSort::Created);

    // Each stored string is read both as a page size and as a card size. "30" is no offered page
    // size, so it reads as 50, but as a card size it is raised to 150; "400" is lowered to 320;
    // "137.5" and "abc" are not whole numbers, so both read as the defaults 50 and 220.
    const struct
    {
        std::optional<QString> stored;
        int pageSize;
        int cardSize;
    } cases[] = {
        {std::nullopt, 50, 220},
        {QStringLiteral("30"), 50, 150},
        {QStringLiteral("20"), 20, 150},
        {QStringLiteral("100"), 100, 150},
        {QStringLiteral("137.5"), 50, 220},
        {QStringLiteral("abc"), 50, 220},
        {QStringLiteral("400"), 50, 320},
        {QStringLiteral("230"), 50, 230},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readPageSizePreference(c.stored), c.pageSize) << c.stored.value_or("(none)").toStdString();
        EXPECT_EQ(readCardSizePreference(c.stored), c.cardSize) << c.stored.value_or("(none)").toStdString();
    }
}

TEST(HomeViewTest, PagesAndTheNumbersOffered)
{
    // 101 items at 50 a page make 50 + 50 + 1, three pages.
    const PageSlice slice = paginate(101, 50, 1);
    EXPECT_EQ(slice.pageCount, 3);
    EXPECT_EQ(paginate(101, 50, 3).count, 1);
    // A page past the end is clamped to the last one, 3.
    EXPECT_EQ(paginate(101, 50, 9).page, 3);
    // No items still make one page, and any page asked for reads as page 1.
    EXPECT_EQ(paginate(0, 50, 2).pageCount, 1);
    EXPECT_EQ(paginate(0, 50, 2).page, 1);

    // Up to five page numbers, centred on the current page when possible: page 5 of 10 offers 3 to
    // 7; near either end the window shifts to stay whole (page 2 gives 1 to 5, pages 8 and 10 give
    // 6 to 10); with only three pages all three are offered.
    const struct
    {
        int page, count;
        std::vector<int> shown;
    } cases[] = {
        {8, 10, {6, 7, 8, 9, 10}},
        {2, 10, {1, 2, 3, 4, 5}},
        {10, 10, {6, 7, 8, 9, 10}},
        {5, 10, {3, 4, 5, 6, 7}},
        {1, 3, {1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageNumbers(c.page, c.count), c.shown) << c.page << "/" << c.count;
}

TEST(HomeViewTest, SearchFoldsAccentsAndCase)
{
    auto rows = indexRows({project("a", QStringLiteral("Été 2024")), project("b", QStringLiteral("Mariage")),
        project("c", QStringLiteral("NOËL"))});
    HomeFilters filters;
    // Lower-case "ete" finds "Été 2024" and "noel" finds "NOËL": accents and case are folded on
    // both sides.
    filters.search = QStringLiteral("ete");
    EXPECT_EQ(idsOf(rows, filterAndSort(rows, filters)), QStringList{"a"});
    filters.search = QStringLiteral("noel");
    EXPECT_EQ(idsOf(rows, filterAndSort(rows, filters)), QStringList{"c"});
    // Blanks alone search nothing.
    filters.search = QStringLiteral("   ");
    EXPECT_EQ(filterAndSort(rows, filters).size(), 3u);
}

TEST(HomeViewTest, FoldersStatusEventAndTypeFilterInTurn)
{
    ProjectEntry filed = project("filed", QStringLiteral("Filed"));
    filed.tags = {tagDossier(QStringLiteral("Mariage"))};
    ProjectEntry other = project("other", QStringLiteral("Other folder"));
    other.tags = {tagDossier(QStringLiteral("Salon"))};
    ProjectEntry loose = project("loose", QStringLiteral("Loose"));
    ProjectEntry screen = project("screen", QStringLiteral("Screen"));
    screen.content_type = ContentType::Screen;
    screen.status = ProjectStatus::Validated;
    ProjectEntry sent = project("sent", QStringLiteral("Sent"));
    sent.status = ProjectStatus::Published;
    sent.lastPublishedEventId = QStringLiteral("ev1");
    auto rows = indexRows({filed, other, loose, screen, sent});

    // Builds filters from a scope plus optional status, event, search and type; `everywhere` is a
    // scope with no folder that spans every folder.
    const auto filters = [](FolderScope scope, std::optional<ProjectStatus> status = std::nullopt,
                             std::optional<QString> eventId = std::nullopt, QString search = {},
                             std::optional<ContentType> type = std::nullopt) {
        HomeFilters f;
        f.scope = std::move(scope);
        f.status = status;
        f.eventId = std::move(eventId);
        f.search = std::move(search);
        f.contentType = type;
        return f;
    };
    const FolderScope everywhere{std::nullopt, true};
    const struct
    {
        const char* name;
        HomeFilters filters;
        QStringList ids;
    } cases[] = {
        {"no folder, no search: unfiled only", filters({}), {"loose", "screen", "sent"}},
        {"an open folder", filters({QStringLiteral("Mariage"), false}), {"filed"}},
        {"a search spans every folder", filters(everywhere, std::nullopt, std::nullopt, QStringLiteral("e")),
            {"filed", "other", "loose", "screen", "sent"}},
        {"absent status counts as draft", filters(everywhere, ProjectStatus::Draft), {"filed", "other", "loose"}},
        {"event", filters(everywhere, std::nullopt, QStringLiteral("ev1")), {"sent"}},
        {"content type", filters(everywhere, std::nullopt, std::nullopt, {}, ContentType::Screen), {"screen"}},
        {"layouts by default", filters(everywhere, std::nullopt, std::nullopt, {}, ContentType::Layout),
            {"filed", "other", "loose", "sent"}},
    };
    for (const auto& c : cases) {
        QStringList got = idsOf(rows, filterAndSort(rows, c.filters));
        // Both lists are sorted because only membership is checked here.
        got.sort();
        QStringList want = c.ids;
        want.sort();
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST(HomeViewTest, SortsByDateOrFoldedName)
{
    ProjectEntry a = project("a", QStringLiteral("écran"), QStringLiteral("2024-03-01T00:00:00.000Z"));
    a.created_at = QStringLiteral("2024-01-01T00:00:00.000Z");
    ProjectEntry b = project("b", QStringLiteral("Zèbre"), QStringLiteral("2024-02-01T00:00:00.000Z"));
    b.created_at = QStringLiteral("2024-05-01T00:00:00.000Z");
    ProjectEntry c = project("c", QStringLiteral("avril"), QStringLiteral("2024-04-01T00:00:00.000Z"));
    c.created_at = QStringLiteral("2024-02-01T00:00:00.000Z");
    auto rows = indexRows({a, b, c});
    // Modified and Created put the newest first: by modification c, a, b; by creation b, c, a.
    // Names compare folded, so "écran" sorts as "ecran" between "avril" and "Zèbre", and NameDesc
    // is the exact reverse.
    const struct
    {
        HomeSort sort;
        QStringList ids;
    } cases[] = {
        {HomeSort::Modified, {"c", "a", "b"}},
        {HomeSort::Created, {"b", "c", "a"}},
        {HomeSort::NameAsc, {"c", "a", "b"}},
        {HomeSort::NameDesc, {"b", "a", "c"}},
    };
    for (const auto& s : cases) {
        HomeFilters filters;
        // Searching spans every folder, as `everywhere` does above.
        filters.scope.searching = true;
        filters.sort = s.sort;
        EXPECT_EQ(idsOf(rows, filterAndSort(rows, filters)), s.ids) << toString(s.sort).toStdString();
    }
}

TEST(HomeViewTest, StatusAndEventCounts)
{
    ProjectEntry draft = project("d", QStringLiteral("Draft"));
    ProjectEntry published = project("p", QStringLiteral("Published"));
    published.status = ProjectStatus::Published;
    published.evenementsEnvoyes = std::vector<EvenementEnvoye>{{"ev1", "Salon"}};
    auto rows = indexRows({draft, published});

    // With the flag true, one entry each for Draft and Published, in that order; with it false
    // only one entry remains.
    const auto withAuto = statusCounts(rows, true);
    ASSERT_EQ(withAuto.size(), 2u);
    EXPECT_EQ(withAuto[0].status, ProjectStatus::Draft);
    EXPECT_EQ(withAuto[1].status, ProjectStatus::Published);
    EXPECT_EQ(statusCounts(rows, false).size(), 1u);

    // ev2 is listed with a count of 3, yet no row has it among its sent events, so it is expected
    // to be dropped; only ev1, sent by the published row, is counted.
    const std::vector<PublishedEventSummary> events = {{"ev1", "Salon", 1}, {"ev2", "Nobody", 3}};
    const auto all = eventCounts(rows, events, std::nullopt, QString());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].eventId, QStringLiteral("ev1"));
    // An event whose only projects the status filter hides disappears.
    EXPECT_TRUE(eventCounts(rows, events, ProjectStatus::Draft, QString()).empty());
}

TEST(HomeViewTest, CardDatesFollowTheLanguageAndAgeCountsWholeDays)
{
    const QDateTime when(QDate(2024, 3, 7), QTime(10, 0));
    // Day and month follow the language: day first in French, German and Portuguese (German with
    // dots), month first in English.
    EXPECT_EQ(formatCardDate(when, "fr"), QStringLiteral("07/03/2024"));
    EXPECT_EQ(formatCardDate(when, "de"), QStringLiteral("07.03.2024"));
    EXPECT_EQ(formatCardDate(when, "en"), QStringLiteral("03/07/2024"));
    EXPECT_EQ(formatCardDate(when, "pt"), QStringLiteral("07/03/2024"));

    // `now` is a fixed UTC noon seen in local time; at(h) gives the ISO text of the instant h
    // hours earlier, in UTC with milliseconds.
    const QDateTime now = QDateTime(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC).toLocalTime();
    const auto at = [&](qint64 hoursBefore) {
        return now.addSecs(-hoursBefore * 3600).toUTC().toString(Qt::ISODateWithMs);
    };
    // Ages count whole days: under 24 h is today, 24 to 47 h yesterday, 48 h up to 6 days 23 h a
    // number of days ago, and from 7 days, or for any time after `now`, the date itself.
    const struct
    {
        qint64 hoursBefore;
        const char* key;
        int days;
    } cases[] = {
        {0, "home.today", 0},
        {23, "home.today", 0},
        {24, "home.yesterday", 1},
        {47, "home.yesterday", 1},
        {48, "home.daysAgo", 2},
        {6 * 24 + 23, "home.daysAgo", 6},
        {7 * 24, "home.datePrefix", 0},
        // A date in the future (a clock set wrong) shows the date.
        {-5, "home.datePrefix", 0},
    };
    for (const auto& c : cases) {
        const AgeText age = ageText(at(c.hoursBefore), now, "fr");
        EXPECT_EQ(age.key, QString::fromLatin1(c.key)) << c.hoursBefore;
        EXPECT_EQ(age.days, c.days) << c.hoursBefore;
        // Only the date form carries a date text, which must not be empty.
        if (age.key == QLatin1String("home.datePrefix")) {
            EXPECT_FALSE(age.date.isEmpty());
        }
    }
}

} // namespace
} // namespace vellumo
