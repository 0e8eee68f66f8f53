/*
 * Keeps a map from piece id to content key that is loaded lazily and mirrored in one settings row
 * as a JSON object. Each public call loads that row at most once, then changes the map in memory.
 * It rewrites the whole row only when something actually changed. m_order holds the ids in the
 * order they were first seen, so the row is written back in a stable order.
 */
#include "library/CatalogContentKeys.h"

#include "core/JsonWriter.h"
#include "database/Database.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "document/JsonParser.h"

#include <QDebug>

namespace vellumo {

std::optional<QString> contentKeyOf(const LibraryElement& element)
{
    // No size means no key, so such a piece is never reported as changed.
    if (!element.file_size)
        return std::nullopt;
    return QString::number(*element.file_size);
}

void CatalogContentKeys::ensureLoaded(Database& db)
{
    if (m_loaded)
        return;
    // Set before reading, so a missing or unreadable setting is not read again and the map simply
    // starts empty.
    m_loaded = true;
    try {
        const auto stored = readSetting(db, QString::fromLatin1(SETTING_CATALOG_CONTENT_KEYS));
        if (!stored)
            return;
        const Json value = parseJson(stored->toStdString());
        if (!value.is_object())
            return;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString id = QString::fromStdString(it.key());
            // A non-string value is kept as its compact JSON text instead of being dropped.
            const QString key = it.value().is_string() ? QString::fromStdString(it.value().get<std::string>())
                                                        : QString::fromStdString(toJsonText(it.value(), 0));
            // A repeated id keeps its first place in the order but takes the later value.
            if (!m_keys.contains(id))
                m_order.append(id);
            m_keys.insert(id, key);
        }
    } catch (const std::exception&) {
        // Unreadable: every piece counts as unchanged.
    }
}

void CatalogContentKeys::save(Database& db)
{
    // Written piece by piece: thousands of keys in one ordered value would
    // cost a search per insertion.
    std::string text;
    JsonWriter writer(text, 0);
    writer.beginObject();
    for (const QString& id : m_order) {
        writer.key(id.toStdString());
        writer.stringValue(m_keys.value(id).toStdString());
    }
    writer.endObject();
    // A failed write is only logged: the map in memory keeps the new keys for this run, but a
    // later run reloads the old row.
    try {
        db.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
            {QString::fromLatin1(SETTING_CATALOG_CONTENT_KEYS), QString::fromStdString(text)});
    } catch (const std::exception& e) {
        qWarning().noquote() << "[catalogContentKeys] mémorisation ignorée :" << e.what();
    }
}

bool CatalogContentKeys::contentKeyChanged(Database& db, const LibraryElement& element)
{
    const auto current = contentKeyOf(element);
    if (!current)
        return false;
    ensureLoaded(db);
    const auto it = m_keys.constFind(element.id);
    // Only a recorded key that differs counts; a piece with no recorded key is not a change.
    return it != m_keys.constEnd() && *it != *current;
}

void CatalogContentKeys::recordContentKey(Database& db, const QString& id, const std::optional<QString>& key)
{
    if (!key)
        return;
    ensureLoaded(db);
    const auto it = m_keys.constFind(id);
    // The same key is already recorded, so nothing is written.
    if (it != m_keys.constEnd() && *it == *key)
        return;
    if (it == m_keys.constEnd())
        m_order.append(id);
    m_keys.insert(id, *key);
    save(db);
}

void CatalogContentKeys::dropContentKeys(Database& db, const QStringList& ids)
{
    ensureLoaded(db);
    bool dropped = false;
    for (const QString& id : ids)
        dropped |= m_keys.remove(id) > 0;
    if (!dropped)
        return;
    // Removes from the order every id no longer in the map, which keeps the two in step before
    // saving.
    m_order.removeIf([this](const QString& id) { return !m_keys.contains(id); });
    save(db);
}

} // namespace vellumo
