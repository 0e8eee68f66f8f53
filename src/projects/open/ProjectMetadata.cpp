/*
 * Builds the metadata and documents that the open project writes. These are pure functions over
 * the Json helpers, the clock and id source in FileStamps, and the print format table.
 */
#include "projects/open/ProjectMetadata.h"

#include "core/JsonWriter.h"
#include "document/PrintFormats.h"

namespace vellumo {

Json buildMetadata(const Template& document, const std::optional<ProjectFile>& current, const FileStamps& stamps)
{
    // A current project whose metadata is not an object is treated as absent and gets fresh
    // metadata, created_at included.
    if (current && current->metadata.is_object()) {
        Json meta = current->metadata;
        jsonSet(meta, "updated_at", stamps.now());
        return meta;
    }
    // The clock is read once, so created_at and updated_at are equal on a first write.
    const std::string now = stamps.now();
    Json meta = Json::object();
    jsonSet(meta, "id", document.id);
    jsonSet(meta, "name", document.name);
    jsonSet(meta, "created_at", now);
    jsonSet(meta, "updated_at", now);
    jsonSet(meta, "author", "");
    jsonSet(meta, "event_code", nullptr);
    jsonSet(meta, "tags", Json::array());
    jsonSet(meta, "content_type", std::string(toString(document.contentType)));
    return meta;
}

Template nouveauDocument(const BlankDocumentOptions& options, const std::string& name, const FileStamps& stamps)
{
    Json canvas = Json::object();
    jsonSet(canvas, "width", options.width);
    jsonSet(canvas, "height", options.height);
    jsonSet(canvas, "backgroundColor", "#ffffff");
    // twoCutEnabled is written only when set, so a plain canvas has no such key rather than a
    // false one.
    if (options.twoCut)
        jsonSet(canvas, "twoCutEnabled", true);
    jsonSet(canvas, "showMargins", false);
    jsonSet(canvas, "marginSize", 10);
    jsonSet(canvas, "showGrid", false);
    jsonSet(canvas, "gridSpacing", 50);
    jsonSet(canvas, "snapToGrid", true);

    Template document;
    document.id = stamps.newId();
    document.name = name;
    document.contentType = options.contentType;
    document.canvas = Canvas(std::move(canvas));
    return document;
}

ProjectFile copieDepuisModele(const ProjectFile& source, const NewFromTemplateOptions& options,
    const std::string& defaultName, const FileStamps& stamps)
{
    ProjectFile copy = source;
    // A source whose metadata is not an object starts from an empty object, so the copy has only
    // the fields set below.
    if (!copy.metadata.is_object())
        copy.metadata = Json::object();
    const std::string now = stamps.now();
    // A given id is used as it stands; otherwise a new one comes from stamps.
    jsonSet(copy.metadata, "id", options.id ? *options.id : stamps.newId());
    jsonSet(copy.metadata, "name", options.name ? *options.name : defaultName);
    jsonSet(copy.metadata, "created_at", now);
    jsonSet(copy.metadata, "updated_at", now);
    jsonSet(copy.metadata, "status", "draft");
    jsonSet(copy.metadata, "event_code", nullptr);
    return copy;
}

QString formatDuCanevas(const Canvas& canvas)
{
    // A canvas that matches a known print format is named by that format's id; otherwise both
    // sides are written as JSON number text joined by "x".
    if (const PrintFormat* format = findPrintFormat(canvas.width(), canvas.height()))
        return QString::fromUtf8(format->id.data(), static_cast<int>(format->id.size()));
    return QString::fromStdString(toJsonText(Json(canvas.width()), 0) + "x" + toJsonText(Json(canvas.height()), 0));
}

} // namespace vellumo
