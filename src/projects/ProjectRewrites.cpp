/*
 * Parses a project file's text into a checked JSON value, applies one change to its metadata
 * object and writes the value back as whole text. The changes are built by retoucheNom,
 * retoucheStatut and retoucheEtiquettes as functions over the metadata alone. reecrireDocument is
 * the single path from text to text: it reads and validates through lireDocumentProjet, runs the
 * change, then serialises into a buffer sized from the input. appliquerStatut and
 * copieReidentifiee make the same kinds of edit on values already in memory.
 */
#include "projects/ProjectRewrites.h"

#include "core/JsonWriter.h"
#include "document/JsonParser.h"
#include "document/ProjectFileReader.h"

#include <array>

namespace vellumo {

namespace {

// The metadata of a validated file value.
Json& metadataOf(Json& document)
{
    // Every caller passes a value that went through validerFichierProjet or was built with a
    // "metadata" key, so the key is expected to be present here.
    return document.at("metadata");
}

std::string texte(const QString& s)
{
    return s.toStdString();
}

// The file text of a rewritten document, built in one buffer of about the
// original's size: growing it step by step would copy a large project's
// images several times over.
std::string texteDuDocument(const Json& document, size_t originalSize)
{
    std::string out;
    // The extra 4096 bytes leave room for a longer name, more tags or added publication fields;
    // for example, a 2 MB file reserves 2 MB plus 4 KB before writing.
    out.reserve(originalSize + 4096);
    JsonWriter(out).value(document);
    return out;
}

// What a status write copies, and the metadata key each lands in.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> CHAMPS_PUBLICATION {{
    {"lastPublishedEventName", "lastPublishedEventName"},
    {"lastPublishedEventId", "lastPublishedEventId"},
    {"publishedAt", "lastPublishedAt"},
    {"lastPublishedMaskId", "lastPublishedMaskId"},
    {"lastPublishedMaskIds", "lastPublishedMaskIds"},
    {"evenementsEnvoyes", "evenementsEnvoyes"},
}};

// Dropped from a copy so that it reads as a draft never published.
constexpr std::array<std::string_view, 6> CLES_DE_PUBLICATION {
    "status", "lastPublishedEventId", "lastPublishedEventName", "lastPublishedMaskId", "lastPublishedMaskIds",
    "lastPublishedAt"};

} // namespace

Json lireDocumentProjet(std::string_view text)
{
    // A UTF-8 byte order mark at the start is dropped so that files saved with one still parse;
    // text shorter than three bytes only compares what it has.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    Json value = parseJson(text);
    // Validation comes before any change is applied, so a file that is not a project throws here
    // and reecrireDocument produces no text to write.
    validerFichierProjet(value);
    return value;
}

Json appliquerStatut(Json document, ProjectStatus status, const ChampsPublication& publication)
{
    retoucheStatut(status, publication)(metadataOf(document));
    return document;
}

RetoucheMetadonnees retoucheNom(const QString& name, const QString& updatedAt)
{
    // Both texts are converted to std::string once, when the change is built, so each run of the
    // returned function writes the same two values.
    return [name = texte(name), updatedAt = texte(updatedAt)](Json& metadata) {
        jsonSet(metadata, "name", name);
        jsonSet(metadata, "updated_at", updatedAt);
    };
}

RetoucheMetadonnees retoucheStatut(ProjectStatus status, const ChampsPublication& publication)
{
    return [status, publication](Json& metadata) {
        // The status is always written. Then every publication key present in `publication` is
        // copied under its stored name, even when its value is null. For example, "publishedAt"
        // lands in "lastPublishedAt". Keys that are absent leave the file's values as they were.
        jsonSet(metadata, "status", std::string(toString(status)));
        for (const auto& [given, stored] : CHAMPS_PUBLICATION)
            if (const Json* value = jsonFind(publication, given))
                jsonSet(metadata, stored, *value);
    };
}

RetoucheMetadonnees retoucheEtiquettes(const QStringList& tags)
{
    // The tag list is converted to JSON once, when the change is built, and the whole "tags" value
    // is replaced on each run.
    return [list = etiquettesJson(tags)](Json& metadata) { jsonSet(metadata, "tags", list); };
}

std::string reecrireDocument(std::string_view text, const RetoucheMetadonnees& retouche)
{
    Json document = lireDocumentProjet(text);
    retouche(metadataOf(document));
    // The input's size only sizes the output buffer; key order and unknown keys come from the
    // parsed value itself.
    return texteDuDocument(document, text.size());
}

std::string reecrireNom(std::string_view text, const QString& name, const QString& updatedAt)
{
    return reecrireDocument(text, retoucheNom(name, updatedAt));
}

std::string reecrireStatut(std::string_view text, ProjectStatus status, const ChampsPublication& publication)
{
    return reecrireDocument(text, retoucheStatut(status, publication));
}

std::string reecrireEtiquettes(std::string_view text, const QStringList& tags)
{
    return reecrireDocument(text, retoucheEtiquettes(tags));
}

Json etiquettesJson(const QStringList& tags)
{
    Json list = Json::array();
    for (const QString& tag : tags)
        list.push_back(texte(tag));
    return list;
}

ProjectFile copieReidentifiee(ProjectFile file, const std::string& id, const QString& name, const std::string& time)
{
    Json& metadata = file.metadata;
    jsonSet(metadata, "id", id);
    jsonSet(metadata, "name", texte(name));
    jsonSet(metadata, "created_at", time);
    jsonSet(metadata, "updated_at", time);
    // Removing these keys after the identity is set makes the copy read as an unpublished draft.
    // "evenementsEnvoyes" is not in the list, so sent events stay.
    for (std::string_view key : CLES_DE_PUBLICATION)
        jsonErase(metadata, key);
    return file;
}

} // namespace vellumo
