#pragma once

// The rules of the home screen's project list, as pure functions: the stored
// preferences, the filters in their order, the sorts, the pages, the counts
// behind the status and event buttons, and the dates on the cards. The model
// applies them; tests read them as tables.

#include "document/Enums.h"
#include "projects/ProjectEntry.h"

#include <QCollatorSortKey>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vellumo {

enum class HomeSort { Modified, Created, NameAsc, NameDesc };

// Local-storage keys of the interface preferences.
inline constexpr const char* SORT_KEY = "vellumo-sort-by";
inline constexpr const char* PAGE_SIZE_KEY = "vellumo-page-size";
inline constexpr const char* CARD_SIZE_KEY = "vellumo-card-size";

inline constexpr int CARD_SIZE_MIN = 150;
inline constexpr int CARD_SIZE_MAX = 320;
inline constexpr int CARD_SIZE_STEP = 10;
inline constexpr int CARD_SIZE_DEFAULT = 220;

// "modified", "created", "name-asc", "name-desc".
QString toString(HomeSort sort);
// Any other stored value, or none, reads as Modified.
HomeSort readSortPreference(const std::optional<QString>& stored);
// 20, 50 or 100; anything else reads as 50.
int readPageSizePreference(const std::optional<QString>& stored);
// A whole number clamped to 150–320; absent or not a whole number reads 220.
int readCardSizePreference(const std::optional<QString>& stored);

// Canonical decomposition, combining marks U+0300–U+036F removed, lower case.
QString foldText(const QString& text);

// Every event a project was sent to, the last published one included when
// the list lacks it, as (id, name).
std::vector<std::pair<QString, QString>> sentEvents(const ProjectEntry& entry);
bool isSentTo(const ProjectEntry& entry, const QString& eventId);

// A library entry with what sorting and searching need, computed once per
// listing rather than at each keystroke.
struct HomeRow
{
    ProjectEntry entry;
    QString foldedName;
    QCollatorSortKey sortKey;
    // The folder the project is filed in, if any.
    std::optional<QString> folder;
};
std::vector<HomeRow> indexRows(std::vector<ProjectEntry> entries);

// Which projects the folder view lets through.
struct FolderScope
{
    // The folder in effect (never set while a search runs).
    std::optional<QString> folder;
    // A project or folder search spans every project, filed or not.
    bool searching = false;
};

struct HomeFilters
{
    FolderScope scope;
    std::optional<ProjectStatus> status;
    std::optional<QString> eventId;
    QString search;
    std::optional<ContentType> contentType;
    HomeSort sort = HomeSort::Modified;
};

// The rows that pass every filter, in the order of the sort (indices into
// `rows`).
std::vector<int> filterAndSort(const std::vector<HomeRow>& rows, const HomeFilters& filters);

struct PageSlice
{
    int pageCount = 1;
    int page = 1;   // clamped to 1..pageCount
    int first = 0;  // index of the first item of the page
    int count = 0;  // items on the page
};
PageSlice paginate(int itemCount, int pageSize, int page);
// The page numbers the pagination bar offers: at most five, around `page`.
std::vector<int> pageNumbers(int page, int pageCount);

// The status buttons: the total, then each status with at least one project,
// in the statuses' order; the automatic ones only when asked.
struct StatusCount
{
    ProjectStatus status;
    int count = 0;
};
std::vector<StatusCount> statusCounts(const std::vector<HomeRow>& rows, bool withAutomatic);
bool isAutomaticStatus(ProjectStatus status);

// The event filter: each published event with the number of projects sent to
// it among those the status and search filters let through; events without
// one are left out.
struct EventCount
{
    QString eventId;
    QString eventName;
    int count = 0;
};
std::vector<EventCount> eventCounts(const std::vector<HomeRow>& rows,
    const std::vector<PublishedEventSummary>& events, const std::optional<ProjectStatus>& status,
    const QString& search);

// "dd/MM/yyyy", "dd.MM.yyyy" (German) or "MM/dd/yyyy" (English).
QString formatCardDate(const QDateTime& when, const QString& language);
// The modification age of a card: the key and its parameters
// ("home.today", "home.yesterday", "home.daysAgo" {count}, "home.datePrefix"
// {date}). A date in the future shows the date.
struct AgeText
{
    QString key;
    int days = 0;
    QString date;
};
AgeText ageText(const QString& isoUpdatedAt, const QDateTime& now, const QString& language);
// An ISO text as a local time; invalid when it does not parse.
QDateTime parseIso(const QString& iso);

} // namespace vellumo
