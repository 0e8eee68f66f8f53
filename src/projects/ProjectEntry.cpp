/*
 * Reads the projects table's text columns into a ProjectEntry and writes the sent-events list back
 * as JSON text. Each JSON column is parsed without exceptions, and any empty, unreadable or
 * ill-shaped value ends as nothing or an empty list, so a bad column never fails the read of its
 * row.
 */
#include "projects/ProjectEntry.h"

#include "core/JsonWriter.h"
#include "document/ContentTypes.h"

#include <QDebug>

namespace vellumo {

namespace {

std::optional<Json> parseColumn(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // The non-throwing parse returns a discarded value instead of raising on bad text.
    Json value = Json::parse(text->toStdString(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

QString toString(ExternalProjectReport::Kind kind)
{
    switch (kind) {
    case ExternalProjectReport::Kind::Missing:
        return QStringLiteral("missing");
    case ExternalProjectReport::Kind::Duplicate:
        return QStringLiteral("duplicate");
    case ExternalProjectReport::Kind::Unreachable:
        return QStringLiteral("unreachable");
    case ExternalProjectReport::Kind::Movable:
        // Movable falls through to the return after the switch, which also covers any value
        // outside the enumerators.
        break;
    }
    return QStringLiteral("movable");
}

std::optional<QString> colonneEvenements(const Json* list)
{
    if (!jsonIsArray(list) || list->empty())
        return std::nullopt;
    return fromUtf8(toJsonText(*list, 0));
}

std::optional<std::vector<EvenementEnvoye>> lireColonneEvenements(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const Json value = Json::parse(text->toStdString(), nullptr, false);
    if (value.is_discarded()) {
        qWarning().noquote() << "[Vellumo:ProjectService] colonne evenements_envoyes illisible, ignorée";
        return std::nullopt;
    }
    // Valid JSON that is not a list is dropped without a log, unlike text that does not parse.
    if (!value.is_array())
        return std::nullopt;
    std::vector<EvenementEnvoye> out;
    for (const Json& item : value) {
        const auto id = jsonString(item, "id");
        const auto nom = jsonString(item, "nom");
        // Entries lacking a text id or nom are skipped one by one; the others keep their order.
        if (id && nom)
            out.push_back({*id, *nom});
    }
    // A list with no valid entry answers nothing, the same as a NULL column.
    if (out.empty())
        return std::nullopt;
    return out;
}

QStringList lireColonneEtiquettes(const std::optional<QString>& text)
{
    QStringList out;
    const auto value = parseColumn(text);
    if (!value || !value->is_array())
        return out;
    for (const Json& item : *value)
        if (item.is_string())
            out.append(fromUtf8(item.get_ref<const std::string&>()));
    return out;
}

ProjectEntry projectEntryFromRow(const SqlRow& row, RowKind kind)
{
    ProjectEntry e;
    e.id = row.text(u"id");
    e.name = row.text(u"name");
    e.file_path = row.text(u"file_path");
    e.thumbnail_path = row.optionalText(u"thumbnail_path");
    e.event_code = row.optionalText(u"event_code");
    e.tags = lireColonneEtiquettes(row.optionalText(u"tags"));
    e.canvas_width = row.integer(u"canvas_width");
    e.canvas_height = row.integer(u"canvas_height");
    e.element_count = row.integer(u"element_count");
    e.photo_zone_count = row.integer(u"photo_zone_count");
    e.created_at = row.text(u"created_at");
    e.updated_at = row.text(u"updated_at");
    // Any value other than 1 reads as unpublished.
    e.is_published = row.integer(u"is_published") == 1;
    if (const auto status = row.optionalText(u"status"))
        e.status = fromString<ProjectStatus>(status->toStdString()).value_or(ProjectStatus::Draft);
    e.lastPublishedEventId = row.optionalText(u"last_published_event_id");
    e.lastPublishedEventName = row.optionalText(u"last_published_event_name");
    if (kind == RowKind::Active)
        e.evenementsEnvoyes = lireColonneEvenements(row.optionalText(u"evenements_envoyes"));
    e.content_type = normalizeContentType(row.text(u"content_type").toStdString());
    // Only rows that have an opened_at column set it; in others it stays unset.
    if (row.has(u"opened_at"))
        e.opened_at = row.optionalText(u"opened_at");
    if (kind == RowKind::Trash)
        e.deletedAt = row.optionalText(u"deleted_at");
    return e;
}

} // namespace vellumo
