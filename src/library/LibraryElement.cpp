/*
 * Turns a LibraryElement into its stored JSON form and normalises a record before it is stored.
 * Three local helpers map a QString to JSON text, an absent optional to null and a string list to
 * a JSON array. elementToJson writes the keys in the same order as the struct's fields.
 */
#include "library/LibraryElement.h"

namespace vellumo {

namespace {

Json text(const QString& value)
{
    return value.toStdString();
}

template <class T>
Json optional(const std::optional<T>& value)
{
    // An absent value becomes JSON null, so the key is still written instead of being left out.
    if (!value)
        return nullptr;
    // A QString has to go through std::string. Other types, such as bool and qint64, are assigned
    // to the Json directly.
    if constexpr (std::is_same_v<T, QString>)
        return value->toStdString();
    else
        return *value;
}

Json list(const QStringList& values)
{
    Json out = Json::array();
    for (const QString& v : values)
        out.push_back(v.toStdString());
    return out;
}

} // namespace

LibraryElement normalizeElement(LibraryElement element, const QString& nowIso)
{
    // Favourites are user state. Whatever the caller passes, the stored record carries false.
    element.is_favorite = false;
    // Only an empty created_at is filled in, so normalising an already stored record again keeps
    // its original date.
    if (element.created_at.isEmpty())
        element.created_at = nowIso;
    return element;
}

Json elementToJson(const LibraryElement& e)
{
    Json j = Json::object();
    j["id"] = text(e.id);
    j["source"] = text(e.source);
    j["kind"] = text(e.kind);
    j["name"] = text(e.name);
    j["collection_id"] = optional(e.collection_id);
    j["collection_type"] = optional(e.collection_type);
    j["group_id"] = optional(e.group_id);
    j["group_type"] = optional(e.group_type);
    j["destination"] = optional(e.destination);
    j["tintable"] = optional(e.tintable);
    j["tile"] = optional(e.tile);
    j["category"] = optional(e.category);
    j["tags"] = list(e.tags);
    j["free_tags"] = list(e.free_tags);
    j["file_path"] = text(e.file_path);
    j["thumbnail_path"] = optional(e.thumbnail_path);
    j["width"] = optional(e.width);
    j["height"] = optional(e.height);
    j["file_size"] = optional(e.file_size);
    j["media_type"] = optional(e.media_type);
    j["is_downloaded"] = e.is_downloaded;
    j["downloaded_at"] = optional(e.downloaded_at);
    j["last_used_at"] = optional(e.last_used_at);
    j["use_count"] = e.use_count;
    j["is_favorite"] = e.is_favorite;
    j["created_at"] = text(e.created_at);
    j["orientation"] = optional(e.orientation);
    j["color_tags"] = list(e.color_tags);
    j["material_tags"] = list(e.material_tags);
    j["occasion_tags"] = list(e.occasion_tags);
    j["family"] = optional(e.family);
    j["sort_order"] = optional(e.sort_order);
    j["content_hash"] = optional(e.content_hash);
    // Unlike the optional fields above, fond is left out entirely when absent instead of being
    // written as null. Only pattern-drawn backgrounds carry the key.
    if (e.fond)
        j["fond"] = *e.fond;
    return j;
}

} // namespace vellumo
