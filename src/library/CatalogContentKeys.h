#pragma once

// What each catalogue piece weighed when its image or thumbnail was
// downloaded (setting catalog.contentKeys: piece id → size as decimal
// text), so that a piece whose content changed on the server is fetched
// again. Read once, then kept in memory. Used on the library thread only.

#include "library/LibraryElement.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellumo {

class Database;

class CatalogContentKeys
{
public:
    // False when the size is unknown or nothing is recorded for the piece.
    bool contentKeyChanged(Database& db, const LibraryElement& element);
    // Records `key` for the piece (nothing for an empty key).
    void recordContentKey(Database& db, const QString& id, const std::optional<QString>& key);
    void dropContentKeys(Database& db, const QStringList& ids);

private:
    void ensureLoaded(Database& db);
    void save(Database& db);

    bool m_loaded = false;
    QHash<QString, QString> m_keys;
    QStringList m_order; // the setting's key order, kept when it is written back
};

// The content key of a piece: its file size as decimal text.
std::optional<QString> contentKeyOf(const LibraryElement& element);

} // namespace vellumo
