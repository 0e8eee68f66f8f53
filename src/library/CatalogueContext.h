#pragma once

// What the catalogue's parts share for the life of the page: the services
// they go through (the page's local storage among them), the limits and the
// clock (both injectable), and the in-memory state (content keys, collection
// metas, vocabulary, vitrine).
// Mirror and database work runs on the library thread, in order.

#include "database/LibraryThread.h"
#include "library/CatalogLocalLoader.h"
#include "library/CatalogVitrine.h"
#include "library/CatalogVocabulary.h"
#include "library/CatalogueEndpoint.h"
#include "library/CatalogueFetch.h"
#include "library/LibraryClock.h"
#include "render/DuotoneTexture.h"

#include <QFuture>
#include <QMutex>
#include <QString>

#include <memory>

class QThreadPool;

namespace vellumo {

class FileSystemService;
class HttpClient;
class LocalStorage;

class CatalogueContext
{
public:
    // `storage` keeps the validators and the state of the last load; it
    // outlives the work the context starts.
    CatalogueContext(LibraryThread& library, HttpClient& http, std::shared_ptr<const FileSystemService> files,
        LocalStorage& storage, CatalogueEndpoint endpoint, LibraryClock clock = systemLibraryClock());

    LibraryThread& library() const { return m_library; }
    HttpClient& http() const { return m_http; }
    const std::shared_ptr<const FileSystemService>& files() const { return m_files; }
    LocalStorage& storage() const { return m_storage; }
    const CatalogueEndpoint& endpoint() const { return m_endpoint; }
    // DEFAULT_CATALOG_BASE_URL.
    const QString& defaultCatalogBaseUrl() const { return m_endpoint.defaultBaseUrl; }
    qint64 now() const { return m_clock(); }
    const LibraryClock& clock() const { return m_clock; }
    const CatalogueLimits& limits() const { return m_limits; }
    void setLimits(const CatalogueLimits& limits) { m_limits = limits; }
    CatalogueMemory& memory() const { return *m_memory; }
    // The pool the catalogue's parts parse, read and write files on (the
    // page's); without one that work runs inside the calls.
    QThreadPool* workers() const { return m_workers; }
    void setWorkers(QThreadPool* workers) { m_workers = workers; }

    // Runs `work(Database&, const FileSystemService&, CatalogueMemory&)` on
    // the library thread.
    template <class F>
    auto run(F&& work) const
    {
        return m_library.runStore([files = m_files, memory = m_memory, fn = std::decay_t<F>(std::forward<F>(work))](
                                      Database& db) mutable { return fn(db, *files, *memory); });
    }

    // The setting catalog_base_url as the catalogue uses it.
    QFuture<QString> getCatalogBaseUrl() const;
    // The base URL and request headers of the textures' downloads
    // (DuotoneTextures' catalogue provider).
    QFuture<CatalogueAccess> textureCatalogueAccess() const;

    QFuture<LocalLoadResult> loadLocalCatalog(bool force = false) const;
    QFuture<void> refreshCollectionMeta() const;

    // Read from the mirror once, until dropped (a download of a new file
    // drops it). An unreadable file gives an empty one.
    QFuture<std::shared_ptr<const Vocabulary>> loadVocabulary();
    QFuture<std::shared_ptr<const Vitrine>> loadVitrine();
    void dropVocabulary();
    void dropVitrine();

    QFuture<bool> contentKeyChanged(LibraryElement element) const;
    QFuture<void> recordContentKey(QString id, std::optional<QString> key) const;
    QFuture<void> dropContentKeys(QStringList ids) const;

private:
    template <class T>
    struct Cached
    {
        std::shared_ptr<const T> value;
        int generation = 0;
    };
    template <class T>
    QFuture<std::shared_ptr<const T>> loadCached(Cached<T>& cache, const char* fileName);

    LibraryThread& m_library;
    HttpClient& m_http;
    std::shared_ptr<const FileSystemService> m_files;
    LocalStorage& m_storage;
    CatalogueEndpoint m_endpoint;
    LibraryClock m_clock;
    CatalogueLimits m_limits;
    std::shared_ptr<CatalogueMemory> m_memory;
    QThreadPool* m_workers = nullptr;

    std::shared_ptr<QMutex> m_cacheMutex = std::make_shared<QMutex>();
    Cached<Vocabulary> m_vocabulary;
    Cached<Vitrine> m_vitrine;
};

} // namespace vellumo
