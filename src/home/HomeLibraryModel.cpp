/*
 * Keeps the home screen's project rows and derives from them the filtered, sorted and paged view
 * that the page shows. list() and refresh() pull data through the injected Sources, each started
 * through call() so that a missing or throwing source becomes a failed future rather than an
 * exception. A listing's answer goes through applyListing, which lays pending renames over the
 * names, orders rows by update time and stores them with setRows. Every change to the rows,
 * filters, sort or page size ends in recompute, which rebuilds the counts, the filtered indices
 * and the page slice and emits viewChanged. Preferences are read in beginVisit and stored through
 * writePreference.
 */
#include "home/HomeLibraryModel.h"

#include "core/Timeouts.h"
#include "platform/LocalStorage.h"

#include <QPromise>

#include <algorithm>
#include <memory>

namespace vellumo {

namespace {

// Starts a source. A missing function and an exception thrown while starting both become a future
// that has already finished with that exception, so callers see every failure in the error branch
// of whenSettled.
template <class T>
QFuture<T> call(const std::function<QFuture<T>()>& start)
{
    try {
        if (start)
            return start();
        // The throw is caught just below, so an empty source takes the same failed-future path as
        // a source that throws.
        throw std::runtime_error("source missing");
    } catch (...) {
        QPromise<T> promise;
        promise.start();
        promise.setException(std::current_exception());
        promise.finish();
        return promise.future();
    }
}

void logFailure(const char* what, const std::exception_ptr& error)
{
    qWarning().noquote() << what << errorMessage(error);
}

} // namespace

// Both lambdas capture `storage` by reference, so the store is only usable while that storage
// object lives.
HomeLibraryModel::PreferenceStore HomeLibraryModel::PreferenceStore::in(LocalStorage& storage)
{
    return {[&storage](const QString& key) { return storage.getItem(key); },
        [&storage](const QString& key, const QString& value) { storage.setItem(key, value); }};
}

HomeLibraryModel::HomeLibraryModel(Sources sources, PreferenceStore preferences, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_preferences(std::move(preferences))
{
    // Reads the preferences and derives an empty view at once; the rows stay empty until a listing
    // is applied.
    beginVisit();
}

HomeLibraryModel::~HomeLibraryModel() = default;

void HomeLibraryModel::beginVisit()
{
    const auto stored = [this](const char* key) -> std::optional<QString> {
        // Without a getter every key reads as nullopt, and the read*Preference functions receive
        // that.
        return m_preferences.get ? m_preferences.get(QString::fromLatin1(key)) : std::nullopt;
    };
    // The filters start afresh apart from the sort, which is read back from storage; m_rows is
    // kept, so cards from an earlier visit can show immediately.
    m_filters = HomeFilters{};
    m_filters.sort = readSortPreference(stored(SORT_KEY));
    m_pageSize = readPageSizePreference(stored(PAGE_SIZE_KEY));
    m_cardSize = readCardSizePreference(stored(CARD_SIZE_KEY));
    m_requestedEvent.reset();
    m_requestedPage = 1;
    // loaded falls back to false until the next listing is applied; the signal is emitted only on
    // an actual change.
    if (m_loaded) {
        m_loaded = false;
        emit loadedChanged(false);
    }
    recompute(true);
    emit preferencesChanged();
}

QFuture<void> HomeLibraryModel::list()
{
    // Each call takes a new number, and an answer is applied only if no later list() has started
    // in the meantime. For example, if listings 3 and 4 overlap and 3 answers last, 3's answer is
    // dropped. The promise finishes in both cases, so the caller's future still ends.
    const quint64 seq = ++m_listingSeq;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    whenSettled(
        call(m_sources.listProjects), this,
        [this, seq, promise](std::vector<ProjectEntry> entries) {
            if (seq == m_listingSeq)
                applyListing(std::move(entries));
            promise->finish();
        },
        [promise](std::exception_ptr error) {
            // The listing future fails with the source's own error; refresh() handles it through
            // its `fail` handler.
            promise->setException(error);
            promise->finish();
        });
    return done;
}

QFuture<void> HomeLibraryModel::refresh()
{
    // The repair pass counts as running from here: the listing's answer
    // may be applied before the pass starts, and a project its re-index
    // will enter must not look missing meanwhile.
    const bool repair = !m_repairing;
    // Only a refresh that finds no pass running raises the flags and, further down, starts the
    // pass; an overlapping refresh only lists.
    if (repair) {
        m_repairing = true;
        m_reindexing = true;
        emit reindexingChanged(true);
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // Builds one error handler per step. It logs with that step's label and finishes the promise
    // normally, so refresh()'s future never fails and the later steps are skipped.
    const auto fail = [promise](const char* what) {
        return [promise, what](std::exception_ptr error) {
            logFailure(what, error);
            promise->finish();
        };
    };
    // Steps run in this order: the listing, then the published events, then the trash. Each step
    // starts only after the previous one succeeded.
    whenSettled(
        list(), this,
        [this, promise, fail] {
            whenSettled(
                call(m_sources.listPublishedEvents), this,
                [this, promise, fail](std::vector<PublishedEventSummary> events) {
                    // The events are replaced only when they differ, so an unchanged list emits
                    // nothing; recompute(false) keeps the requested page.
                    if (events != m_events) {
                        m_events = std::move(events);
                        recompute(false);
                        emit publishedEventsChanged();
                    }
                    whenSettled(
                        call(m_sources.listTrash), this,
                        [this, promise](std::vector<ProjectEntry> trash) {
                            setTrashCount(int(trash.size()));
                            promise->finish();
                        },
                        fail("[Vellumo:Accueil] corbeille non lue :"));
                },
                fail("[Vellumo:Accueil] événements publiés non lus :"));
        },
        fail("[Vellumo:Accueil] liste des projets non lue :"));
    // Started right after the chain is set up, so the repair pass runs beside the listing rather
    // than after it.
    if (repair)
        startRepair();
    return done;
}

void HomeLibraryModel::startRepair()
{
    // A missing repair step yields a ready 0, and a failing one is recovered to 0, so the steps
    // after it still run.
    const auto orZero = [](const std::function<QFuture<int>()>& start) {
        if (!start)
            return QtFuture::makeReadyFuture(0);
        return recoverFuture(call(start), [](const std::exception_ptr&) { return 0; });
    };
    auto migrate = m_sources.migrateThumbnails;
    // Clears m_repairing and lists again only if either step reported work. With repaired 0 and
    // moved 3 it lists again; with 0 and 0 it does not.
    const auto finish = [this](int repaired, int moved) {
        m_repairing = false;
        if (repaired <= 0 && moved <= 0)
            return;
        // On success list() applies the rows itself, so nothing more is needed here; only a
        // failure is logged.
        whenSettled(
            list(), this, [] {},
            [](std::exception_ptr error) {
                logFailure("[Vellumo:Accueil] liste non relue après la réparation :", error);
            });
    };
    const auto reindexed = [this] {
        m_reindexing = false;
        emit reindexingChanged(false);
    };
    whenSettled(
        orZero(m_sources.reindex), this,
        [this, orZero, migrate, finish, reindexed](int repaired) {
            // reindexing() becomes false as soon as re-indexing ends, while thumbnails may still
            // be moving.
            reindexed();
            if (m_sources.reindexRepaired)
                m_sources.reindexRepaired(repaired);
            whenSettled(
                orZero(migrate), this, [finish, repaired](int moved) { finish(repaired, moved); },
                [finish, repaired](std::exception_ptr) { finish(repaired, 0); });
        },
        [this, reindexed](std::exception_ptr error) {
            m_repairing = false;
            reindexed();
            logFailure("[Vellumo:Accueil] liste non relue après la réparation :", error);
        });
}

void HomeLibraryModel::applyListing(std::vector<ProjectEntry> entries)
{
    for (ProjectEntry& entry : entries) {
        // A pending name replaces the listed one, so a rename that is still being written does not
        // flip back when a listing arrives.
        const auto pending = m_pendingRenames.constFind(entry.id);
        if (pending != m_pendingRenames.constEnd())
            entry.name = *pending;
    }
    // Newest updated_at comes first; entries with equal timestamps keep the listing's order.
    std::stable_sort(entries.begin(), entries.end(),
        [](const ProjectEntry& a, const ProjectEntry& b) { return a.updated_at > b.updated_at; });
    setRows(std::move(entries));
    // The first listing applied after construction or beginVisit sets loaded; later listings emit
    // nothing.
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged(true);
    }
}

void HomeLibraryModel::setRows(std::vector<ProjectEntry> entries)
{
    m_rows = indexRows(std::move(entries));
    // recompute(false) tries to keep the requested page rather than going back to page 1.
    recompute(false);
    emit listChanged();
}

std::vector<ProjectEntry> HomeLibraryModel::entries() const
{
    std::vector<ProjectEntry> out;
    out.reserve(m_rows.size());
    for (const HomeRow& row : m_rows)
        out.push_back(row.entry);
    return out;
}

const HomeRow* HomeLibraryModel::find(const QString& id) const
{
    // Linear scan. The returned pointer points into m_rows, so it is valid only until the next
    // setRows.
    for (const HomeRow& row : m_rows)
        if (row.entry.id == id)
            return &row;
    return nullptr;
}

void HomeLibraryModel::setPendingRename(const QString& id, const QString& name)
{
    // The name is stored before any row is checked, so it still overrides a project that appears
    // only in a later listing.
    m_pendingRenames.insert(id, name);
    // The method edits a copy of the entries and replaces the rows only when something changed, so
    // a no-op emits neither listChanged nor viewChanged.
    auto entries = this->entries();
    bool changed = false;
    for (ProjectEntry& entry : entries)
        if (entry.id == id && entry.name != name) {
            entry.name = name;
            changed = true;
        }
    if (changed)
        setRows(std::move(entries));
}

void HomeLibraryModel::clearPendingRename(const QString& id)
{
    // The displayed name is not restored here; the listed name returns with the next applied
    // listing.
    m_pendingRenames.remove(id);
}

void HomeLibraryModel::setEntryStatus(const QString& id, ProjectStatus status)
{
    // Same copy-and-compare pattern as setPendingRename: the rows are rebuilt only if that
    // project's status really changes.
    auto entries = this->entries();
    bool changed = false;
    for (ProjectEntry& entry : entries)
        if (entry.id == id && entry.status != status) {
            entry.status = status;
            changed = true;
        }
    if (changed)
        setRows(std::move(entries));
}

void HomeLibraryModel::setEntryThumbnail(const QString& id, const QString& path)
{
    auto entries = this->entries();
    bool changed = false;
    for (ProjectEntry& entry : entries)
        if (entry.id == id && entry.thumbnail_path != path) {
            entry.thumbnail_path = path;
            changed = true;
        }
    if (changed)
        setRows(std::move(entries));
}

void HomeLibraryModel::setTrashCount(int count)
{
    // An equal count emits nothing.
    if (count == m_trashCount)
        return;
    m_trashCount = count;
    emit trashCountChanged(count);
}

void HomeLibraryModel::writePreference(const char* key, const QString& value)
{
    // Without a setter nothing is stored, but preferencesChanged is still emitted.
    if (m_preferences.set)
        m_preferences.set(QString::fromLatin1(key), value);
    emit preferencesChanged();
}

void HomeLibraryModel::setSort(HomeSort sort)
{
    // The value is written before it is compared, so choosing the current sort again still stores
    // it and signals, but does not recompute.
    writePreference(SORT_KEY, toString(sort));
    if (sort == m_filters.sort)
        return;
    m_filters.sort = sort;
    recompute(true);
}

void HomeLibraryModel::setPageSize(int size)
{
    // A size is passed through the same reader as a stored value, so it is normalized the same
    // way, and the normalized number is what gets written.
    size = readPageSizePreference(QString::number(size));
    writePreference(PAGE_SIZE_KEY, QString::number(size));
    if (size == m_pageSize)
        return;
    m_pageSize = size;
    recompute(true);
}

void HomeLibraryModel::setCardSize(int size)
{
    // The size is clamped to the allowed range. Unlike the sort, an unchanged size is neither
    // written nor signalled.
    size = std::clamp(size, CARD_SIZE_MIN, CARD_SIZE_MAX);
    if (size == m_cardSize)
        return;
    m_cardSize = size;
    writePreference(CARD_SIZE_KEY, QString::number(size));
}

void HomeLibraryModel::setSearch(const QString& text)
{
    if (text == m_filters.search)
        return;
    m_filters.search = text;
    recompute(true);
}

void HomeLibraryModel::setStatus(std::optional<ProjectStatus> status)
{
    // Automatic statuses are accepted only while the publication filters are shown; otherwise the
    // request becomes "no status filter".
    if (status && isAutomaticStatus(*status) && !m_publicationShown)
        status.reset();
    if (status == m_filters.status)
        return;
    m_filters.status = status;
    recompute(true);
}

void HomeLibraryModel::setEventId(std::optional<QString> eventId)
{
    // While the publication filters are hidden, any event filter becomes none.
    if (!m_publicationShown)
        eventId.reset();
    if (eventId == m_filters.eventId)
        return;
    m_filters.eventId = std::move(eventId);
    recompute(true);
}

void HomeLibraryModel::setContentType(std::optional<ContentType> type)
{
    if (type == m_filters.contentType)
        return;
    m_filters.contentType = type;
    recompute(true);
}

void HomeLibraryModel::setFolderScope(FolderScope scope)
{
    // Only folder and searching are compared; if both match, nothing is recomputed.
    if (scope.folder == m_filters.scope.folder && scope.searching == m_filters.scope.searching)
        return;
    m_filters.scope = std::move(scope);
    recompute(true);
}

void HomeLibraryModel::resetFilters()
{
    m_filters.status.reset();
    m_filters.eventId.reset();
    m_filters.contentType.reset();
    m_filters.search.clear();
    recompute(true);
}

void HomeLibraryModel::setPublicationFiltersShown(bool shown)
{
    if (shown == m_publicationShown)
        return;
    m_publicationShown = shown;
    // Hiding the publication filters drops the filters they would offer: an automatic status and
    // the event.
    if (!shown) {
        if (m_filters.status && isAutomaticStatus(*m_filters.status))
            m_filters.status.reset();
        m_filters.eventId.reset();
    }
    recompute(true);
}

void HomeLibraryModel::setRequestedEvent(std::optional<QString> eventId)
{
    if (eventId == m_requestedEvent)
        return;
    // Clearing the request clears the event filter only if an event had been requested before. A
    // new request shows the publication filters directly, bypassing setPublicationFiltersShown.
    const bool had = m_requestedEvent.has_value();
    m_requestedEvent = eventId;
    if (eventId) {
        m_publicationShown = true;
        m_filters.eventId = std::move(eventId);
    } else if (had) {
        m_filters.eventId.reset();
    }
    recompute(true);
}

void HomeLibraryModel::setPage(int page)
{
    if (page == m_slice.page)
        return;
    // Only the slice moves: the filtered list and the counts stay.
    m_slice = paginate(int(m_filtered.size()), m_pageSize, page);
    m_requestedPage = m_slice.page;
    emit viewChanged();
}

void HomeLibraryModel::recompute(bool toFirstPage)
{
    if (toFirstPage)
        m_requestedPage = 1;
    // Status counts are taken over all rows, not just the filtered ones.
    m_statusCounts = vellumo::statusCounts(m_rows, m_publicationShown);
    m_eventCounts = m_publicationShown
        ? vellumo::eventCounts(m_rows, m_events, m_filters.status, m_filters.search)
        : std::vector<EventCount>{};
    // An event filter other than the requested event is dropped when no event count lists it. The
    // requested event is kept even when it has no projects.
    if (m_filters.eventId && m_filters.eventId != m_requestedEvent) {
        const bool listed = std::any_of(m_eventCounts.begin(), m_eventCounts.end(),
            [&](const EventCount& e) { return e.eventId == *m_filters.eventId; });
        if (!listed)
            m_filters.eventId.reset();
    }
    m_filtered = filterAndSort(m_rows, m_filters);
    // The cached id list is dropped on every recompute, so it is rebuilt from the new filtering.
    m_filteredIds.reset();
    m_slice = paginate(int(m_filtered.size()), m_pageSize, m_requestedPage);
    m_requestedPage = m_slice.page;
    emit viewChanged();
}

std::vector<const HomeRow*> HomeLibraryModel::pageRows() const
{
    std::vector<const HomeRow*> out;
    out.reserve(size_t(m_slice.count));
    for (int i = 0; i < m_slice.count; ++i)
        out.push_back(&m_rows[size_t(m_filtered[size_t(m_slice.first + i)])]);
    return out;
}

QStringList HomeLibraryModel::filteredIds() const
{
    // The list is built lazily on first use after a recompute; setPage leaves the cache in place.
    if (!m_filteredIds) {
        QStringList ids;
        ids.reserve(int(m_filtered.size()));
        for (int i : m_filtered)
            ids.append(m_rows[size_t(i)].entry.id);
        m_filteredIds = std::move(ids);
    }
    return *m_filteredIds;
}

} // namespace vellumo

#include "moc_HomeLibraryModel.cpp"
