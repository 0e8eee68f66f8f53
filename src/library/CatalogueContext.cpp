/*
 * Gives catalogue callers futures over work handed to run, which receives a database, a file
 * system service and the shared catalogue memory. Each query packs its arguments into a lambda for
 * run, and the base URL comes from a stored setting, with the endpoint's default as the fallback.
 * The parsed vocabulary and vitrine are cached behind a shared mutex, each pairing its value with
 * a generation counter that the drop methods bump. A read that started before a drop therefore
 * cannot refill the cache with text from before the download.
 */
#include "library/CatalogueContext.h"

#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "library/LibraryFolders.h"
#include "library/MirrorFiles.h"
#include "platform/FileSystemService.h"
#include "core/Futures.h"

namespace vellumo {

CatalogueContext::CatalogueContext(LibraryThread& library, HttpClient& http,
    std::shared_ptr<const FileSystemService> files, LocalStorage& storage, CatalogueEndpoint endpoint, LibraryClock clock)
    : m_library(library)
    , m_http(http)
    , m_files(std::move(files))
    , m_storage(storage)
    , m_endpoint(std::move(endpoint))
    , m_clock(std::move(clock))
    , m_memory(std::make_shared<CatalogueMemory>())
{
}

QFuture<QString> CatalogueContext::getCatalogBaseUrl() const
{
    return run([fallback = m_endpoint.defaultBaseUrl](Database& db, const FileSystemService&, CatalogueMemory&) {
        return vellumo::getCatalogBaseUrl(readSetting(db, QString::fromLatin1(SETTING_CATALOG_BASE_URL)), fallback);
    });
}

QFuture<CatalogueAccess> CatalogueContext::textureCatalogueAccess() const
{
    // The access pairs the resolved base URL with the headers that entetesCatalogue builds for it.
    return mapFuture(getCatalogBaseUrl(), [endpoint = m_endpoint](const QString& base) {
        return CatalogueAccess{base, entetesCatalogue(endpoint, base, QUrl(base))};
    });
}

QFuture<LocalLoadResult> CatalogueContext::loadLocalCatalog(bool force) const
{
    // Storage is captured as a pointer and the clock by copy, and a fresh CatalogLocalLoader is
    // built for each call.
    return run([storage = &m_storage, clock = m_clock, force](
                   Database& db, const FileSystemService& files, CatalogueMemory& memory) {
        return CatalogLocalLoader(db, files, memory, *storage, clock).loadLocalCatalog(force);
    });
}

QFuture<void> CatalogueContext::refreshCollectionMeta() const
{
    return run([storage = &m_storage](Database& db, const FileSystemService&, CatalogueMemory& memory) {
        memory.metas.refreshCollectionMeta(db, *storage);
    });
}

template <class T>
QFuture<std::shared_ptr<const T>> CatalogueContext::loadCached(Cached<T>& cache, const char* fileName)
{
    int generation = 0;
    {
        QMutexLocker lock(m_cacheMutex.get());
        // A cached value gives a ready future with no file read; otherwise the generation is noted
        // under the lock before the read starts.
        if (cache.value)
            return QtFuture::makeReadyFuture(cache.value);
        generation = cache.generation;
    }
    // The continuation copies the mutex's shared pointer and keeps a raw pointer to the cache slot
    // inside this object.
    auto mutex = m_cacheMutex;
    Cached<T>* slot = &cache;
    const QString name = QString::fromLatin1(fileName);
    return mapFuture(run([name](Database&, const FileSystemService& files, CatalogueMemory&) {
        QByteArray text;
        // A read failure is swallowed, and parse is then given empty text.
        try {
            text = files.readFile(getCatalogueDir() + QLatin1Char('/') + name);
        } catch (const std::exception&) {
        }
        return std::make_shared<const T>(T::parse(std::string_view(text.constData(), size_t(text.size()))));
    }), [mutex, slot, generation](std::shared_ptr<const T> value) {
            // Example: generation 3 is noted, then dropVitrine bumps it to 4 during the read, so
            // the result is not cached. If another read has already filled the slot, the value
            // stored first is kept.
            QMutexLocker lock(mutex.get());
            // A file downloaded meanwhile makes this reading stale.
            if (slot->generation == generation && !slot->value)
                slot->value = value;
            // The parsed value is still returned to this caller even when it is not stored.
            return value;
        });
}

QFuture<std::shared_ptr<const Vocabulary>> CatalogueContext::loadVocabulary()
{
    return loadCached(m_vocabulary, VOCABULARY_FILE);
}

QFuture<std::shared_ptr<const Vitrine>> CatalogueContext::loadVitrine()
{
    return loadCached(m_vitrine, VITRINE_FILE);
}

void CatalogueContext::dropVocabulary()
{
    QMutexLocker lock(m_cacheMutex.get());
    m_vocabulary.value.reset();
    // Bumping the generation stops any loadCached read still in flight from storing its result.
    ++m_vocabulary.generation;
}

void CatalogueContext::dropVitrine()
{
    QMutexLocker lock(m_cacheMutex.get());
    m_vitrine.value.reset();
    ++m_vitrine.generation;
}

QFuture<bool> CatalogueContext::contentKeyChanged(LibraryElement element) const
{
    return run([element = std::move(element)](Database& db, const FileSystemService&, CatalogueMemory& memory) {
        return memory.contentKeys.contentKeyChanged(db, element);
    });
}

QFuture<void> CatalogueContext::recordContentKey(QString id, std::optional<QString> key) const
{
    // The id and key are captured by value, so the lambda holds its own copies of the caller's
    // strings.
    return run([id, key](Database& db, const FileSystemService&, CatalogueMemory& memory) {
        memory.contentKeys.recordContentKey(db, id, key);
    });
}

QFuture<void> CatalogueContext::dropContentKeys(QStringList ids) const
{
    return run([ids](Database& db, const FileSystemService&, CatalogueMemory& memory) {
        memory.contentKeys.dropContentKeys(db, ids);
    });
}

} // namespace vellumo
