#pragma once

// The file form of a layout document (.vlmo and .vlmdoc files): the editor's
// document with its metadata, each embedded image stored once in an asset
// list and referenced from the image elements as "asset://<id>".
//
// Image data is never copied: an asset points to the shared ImageSource of
// the image it came from (or that reading built), and the text writer
// streams it from there, encoding a picture held as bytes piece by piece.

#include "core/Ids.h"
#include "core/IsoTime.h"
#include "core/Json.h"
#include "document/Canvas.h"
#include "document/Element.h"
#include "document/Folder.h"
#include "core/ImageSource.h"
#include "document/JsonParser.h"
#include "document/Template.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

class JsonWriter;

inline constexpr std::string_view PROJECT_FORMAT_VERSION = "1.0";
inline constexpr std::string_view ASSET_REFERENCE_PREFIX = "asset://";

// One embedded image.
struct ProjectAsset
{
    std::string id;
    std::string filename;   // "asset-<id>.<subtype>"; informative only
    std::string mediaType;  // "image/png"
    ImageSourcePtr source;  // the image as a data URL
    // Of a source held as text, where the base64 data starts in it; one
    // held as bytes has their encoding for data.
    size_t dataOffset = 0;

    // The base64 data, as it stood after the comma of the data URL: written
    // as a JSON string value, in pieces.
    void writeData(JsonWriter& writer) const;
    size_t dataSize() const;
    // A copy of it (a picture's data and a third more): for small uses.
    std::string data() const;
};

struct ProjectFile
{
    std::string formatVersion{PROJECT_FORMAT_VERSION};
    // Written as held: templateToProjectFile builds it in the file's key order.
    Json metadata = Json::object();
    Canvas canvas;
    std::vector<Element> elements;
    std::optional<std::vector<Folder>> folders;
    // A file read without an asset list (or without "images" in it) has an
    // empty one: its "asset://" references stay unresolved, draw nothing and
    // are written back unchanged, as references to a missing asset are.
    std::vector<ProjectAsset> assets;

    const ProjectAsset* findAsset(std::string_view id) const;
};

// The parts of a data URL: the media type (cut at its first ";") and
// everything after the first comma. Empty when the text does not start with
// "data:", has no comma, or has an empty media type.
struct DataUrl
{
    std::string_view mediaType;
    std::string_view data;
};
std::optional<DataUrl> parseDataUrl(std::string_view text);

// Where new ids and the current time come from; tests fix both.
struct FileStamps
{
    std::function<std::string()> newId = &newUuid;
    std::function<std::string()> now = &nowIsoUtc;
};

// The file form of a document. `metadata` is the open project's (an object;
// anything else counts as none): its known keys are written in the file's
// order, unknown ones dropped, missing ones given their defaults. Each image
// whose source is a base64 data URL is embedded once per distinct source, in
// order of first use; any other source is kept as it is.
ProjectFile templateToProjectFile(const Template& document, const Json& metadata = Json(),
    const FileStamps& stamps = {});

// The editor form of a file: asset references become the assets' data URLs
// (shared, not copied); a reference to a missing asset is kept. Entries of
// the element list that are not objects go to foreignElements, and
// templateToProjectFile puts them back.
Template projectFileToTemplate(const ProjectFile& file);

// The ProjectFile of a validated file value, moved out of it. `takenData`
// holds the assets' data the reader decoded as it read them
// (takeAssetData): the value holds a mark in their place.
ProjectFile projectFileFromJson(Json&& value, std::vector<QByteArray> takenData = {});

// Decodes an asset's base64 data as the file's text is read, so that its
// text is never held beside its bytes: for parseJson, whose value then
// holds a mark in place of each string taken; `taken` receives the bytes.
JsonLongStringTaker takeAssetData(std::vector<QByteArray>& taken);

// The file's text: two-space indent, keys in the record's order, no trailing
// newline; invalid UTF-8 is written as U+FFFD.
std::string projectFileText(const ProjectFile& file);
// The same text handed to `sink` piece by piece (about a megabyte at a time,
// more for a larger image), so that a file is written without holding its
// whole text in memory.
void writeProjectFile(const ProjectFile& file, const std::function<void(std::string_view)>& sink);

} // namespace vellumo
