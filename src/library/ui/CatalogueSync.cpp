/*
 * Brings the image library's catalogue from the remote loader and the local element store into the
 * lists the interface shows, emitting a signal at each stage. loadVocabulary loads the local
 * vocabulary, syncs it from the remote and reloads it after a download, then syncs the vitrine and
 * reconciles user tags. syncCatalogue and refreshCatalogue record the sync outcome in the shared
 * state and end in loadCatalogueData. That loads the user elements, refreshes the collection
 * metadata, loads the vitrine and lists the catalogue elements. formCollections groups these into
 * sorted collections. Flags in the shared ImageLibraryState make reconcile and syncCatalogue run
 * once.
 */
#include "library/ui/CatalogueSync.h"

#include "core/Futures.h"
#include "kit/I18n.h"
#include "library/CatalogRemoteLoader.h"
#include "library/CatalogVitrine.h"
#include "library/CatalogVocabulary.h"
#include "library/CatalogueContext.h"
#include "library/CollectionSuggestions.h"
#include "library/ElementsRepository.h"
#include "library/LibraryTags.h"
#include "library/ui/ElementGrid.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace vellumo {

CatalogueSync::CatalogueSync(ImageLibraryServices services, std::shared_ptr<ImageLibraryState> state, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_state(std::move(state))
{
}

// Runs at most once per shared state. The flag is set before the call, so a failed reconcile is
// not retried. It uses whatever vocabulary is held at that moment.
void CatalogueSync::reconcile()
{
    if (m_state->reconciled || !m_services.elements)
        return;
    m_state->reconciled = true;
    whenSettled(reconcileUserTags(*m_services.elements, m_vocabulary), this,
        [this](ReconcileResult result) {
            if (result.moved > 0)
                emit tagsReconciled();
        },
        [](std::exception_ptr) {});
}

// Only a new download drops the held vitrine and reloads the catalogue data; a failure or an
// unchanged file does nothing.
void CatalogueSync::syncVitrine()
{
    CatalogRemoteLoader* loader = m_services.loader;
    if (!loader)
        return;
    whenSettled(loader->syncVitrineFromRemote(), this,
        [this](CatalogFileSyncResult r) {
            if (!r.downloaded)
                return;
            m_services.catalogue->dropVitrine();
            loadCatalogueData();
        },
        [](std::exception_ptr) {});
}

// If the first local load fails, nothing further runs: neither the vitrine sync nor reconcile.
// Once it succeeds, every path ends in reconcile.
void CatalogueSync::loadVocabulary()
{
    if (!m_services.catalogue)
        return;
    CatalogueContext* catalogue = m_services.catalogue;
    CatalogRemoteLoader* loader = m_services.loader;
    whenSettled(catalogue->loadVocabulary(), this,
        [this, catalogue, loader](std::shared_ptr<const Vocabulary> vocabulary) {
            m_vocabulary = std::move(vocabulary);
            emit vocabularyChanged();
            if (!loader) {
                reconcile();
                return;
            }
            whenSettled(loader->syncVocabularyFromRemote(), this,
                [this, catalogue](CatalogFileSyncResult r) {
                    // The vitrine sync starts only once the vocabulary sync has settled, whichever
                    // way it went.
                    syncVitrine();
                    if (!r.downloaded) {
                        reconcile();
                        return;
                    }
                    // The held vocabulary is dropped before the second load. If that load fails,
                    // m_vocabulary keeps the earlier one and reconcile still runs.
                    catalogue->dropVocabulary();
                    whenSettled(catalogue->loadVocabulary(), this,
                        [this](std::shared_ptr<const Vocabulary> fresh) {
                            m_vocabulary = std::move(fresh);
                            emit vocabularyChanged();
                            reconcile();
                        },
                        [this](std::exception_ptr) { reconcile(); });
                },
                [this](std::exception_ptr) {
                    syncVitrine();
                    reconcile();
                });
        },
        [](std::exception_ptr) {});
}

// Runs once per shared state, flagged before the sync starts. catalogState reads "loading" until
// settle finishes.
void CatalogueSync::syncCatalogue()
{
    if (m_state->catalogSynced || !m_services.loader)
        return;
    m_state->catalogSynced = true;
    m_state->catalogState = QStringLiteral("loading");
    auto settle = [this](std::optional<CatalogSyncResult> result) {
        ImageLibraryState& s = *m_state;
        if (result) {
            s.offline = result->offline;
            s.syncReason = result->reason;
            s.lastSyncOk = result->lastSyncOk;
        } else {
            // A failed sync counts as offline and leaves the previous reason and lastSyncOk as
            // they were.
            s.offline = true;
        }
        // When the sync failed or loaded nothing, the store decides: "ready" if it already holds
        // catalogue elements, else "empty", and a failed query counts as none. Example: offline,
        // with elements kept from an earlier run, gives "ready".
        auto finish = [this, result](bool hasRows) {
            if (!result || result->load.status == QLatin1String(LOAD_EMPTY))
                m_state->catalogState = hasRows ? QStringLiteral("ready") : QStringLiteral("empty");
            else
                m_state->catalogState = QStringLiteral("ready");
            loadCatalogueData();
            emit synced();
        };
        if (!result || result->load.status == QLatin1String(LOAD_EMPTY))
            whenSettled(m_services.elements->run([](ElementStore& store, Database&) { return store.hasCatalogElements(); }),
                this, [finish](bool has) { finish(has); }, [finish](std::exception_ptr) { finish(false); });
        else
            finish(true);
    };
    whenSettled(m_services.loader->syncCatalogFromRemote(), this,
        [settle](CatalogSyncResult r) { settle(std::move(r)); }, [settle](std::exception_ptr) { settle(std::nullopt); });
}

// A forced sync, not guarded by catalogSynced. The thumbnail URL cache is cleared even on failure,
// but the state and the data change only on success. refreshed carries whether the sync succeeded.
// Unlike syncCatalogue, LOAD_EMPTY gives "empty" without asking the store.
void CatalogueSync::refreshCatalogue()
{
    if (!m_services.loader)
        return;
    auto done = [this](std::optional<CatalogSyncResult> r) {
        if (m_services.thumbnailUrls)
            m_services.thumbnailUrls->clearThumbnailUrlCache();
        if (r) {
            m_state->offline = r->offline;
            m_state->syncReason = r->reason;
            m_state->lastSyncOk = r->lastSyncOk;
            m_state->catalogState =
                r->load.status == QLatin1String(LOAD_EMPTY) ? QStringLiteral("empty") : QStringLiteral("ready");
            loadCatalogueData();
        }
        emit refreshed(r.has_value());
    };
    whenSettled(m_services.loader->syncCatalogFromRemote({.force = true}), this,
        [done](CatalogSyncResult r) { done(std::move(r)); }, [done](std::exception_ptr) { done(std::nullopt); });
}

// The user elements and the catalogue chain run independently, and either may signal first. Each
// failure along the chain still reaches listCatalogue, with no vitrine.
void CatalogueSync::loadCatalogueData()
{
    if (!m_services.elements)
        return;
    ElementFilters userOnly;
    userOnly.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
    whenSettled(m_services.elements->listElements(userOnly), this,
        [this](LibraryElements users) {
            m_userElements = std::move(users);
            emit userElementsLoaded();
        },
        [](std::exception_ptr) {});
    CatalogueContext* catalogue = m_services.catalogue;
    if (!catalogue) {
        listCatalogue(nullptr);
        return;
    }
    whenSettled(catalogue->refreshCollectionMeta(), this,
        [this, catalogue] {
            whenSettled(catalogue->loadVitrine(), this,
                [this](std::shared_ptr<const Vitrine> v) { listCatalogue(std::move(v)); },
                [this](std::exception_ptr) { listCatalogue(nullptr); });
        },
        [this](std::exception_ptr) { listCatalogue(nullptr); });
}

// A listing failure forms collections from no elements, so catalogueLoaded is still emitted.
void CatalogueSync::listCatalogue(std::shared_ptr<const Vitrine> vitrine)
{
    ElementFilters catalogOnly;
    catalogOnly.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
    whenSettled(m_services.elements->listElements(catalogOnly), this,
        [this, vitrine](LibraryElements all) { formCollections(std::move(all), vitrine); },
        [this, vitrine](std::exception_ptr) { formCollections({}, vitrine); });
}

// Collections come only from "signee" elements that have a collection id. `order` records each
// slug at its first element, and `own` counts its elements.
void CatalogueSync::formCollections(LibraryElements catalog, std::shared_ptr<const Vitrine> vitrine)
{
    m_catalog = std::move(catalog);
    m_vitrine = std::move(vitrine);
    const QString language = I18n::currentLanguage();
    QHash<QString, int> own;
    QStringList order;
    for (const LibraryElement& e : m_catalog)
        if (e.collection_type == QStringLiteral("signee") && e.collection_id) {
            if (!own.contains(*e.collection_id))
                order << *e.collection_id;
            ++own[*e.collection_id];
        }
    // `ids` holds every catalogue element, signed or not, to tell which invited pieces are
    // present.
    QSet<QString> ids;
    for (const LibraryElement& e : m_catalog)
        ids.insert(e.id);
    // Without a catalogue (no network service) no collection invites pieces.
    const CollectionMetas noMetas;
    const CollectionMetas& metas = m_services.catalogue ? m_services.catalogue->memory().metas : noMetas;
    m_collections.clear();
    const Vitrine emptyVitrine;
    const Vitrine& v = m_vitrine ? *m_vitrine : emptyVitrine;
    for (const QString& slug : order) {
        LibraryCollection c;
        c.id = slug;
        c.name = collectionDisplayName(v, slug, language);
        c.description = collectionDescription(v, slug, language).value_or(QString());
        c.invitedIds = metas.invitedPieces(slug);
        QStringList missing;
        int present = 0;
        for (const QString& id : c.invitedIds) {
            if (ids.contains(id))
                ++present;
            else
                missing << id;
        }
        // count is the collection's own elements plus the invited pieces present. Example: 3 own
        // elements and 4 invited, 1 of them missing, give 6.
        c.count = own.value(slug) + present;
        c.polices = metas.collectionFonts(slug);
        c.suggested = suggestedBackgrounds(slug, m_catalog);
        // Missing invited pieces are logged once per slug for the life of the shared state.
        if (!missing.isEmpty() && !m_state->unresolvedLogged.contains(slug)) {
            m_state->unresolvedLogged.insert(slug);
            qWarning().noquote() << QStringLiteral("[catalogue] pièce(s) invitée(s) non résolue(s) pour « %1 » :").arg(slug)
                                 << missing.join(QStringLiteral(", "));
        }
        m_collections.push_back(std::move(c));
    }
    // Collections are sorted by display name with the current locale's collation; stable_sort
    // keeps first-seen order among equal names.
    QCollator collator(I18n::currentLocale());
    std::stable_sort(m_collections.begin(), m_collections.end(),
        [&collator](const LibraryCollection& a, const LibraryCollection& b) { return collator.compare(a.name, b.name) < 0; });
    emit catalogueLoaded();
}

} // namespace vellumo

#include "moc_CatalogueSync.cpp"
