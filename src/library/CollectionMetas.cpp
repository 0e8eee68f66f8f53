/*
 * Keeps the catalogue's collection metas in the settings table as one JSON object keyed by slug,
 * with a mutex-guarded copy in memory. read() loads and parses the setting; when the setting is
 * absent, it moves the value an older version left in local storage. refreshCollectionMeta and
 * replace fill the memory copy, and replace also writes the setting. The slug lookups read only
 * the memory copy, so they return empty values until one of those two has run.
 */
#include "library/CollectionMetas.h"

#include "core/JsonWriter.h"
#include "database/Database.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "document/JsonParser.h"
#include "library/CatalogStorageKeys.h"

#include <QDebug>

namespace vellumo {

namespace {

CollectionMetaMap parseMetas(const QString& text)
{
    CollectionMetaMap metas;
    // A parse failure gives an empty map; a meta that throws partway through the loop leaves the
    // entries already inserted.
    try {
        const Json value = parseJson(text.toStdString());
        // A top-level array or scalar gives no metas.
        if (!value.is_object())
            return metas;
        for (auto it = value.begin(); it != value.end(); ++it)
            metas.insert(QString::fromStdString(it.key()), CatalogCollectionMeta::fromJson(it.value()));
    } catch (const std::exception&) {
    }
    return metas;
}

void writeSetting(Database& db, const QString& key, const QString& value)
{
    // INSERT OR REPLACE turns the write into an upsert on `key`.
    db.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"), {key, value});
}

} // namespace

CollectionMetaMap CollectionMetas::read(Database& db, LocalStorage* legacyStorage)
{
    const QString key = QString::fromLatin1(SETTING_CATALOG_COLLECTION_META);
    std::optional<QString> stored;
    try {
        stored = readSetting(db, key);
    } catch (const std::exception&) {
        return {};
    }
    // Only an absent setting triggers the move; a present but unreadable one does not.
    if (!stored && legacyStorage) {
        if (const auto legacy = storedItem(*legacyStorage, KEY_LEGACY_COLLECTION_META)) {
            try {
                writeSetting(db, key, *legacy);
                // The legacy item is removed only after the write succeeds; if the write throws,
                // the item stays and its value is still used for this call.
                legacyStorage->removeItem(QString::fromLatin1(KEY_LEGACY_COLLECTION_META));
            } catch (const std::exception& e) {
                qWarning().noquote() << "[catalogue] métas de collection non déplacées :" << e.what();
            }
            stored = legacy;
        }
    }
    return stored ? parseMetas(*stored) : CollectionMetaMap{};
}

void CollectionMetas::refreshCollectionMeta(Database& db, LocalStorage& legacy)
{
    CollectionMetaMap metas = read(db, &legacy);
    // Reading and parsing happen before the lock, so the mutex is held only for the swap.
    QMutexLocker lock(&m_mutex);
    m_metas = std::move(metas);
}

void CollectionMetas::replace(Database& db, CollectionMetaMap metas)
{
    std::string text;
    JsonWriter writer(text, 0);
    writer.beginObject();
    QStringList slugs = metas.keys();
    // Sorting the slugs makes the same metas always serialise to the same text, whatever the hash
    // order.
    slugs.sort();
    for (const QString& slug : slugs) {
        writer.key(slug.toStdString());
        writer.value(metas.value(slug).toJson());
    }
    writer.endObject();
    {
        QMutexLocker lock(&m_mutex);
        m_metas = std::move(metas);
    }
    writeSetting(db, QString::fromLatin1(SETTING_CATALOG_COLLECTION_META), QString::fromStdString(text));
}

std::optional<CollectionMetaMap> CollectionMetas::inMemory() const
{
    QMutexLocker lock(&m_mutex);
    return m_metas;
}

CollectionMetaMap CollectionMetas::known(Database& db) const
{
    // An empty map in memory still counts as known and skips the database.
    if (auto metas = inMemory())
        return *metas;
    // No legacy storage is passed, so this path never moves or removes anything.
    return read(db, nullptr);
}

QStringList CollectionMetas::invitedPieces(const QString& slug) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_metas)
        return {};
    // An unknown slug gives a default-constructed meta, and so an empty list.
    return m_metas->value(slug).pieces_invitees;
}

std::optional<CollectionFonts> CollectionMetas::collectionFonts(const QString& slug) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_metas)
        return std::nullopt;
    return m_metas->value(slug).polices;
}

CollectionPreview CollectionMetas::collectionPreview(const QString& slug) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_metas)
        return {};
    return m_metas->value(slug).apercu;
}

} // namespace vellumo
