#pragma once

// The home screen's library list and its view: the projects as the last
// listing gave them, the trash count and the published events, the stored
// preferences, the filters, the sort and the page. Widget-free; the page
// root owns it so that the list survives a visit to the editor and the cards
// show at once when the home screen comes back, while a new listing runs.
//
// Listings are numbered and only the latest one started is applied; a name
// still being written (a rename) overrides the listed one. The repair pass
// (re-indexing, then moving old thumbnails) runs one at a time beside the
// listing and lists again when it repaired anything.

#include "home/HomeView.h"

#include <QFuture>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace vellumo {

class LocalStorage;

class HomeLibraryModel : public QObject
{
    Q_OBJECT

public:
    // Where the lists come from (the project service in the program).
    struct Sources
    {
        std::function<QFuture<std::vector<ProjectEntry>>()> listProjects;
        std::function<QFuture<std::vector<ProjectEntry>>()> listTrash;
        std::function<QFuture<std::vector<PublishedEventSummary>>()> listPublishedEvents;
        // The repair pass; either may be missing (counts as 0).
        std::function<QFuture<int>()> reindex;
        std::function<QFuture<int>()> migrateThumbnails;
        // Hears how many entries re-indexing repaired (start-up facts).
        std::function<void(int)> reindexRepaired;
    };
    // Where the preferences are kept (the page's local storage in the
    // program).
    struct PreferenceStore
    {
        std::function<std::optional<QString>(const QString& key)> get;
        std::function<void(const QString& key, const QString& value)> set;
        // Reads and writes `storage`, which outlives the model.
        static PreferenceStore in(LocalStorage& storage);
    };

    HomeLibraryModel(Sources sources, PreferenceStore preferences, QObject* parent = nullptr);
    ~HomeLibraryModel() override;

    // ---- a visit -------------------------------------------------------------
    // A new visit of the home screen: the list stays, everything else of the
    // view starts afresh and the preferences are read again.
    void beginVisit();
    // Listing, the repair pass beside it, the published events, then the
    // trash count. A failure of a step ends the chain there (logged); what
    // was set stays. The future ends with the chain.
    QFuture<void> refresh();
    // One listing only.
    QFuture<void> list();

    // ---- the list --------------------------------------------------------------
    const std::vector<HomeRow>& rows() const { return m_rows; }
    std::vector<ProjectEntry> entries() const;
    bool loaded() const { return m_loaded; }
    // True while the repair pass re-indexes the projects folder: a project
    // file there may not have its entry yet.
    bool reindexing() const { return m_reindexing; }
    const HomeRow* find(const QString& id) const;
    // A name being written: shown at once and kept over listings until
    // cleared.
    void setPendingRename(const QString& id, const QString& name);
    void clearPendingRename(const QString& id);
    // The status written for one project, without listing again.
    void setEntryStatus(const QString& id, ProjectStatus status);
    // The thumbnail just stored for one project, without listing again (a
    // save writes the row without it first).
    void setEntryThumbnail(const QString& id, const QString& path);
    int trashCount() const { return m_trashCount; }
    void setTrashCount(int count);
    const std::vector<PublishedEventSummary>& publishedEvents() const { return m_events; }

    // ---- preferences -------------------------------------------------------------
    HomeSort sort() const { return m_filters.sort; }
    int pageSize() const { return m_pageSize; }
    int cardSize() const { return m_cardSize; }
    void setSort(HomeSort sort);
    void setPageSize(int size);
    void setCardSize(int size);

    // ---- filters ---------------------------------------------------------------
    const HomeFilters& filters() const { return m_filters; }
    void setSearch(const QString& text);
    // Choosing the chosen status again is the caller's to turn into a clear.
    void setStatus(std::optional<ProjectStatus> status);
    void setEventId(std::optional<QString> eventId);
    void setContentType(std::optional<ContentType> type);
    void setFolderScope(FolderScope scope);
    // Clears status, event, content type and search.
    void resetFilters();
    // Live publishing on or a publish request pending. While hidden the
    // automatic statuses and the event filter are not offered.
    bool publicationFiltersShown() const { return m_publicationShown; }
    void setPublicationFiltersShown(bool shown);
    // The event of a pending publish request: chosen as the event filter and
    // kept chosen while the request is pending, even when no project was
    // sent to it yet.
    void setRequestedEvent(std::optional<QString> eventId);
    const std::optional<QString>& requestedEvent() const { return m_requestedEvent; }

    // ---- derived -----------------------------------------------------------------
    // Indices into rows(), filtered and sorted.
    const std::vector<int>& filtered() const { return m_filtered; }
    int page() const { return m_slice.page; }
    const PageSlice& slice() const { return m_slice; }
    void setPage(int page);
    // The rows of the current page.
    std::vector<const HomeRow*> pageRows() const;
    const std::vector<StatusCount>& statusCounts() const { return m_statusCounts; }
    const std::vector<EventCount>& eventCounts() const { return m_eventCounts; }
    // The ids of every filtered project (every page), for select-all.
    QStringList filteredIds() const;

signals:
    // The list itself changed (a listing applied, a status or name set).
    void listChanged();
    // What the grid shows changed: filters, sort, page or the list.
    void viewChanged();
    void loadedChanged(bool loaded);
    void reindexingChanged(bool reindexing);
    void trashCountChanged(int count);
    void publishedEventsChanged();
    void preferencesChanged();

private:
    void applyListing(std::vector<ProjectEntry> entries);
    // Runs the repair pass refresh() marked as running.
    void startRepair();
    void setRows(std::vector<ProjectEntry> entries);
    // Recomputes the derived values; `toFirstPage` returns to page 1.
    void recompute(bool toFirstPage);
    void writePreference(const char* key, const QString& value);

    Sources m_sources;
    PreferenceStore m_preferences;
    std::vector<HomeRow> m_rows;
    bool m_loaded = false;
    quint64 m_listingSeq = 0;
    bool m_repairing = false;
    bool m_reindexing = false;
    QHash<QString, QString> m_pendingRenames;
    int m_trashCount = 0;
    std::vector<PublishedEventSummary> m_events;

    HomeFilters m_filters;
    int m_pageSize = 50;
    int m_cardSize = CARD_SIZE_DEFAULT;
    int m_requestedPage = 1;
    bool m_publicationShown = true;
    std::optional<QString> m_requestedEvent;

    std::vector<int> m_filtered;
    // filteredIds(), made once per filtering: a page turn keeps it, and the
    // selection sees the same list again without comparing every id.
    mutable std::optional<QStringList> m_filteredIds;
    PageSlice m_slice;
    std::vector<StatusCount> m_statusCounts;
    std::vector<EventCount> m_eventCounts;
};

} // namespace vellumo
