/*
 * Prepares the home screen's project list without widgets. indexRows computes, once per entry, a
 * folded name, a collation key and a folder tag. filterAndSort then returns positions into those
 * rows rather than copies, paginate cuts the sorted positions into a page, and pageNumbers picks
 * the chips around it. statusCounts and eventCounts tally the same rows for the filter menus,
 * while the rest reads stored preferences and phrases card dates.
 */
#include "home/HomeView.h"

#include "projects/ProjectTags.h"

#include <QCollator>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace vellumo {

namespace {

// statusCounts tallies by each status's integer value in an array of this size, so every
// ProjectStatus value must be below six; this order is also the order of its result.
constexpr std::array<ProjectStatus, 6> STATUS_ORDER = {ProjectStatus::Draft, ProjectStatus::InProgress,
    ProjectStatus::Validated, ProjectStatus::Template, ProjectStatus::Published, ProjectStatus::ToRepublish};

// While searching, folders are ignored; with a folder chosen, only rows tagged with that exact
// folder pass; otherwise only rows without a folder tag pass.
bool inFolderScope(const HomeRow& row, const FolderScope& scope)
{
    if (scope.searching)
        return true;
    if (scope.folder)
        return row.folder && *row.folder == *scope.folder;
    return !row.folder;
}

} // namespace

QString toString(HomeSort sort)
{
    switch (sort) {
    case HomeSort::Created:
        return QStringLiteral("created");
    case HomeSort::NameAsc:
        return QStringLiteral("name-asc");
    case HomeSort::NameDesc:
        return QStringLiteral("name-desc");
    case HomeSort::Modified:
        break;
    }
    return QStringLiteral("modified");
}

HomeSort readSortPreference(const std::optional<QString>& stored)
{
    if (!stored)
        return HomeSort::Modified;
    for (HomeSort s : {HomeSort::Created, HomeSort::NameAsc, HomeSort::NameDesc})
        if (*stored == toString(s))
            return s;
    return HomeSort::Modified;
}

int readPageSizePreference(const std::optional<QString>& stored)
{
    // Only the exact strings 20 and 100 are honoured; 50, 30, " 20" or nothing all give 50.
    if (stored && (*stored == QLatin1String("20") || *stored == QLatin1String("100")))
        return stored->toInt();
    return 50;
}

int readCardSizePreference(const std::optional<QString>& stored)
{
    if (!stored)
        return CARD_SIZE_DEFAULT;
    bool ok = false;
    // Surrounding spaces are ignored and the value is clamped, so " 9999 " gives CARD_SIZE_MAX;
    // text that does not parse as a 64-bit integer gives the default.
    const qlonglong value = stored->trimmed().toLongLong(&ok);
    if (!ok)
        return CARD_SIZE_DEFAULT;
    return int(std::clamp<qlonglong>(value, CARD_SIZE_MIN, CARD_SIZE_MAX));
}

QString foldText(const QString& text)
{
    // Splits letters from their accents, drops the combining marks U+0300 to U+036F and
    // lowercases, so "Été" becomes "ete"; marks outside that block are kept.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.unicode() < 0x0300 || c.unicode() > 0x036F)
            out.append(c);
    return out.toLower();
}

std::vector<std::pair<QString, QString>> sentEvents(const ProjectEntry& entry)
{
    std::vector<std::pair<QString, QString>> out;
    if (entry.evenementsEnvoyes)
        for (const EvenementEnvoye& e : *entry.evenementsEnvoyes)
            out.emplace_back(QString::fromStdString(e.id), QString::fromStdString(e.nom));
    // The last published event is added only when the list lacks its id, and it is named by its id
    // when no name is stored.
    if (entry.lastPublishedEventId && !entry.lastPublishedEventId->isEmpty()) {
        const bool listed = std::any_of(out.begin(), out.end(),
            [&](const auto& e) { return e.first == *entry.lastPublishedEventId; });
        if (!listed)
            out.emplace_back(*entry.lastPublishedEventId,
                entry.lastPublishedEventName.value_or(*entry.lastPublishedEventId));
    }
    return out;
}

bool isSentTo(const ProjectEntry& entry, const QString& eventId)
{
    if (entry.lastPublishedEventId && *entry.lastPublishedEventId == eventId)
        return true;
    if (entry.evenementsEnvoyes)
        for (const EvenementEnvoye& e : *entry.evenementsEnvoyes)
            if (QString::fromStdString(e.id) == eventId)
                return true;
    return false;
}

std::vector<HomeRow> indexRows(std::vector<ProjectEntry> entries)
{
    // The sort key is taken from the folded name, so name sorting ignores accents and case as the
    // search does.
    QCollator collator;
    std::vector<HomeRow> rows;
    rows.reserve(entries.size());
    for (ProjectEntry& entry : entries) {
        QString folded = foldText(entry.name);
        QCollatorSortKey key = collator.sortKey(folded);
        std::optional<QString> folder = lireTagDossier(entry.tags);
        rows.push_back(HomeRow{std::move(entry), std::move(folded), std::move(key), std::move(folder)});
    }
    return rows;
}

std::vector<int> filterAndSort(const std::vector<HomeRow>& rows, const HomeFilters& filters)
{
    // A search of only spaces filters nothing. The result holds positions into rows, so it is only
    // meaningful with that same rows vector.
    const QString search = filters.search.trimmed().isEmpty() ? QString() : foldText(filters.search);
    std::vector<int> out;
    out.reserve(rows.size());
    for (int i = 0; i < int(rows.size()); ++i) {
        const HomeRow& row = rows[size_t(i)];
        if (!inFolderScope(row, filters.scope))
            continue;
        if (filters.status && row.entry.status != *filters.status)
            continue;
        if (filters.eventId && !isSentTo(row.entry, *filters.eventId))
            continue;
        if (!search.isEmpty() && !row.foldedName.contains(search))
            continue;
        if (filters.contentType && row.entry.content_type != *filters.contentType)
            continue;
        out.push_back(i);
    }
    // Every sort is stable, so rows that compare equal keep their order in rows; dates sort
    // descending and names by their collation key.
    const auto at = [&](int i) -> const HomeRow& { return rows[size_t(i)]; };
    switch (filters.sort) {
    case HomeSort::Created:
        std::stable_sort(out.begin(), out.end(),
            [&](int a, int b) { return at(a).entry.created_at > at(b).entry.created_at; });
        break;
    case HomeSort::NameAsc:
        std::stable_sort(out.begin(), out.end(),
            [&](int a, int b) { return at(a).sortKey.compare(at(b).sortKey) < 0; });
        break;
    case HomeSort::NameDesc:
        std::stable_sort(out.begin(), out.end(),
            [&](int a, int b) { return at(a).sortKey.compare(at(b).sortKey) > 0; });
        break;
    case HomeSort::Modified:
        std::stable_sort(out.begin(), out.end(),
            [&](int a, int b) { return at(a).entry.updated_at > at(b).entry.updated_at; });
        break;
    }
    return out;
}

// A page size below 1 counts as 1 and the page is clamped. For example, 45 items by 20 on page 5
// give 3 pages, page 3, first 40 and count 5, while no items still give one empty page.
PageSlice paginate(int itemCount, int pageSize, int page)
{
    PageSlice slice;
    pageSize = std::max(1, pageSize);
    slice.pageCount = std::max(1, (itemCount + pageSize - 1) / pageSize);
    slice.page = std::clamp(page, 1, slice.pageCount);
    slice.first = (slice.page - 1) * pageSize;
    slice.count = std::clamp(itemCount - slice.first, 0, pageSize);
    return slice;
}

// Up to five numbers, ending two past the current page but at least at 5. Page 1 of 10 gives 1..5,
// page 7 gives 5..9, page 10 gives 6..10, and 3 pages give 1..3.
std::vector<int> pageNumbers(int page, int pageCount)
{
    const int last = std::min(pageCount, std::max(page + 2, 5));
    const int first = std::max(1, last - 4);
    std::vector<int> out;
    for (int n = first; n <= last; ++n)
        out.push_back(n);
    return out;
}

bool isAutomaticStatus(ProjectStatus status)
{
    return status == ProjectStatus::Published || status == ProjectStatus::ToRepublish;
}

// Only statuses with at least one row appear, in STATUS_ORDER; Published and ToRepublish are left
// out unless withAutomatic is set.
std::vector<StatusCount> statusCounts(const std::vector<HomeRow>& rows, bool withAutomatic)
{
    std::array<int, STATUS_ORDER.size()> counts{};
    for (const HomeRow& row : rows)
        ++counts[size_t(row.entry.status)];
    std::vector<StatusCount> out;
    for (ProjectStatus status : STATUS_ORDER) {
        const int count = counts[size_t(status)];
        if (count > 0 && (withAutomatic || !isAutomaticStatus(status)))
            out.push_back({status, count});
    }
    return out;
}

// Rows are narrowed by status and search only, not by folder or event. Only events listed in
// events with a nonzero count are returned, in that list's order.
std::vector<EventCount> eventCounts(const std::vector<HomeRow>& rows,
    const std::vector<PublishedEventSummary>& events, const std::optional<ProjectStatus>& status,
    const QString& search)
{
    const QString folded = search.trimmed().isEmpty() ? QString() : foldText(search);
    QHash<QString, int> counts;
    for (const HomeRow& row : rows) {
        if (status && row.entry.status != *status)
            continue;
        if (!folded.isEmpty() && !row.foldedName.contains(folded))
            continue;
        for (const auto& [id, name] : sentEvents(row.entry))
            ++counts[id];
    }
    std::vector<EventCount> out;
    for (const PublishedEventSummary& event : events) {
        const int count = counts.value(event.eventId);
        if (count > 0)
            out.push_back({event.eventId, event.eventName, count});
    }
    return out;
}

QString formatCardDate(const QDateTime& when, const QString& language)
{
    // Only the part before the first hyphen matters: de-CH gives dd.MM.yyyy, en-US gives
    // MM/dd/yyyy, and any other gives dd/MM/yyyy.
    const QString base = language.section(QLatin1Char('-'), 0, 0).toLower();
    if (base == QLatin1String("de"))
        return when.toString(QStringLiteral("dd.MM.yyyy"));
    if (base == QLatin1String("en"))
        return when.toString(QStringLiteral("MM/dd/yyyy"));
    return when.toString(QStringLiteral("dd/MM/yyyy"));
}

QDateTime parseIso(const QString& iso)
{
    // Tries the form with milliseconds first, then plain ISO. A valid time is turned to local time
    // so that day counts follow the local clock.
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(iso, Qt::ISODate);
    return time.isValid() ? time.toLocalTime() : time;
}

AgeText ageText(const QString& isoUpdatedAt, const QDateTime& now, const QString& language)
{
    const QDateTime updated = parseIso(isoUpdatedAt);
    if (!updated.isValid())
        return {QStringLiteral("home.datePrefix"), 0, isoUpdatedAt};
    const qint64 elapsed = updated.msecsTo(now);
    // Days are whole 24-hour spans, not calendar days, so an edit at 23:00 seen at 08:00 the next
    // day is still today. A time in the future counts as -1 and shows its date.
    const qint64 days = elapsed < 0 ? -1 : elapsed / 86'400'000;
    if (days == 0)
        return {QStringLiteral("home.today"), 0, {}};
    if (days == 1)
        return {QStringLiteral("home.yesterday"), 1, {}};
    if (days >= 2 && days <= 6)
        return {QStringLiteral("home.daysAgo"), int(days), {}};
    return {QStringLiteral("home.datePrefix"), 0, formatCardDate(updated, language)};
}

} // namespace vellumo
