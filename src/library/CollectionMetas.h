#pragma once

// The collection metas (name, fonts, invited pieces, previews, publication
// stamp) of the last full catalogue load, kept in memory and in the setting
// catalog.collectionMeta. Written on the library thread, read from any.

#include "library/CatalogParsers.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellumo {

class Database;
class LocalStorage;

using CollectionMetaMap = QHash<QString, CatalogCollectionMeta>;

class CollectionMetas
{
public:
    // Reads the setting into memory; an absent setting takes the value an
    // older version left in `legacy` (moved, then removed there). An
    // unreadable value gives none.
    void refreshCollectionMeta(Database& db, LocalStorage& legacy);
    // Becomes the in-memory metas and is written to the setting.
    void replace(Database& db, CollectionMetaMap metas);

    // The metas in memory; empty before the first refresh or load.
    std::optional<CollectionMetaMap> inMemory() const;
    // The metas in memory, else those of the setting.
    CollectionMetaMap known(Database& db) const;

    QStringList invitedPieces(const QString& slug) const;
    std::optional<CollectionFonts> collectionFonts(const QString& slug) const;
    CollectionPreview collectionPreview(const QString& slug) const;

    // The setting; when absent and `legacy` is given, what an older version
    // left there, moved over.
    static CollectionMetaMap read(Database& db, LocalStorage* legacy);

private:
    mutable QMutex m_mutex;
    std::optional<CollectionMetaMap> m_metas;
};

} // namespace vellumo
