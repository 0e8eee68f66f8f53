#include "document/ProjectFile.h"

#include "core/Base64.h"
#include "core/JsonWriter.h"
#include "document/ContentTypes.h"

#include <unordered_map>

namespace vellumo {

namespace {

// Separator between a data URL's header and its payload; its length is part of the dataOffset
// computed for assets read from a file.
constexpr std::string_view kBase64Marker = ";base64,";

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's size, so a text shorter than the prefix compares unequal instead
    // of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

// The value of `key` in `m` unless it is absent or null.
const Json* given(const Json& m, std::string_view key)
{
    const Json* v = jsonFind(m, key);
    return v && !v->is_null() ? v : nullptr;
}

// Used as the asset's file extension: "image/png" gives "png", while a type with no slash or
// nothing after it gives "bin".
std::string subtypeOf(std::string_view mediaType)
{
    const size_t slash = mediaType.find('/');
    if (slash == std::string_view::npos || slash + 1 == mediaType.size())
        return "bin";
    return std::string(mediaType.substr(slash + 1));
}

Json buildMetadata(const Template& document, const Json& m, const FileStamps& stamps)
{
    // The time is fetched lazily and at most once, so defaulted created_at and updated_at get the
    // same value, and stamps.now is not called when both are given.
    std::optional<std::string> now;
    const auto nowText = [&]() -> const std::string& {
        if (!now)
            now = stamps.now();
        return *now;
    };
    Json meta = Json::object();
    // id and name must stay readable by the validator, whatever was given.
    const auto id = jsonString(m, "id");
    // An absent or empty id gets a fresh one, and an absent name takes the document's, so the
    // validator's id and name checks pass on reading.
    jsonSet(meta, "id", id && !id->empty() ? *id : stamps.newId());
    jsonSet(meta, "name", jsonString(m, "name").value_or(document.name));
    for (const char* key : {"created_at", "updated_at"}) {
        const auto s = jsonString(m, key);
        jsonSet(meta, key, s ? *s : nowText());
    }
    const Json* author = given(m, "author");
    jsonSet(meta, "author", author ? *author : Json(""));
    // event_code is kept even when it is null and written as null when absent, unlike author,
    // which defaults to an empty string.
    const Json* eventCode = jsonFind(m, "event_code");
    jsonSet(meta, "event_code", eventCode ? *eventCode : Json(nullptr));
    const Json* tags = jsonFind(m, "tags");
    // Tags that are not an array become an empty array.
    jsonSet(meta, "tags", jsonIsArray(tags) ? *tags : Json::array());
    // These keys are copied only when present and non-null, so an absent one stays absent in the
    // file.
    for (const char* key : {"status", "lastPublishedAt", "lastPublishedEventId", "lastPublishedEventName",
             "lastPublishedMaskId", "lastPublishedMaskIds", "evenementsEnvoyes", "twoCutEnabled"}) {
        if (const Json* v = given(m, key))
            jsonSet(meta, key, *v);
    }
    // content_type always comes from the document; any value in the given metadata is ignored.
    jsonSet(meta, "content_type", std::string(toString(document.contentType)));
    return meta;
}

// The data of an asset whose source is held as text.
std::string_view textData(const ProjectAsset& asset)
{
    // A missing source reads as empty text.
    const std::string_view text = asset.source ? asset.source->heldText() : std::string_view();
    // The offset is clamped, so one past the end yields an empty view rather than throwing.
    return text.substr(std::min(asset.dataOffset, text.size()));
}

// The mark the reader leaves in place of the `index`th asset data it took:
// it starts with a byte that is not UTF-8, which no string the parser reads
// can hold.
std::string takenMark(size_t index)
{
    return "\xFF" + std::to_string(index);
}

std::optional<size_t> takenIndex(std::string_view mark)
{
    // A mark is 0xFF followed by one or more decimal digits; anything else, such as ordinary
    // base64 text, is not a mark.
    if (mark.size() < 2 || mark.front() != '\xFF')
        return std::nullopt;
    size_t index = 0;
    for (const char c : mark.substr(1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        index = index * 10 + size_t(c - '0');
    }
    return index;
}

} // namespace

void ProjectAsset::writeData(JsonWriter& writer) const
{
    // A source held as bytes encodes its own payload; a text source writes its slice after
    // dataOffset.
    if (source && source->holdsBytes())
        source->writePayload(writer);
    else
        writer.stringValue(textData(*this));
}

size_t ProjectAsset::dataSize() const
{
    // payloadSize is the length of the encoded payload, so both branches give the base64 length,
    // not the decoded size.
    if (source && source->holdsBytes())
        return source->payloadSize();
    return textData(*this).size();
}

std::string ProjectAsset::data() const
{
    if (source && source->holdsBytes()) {
        // toText builds the whole data URL; the payload is its last payloadSize characters.
        const std::string text = source->toText();
        return text.substr(text.size() - source->payloadSize());
    }
    return std::string(textData(*this));
}

const ProjectAsset* ProjectFile::findAsset(std::string_view id) const
{
    // Linear search; with duplicate ids the first asset wins.
    for (const ProjectAsset& a : assets)
        if (a.id == id)
            return &a;
    return nullptr;
}

std::optional<DataUrl> parseDataUrl(std::string_view text)
{
    if (!startsWith(text, "data:"))
        return std::nullopt;
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    // 5 skips "data:"; the media type is then cut at ";", so "data:image/png;base64,AAAA" gives
    // "image/png" and "AAAA". Both views point into `text`, which must outlive the result.
    std::string_view mediaType = text.substr(5, comma - 5);
    mediaType = mediaType.substr(0, mediaType.find(';'));
    if (mediaType.empty())
        return std::nullopt;
    return DataUrl{mediaType, text.substr(comma + 1)};
}

ProjectFile templateToProjectFile(const Template& document, const Json& metadata, const FileStamps& stamps)
{
    // Used in place of metadata that is not an object, so buildMetadata always sees an object.
    static const Json none = Json::object();
    ProjectFile file;
    file.metadata = buildMetadata(document, metadata.is_object() ? metadata : none, stamps);
    file.canvas = document.canvas;

    // Equal sources share one asset. Sources shared by pointer are found at
    // once; others are compared only when their sizes agree (a source keeps
    // its hash, so later saves do not read its megabytes again).
    std::unordered_map<const ImageSource*, size_t> byPointer;
    std::unordered_multimap<size_t, size_t> bySize;
    std::vector<ImageSourcePtr> references;
    // Both lists are merged into the output, so room is reserved for both.
    file.elements.reserve(document.elements.size() + document.foreignElements.size());
    auto foreign = document.foreignElements.begin();
    // Each foreign element carries its index in the file's list and is pushed once the output
    // reaches that length, regaining its place. This requires foreignElements in ascending index
    // order, as projectFileToTemplate builds them. Example: a foreign entry with index 1 goes in
    // right after the first element.
    const auto putForeignBack = [&] {
        while (foreign != document.foreignElements.end() && foreign->index <= file.elements.size())
            file.elements.push_back((foreign++)->entry);
    };
    for (const Element& e : document.elements) {
        putForeignBack();
        // Only an image element's "src" is considered; previewImage and other element types pass
        // through unchanged.
        const ImageSourcePtr src = e.typeText() == "image" ? e.src() : nullptr;
        // Only base64 data URLs can be stored as asset data; anything else
        // (an "asset://" reference, a URL, a text data URL) stays as it is.
        if (!src || !src->isBase64DataUrl()) {
            file.elements.push_back(e);
            continue;
        }
        size_t index = file.assets.size();
        if (const auto it = byPointer.find(src.get()); it != byPointer.end()) {
            index = it->second;
        } else {
            // A source not seen by pointer is compared by text only against assets of the same
            // size.
            const auto [first, last] = bySize.equal_range(src->size());
            for (auto it2 = first; it2 != last; ++it2) {
                if (file.assets[it2->second].source->sameText(*src)) {
                    index = it2->second;
                    break;
                }
            }
            // The pointer is recorded either way; when no match was found, index equals
            // assets.size(), the slot the new asset is about to take.
            byPointer.emplace(src.get(), index);
        }
        if (index == file.assets.size()) {
            ProjectAsset asset;
            asset.id = stamps.newId();
            asset.mediaType = std::string(src->mediaType());
            // Example: id "abc" with "image/png" gives "asset-abc.png".
            asset.filename = "asset-" + asset.id + "." + subtypeOf(asset.mediaType);
            asset.source = src;
            // For a text source, size minus payload length is the header length, so textData later
            // yields just the base64 data.
            asset.dataOffset = src->holdsBytes() ? 0 : src->size() - src->textPayload().size();
            bySize.emplace(src->size(), index);
            // references stays parallel to assets, so references[index] is one reference source
            // shared by every element using that asset.
            references.push_back(ImageSource::make(std::string(ASSET_REFERENCE_PREFIX) + asset.id));
            file.assets.push_back(std::move(asset));
        }
        file.elements.push_back(e.with(Patch().setSource("src", references[index])));
    }
    // Those whose place lies past the end (editing may have shortened the
    // list) go last, in their order.
    for (; foreign != document.foreignElements.end(); ++foreign)
        file.elements.push_back(foreign->entry);

    // A folder list is written only when it holds at least one folder; an empty one is dropped.
    if (document.folders && !document.folders->empty())
        file.folders = document.folders;
    return file;
}

Template projectFileToTemplate(const ProjectFile& file)
{
    Template document;
    // A missing id or name reads as an empty string.
    document.id = jsonStringOr(file.metadata, "id", "");
    document.name = jsonStringOr(file.metadata, "name", "");
    document.contentType = normalizeContentType(jsonFind(file.metadata, "content_type"));
    document.canvas = file.canvas;
    document.folders = file.folders;

    std::unordered_map<std::string_view, const ProjectAsset*> byId;
    for (const ProjectAsset& a : file.assets)
        byId.insert_or_assign(a.id, &a);
    // One editor source per asset, shared by every image that uses it.
    std::unordered_map<const ProjectAsset*, ImageSourcePtr> sources;

    document.elements.reserve(file.elements.size());
    for (size_t i = 0; i < file.elements.size(); ++i) {
        const Element& e = file.elements[i];
        if (e.isForeign()) {
            // The index records the entry's position in the file's list so that
            // templateToProjectFile can put it back there.
            document.foreignElements.push_back({i, e});
            continue;
        }
        const ImageSourcePtr src = e.typeText() == "image" ? e.src() : nullptr;
        if (!src || src->holdsBytes() || !src->startsWith(ASSET_REFERENCE_PREFIX)) {
            document.elements.push_back(e);
            continue;
        }
        const auto it = byId.find(src->heldText().substr(ASSET_REFERENCE_PREFIX.size()));
        // A reference to an unknown id keeps the element unchanged.
        if (it == byId.end()) {
            document.elements.push_back(e);
            continue;
        }
        const ProjectAsset* asset = it->second;
        // operator[] creates an empty entry on first use, so each asset's editor source is built
        // once and then shared.
        ImageSourcePtr& dataUrl = sources[asset];
        if (!dataUrl) {
            // The editor form is "data:<type>;base64,<data>"; an asset whose
            // source already reads so is shared as it is, and one held as
            // bytes under another header shares its bytes.
            const std::string header = "data:" + asset->mediaType + std::string(kBase64Marker);
            const ImageSourcePtr& source = asset->source;
            if (source && source->holdsBytes()) {
                // A byte source is reused only when its text is exactly this header followed by
                // its payload; otherwise a new source is made from the same bytes under the
                // asset's media type.
                dataUrl = source->startsWith(header) && source->payloadSize() + header.size() == source->size()
                    ? source
                    : ImageSource::fromBytes(asset->mediaType, source->bytes());
            } else {
                const std::string_view text = source ? source->heldText() : std::string_view();
                // A text source is reused only when its data starts right after this exact header;
                // otherwise a new source is built from the base64 slice.
                if (asset->dataOffset == header.size() && startsWith(text, header))
                    dataUrl = source;
                else
                    dataUrl = ImageSource::fromBase64(asset->mediaType, textData(*asset));
            }
        }
        document.elements.push_back(e.with(Patch().setSource("src", dataUrl)));
    }
    return document;
}

JsonLongStringTaker takeAssetData(std::vector<QByteArray>& taken)
{
    return [&taken](const std::vector<JsonStep>& path, std::string_view text) -> std::optional<std::string> {
        // "assets" → "images" → an entry → "data", from the file's root.
        if (path.size() != 4 || path[0].key != "assets" || path[1].key != "images" || !path[2].item
            || path[3].key != "data")
            return std::nullopt;
        // Text that is not exact base64 is left in the value as an ordinary string.
        std::optional<QByteArray> bytes = decodeExactBase64(text);
        if (!bytes)
            return std::nullopt;
        taken.push_back(std::move(*bytes));
        // The mark's number is the bytes' position in `taken`, which projectFileFromJson uses to
        // find them.
        return takenMark(taken.size() - 1);
    };
}

ProjectFile projectFileFromJson(Json&& value, std::vector<QByteArray> takenData)
{
    ProjectFile file;
    // A non-object value yields a file with every default.
    if (!value.is_object())
        return file;
    // Returns a pointer into `value` so that fields can be moved out rather than copied; `value`
    // is consumed.
    const auto take = [&](std::string_view key) -> Json* {
        const auto it = value.find(key);
        return it == value.end() ? nullptr : &*it;
    };
    if (const Json* v = take("format_version"); v && v->is_string())
        file.formatVersion = v->get<std::string>();
    // Metadata that is not an object leaves the default empty object.
    if (Json* v = take("metadata"); jsonIsObject(v))
        file.metadata = std::move(*v);
    if (Json* v = take("canvas"))
        file.canvas = Canvas(std::move(*v));
    if (Json* v = take("elements"); jsonIsArray(v)) {
        file.elements.reserve(v->size());
        for (Json& e : *v)
            file.elements.push_back(Element::asRead(std::move(e)));
    }
    // folders stays unset unless the value is an array, so a null list stays unset.
    if (Json* v = take("folders"); jsonIsArray(v)) {
        std::vector<Folder> folders;
        folders.reserve(v->size());
        for (Json& f : *v)
            folders.emplace_back(std::move(f));
        file.folders = std::move(folders);
    }
    Json* assets = take("assets");
    Json* images = nullptr;
    if (jsonIsObject(assets)) {
        const auto it = assets->find("images");
        if (it != assets->end() && it->is_array())
            images = &*it;
    }
    if (images) {
        file.assets.reserve(images->size());
        for (Json& item : *images) {
            // An entry without a text id cannot be referenced.
            const auto id = jsonString(item, "id");
            // An entry without a text id is skipped.
            if (!id)
                continue;
            ProjectAsset asset;
            asset.id = *id;
            asset.filename = jsonStringOr(item, "filename", "");
            asset.mediaType = jsonStringOr(item, "media_type", "");
            std::string data;
            // Non-string data leaves `data` empty.
            if (const auto it = item.find("data"); it != item.end() && it->is_string())
                data = std::move(it->get_ref<std::string&>());
            const std::optional<size_t> taken = takenIndex(data);
            // Either way the source reads "data:<type>;base64,<data>".
            if (taken && *taken < takenData.size())
                asset.source = ImageSource::fromBytes(asset.mediaType, std::move(takenData[*taken]));
            else
                asset.source = ImageSource::fromBase64(asset.mediaType, data);
            // The header is "data:" (5), the media type and ";base64," (8): for "image/png" the
            // data starts at 5 + 9 + 8 = 22.
            asset.dataOffset = asset.source->holdsBytes() ? 0 : 5 + asset.mediaType.size() + kBase64Marker.size();
            file.assets.push_back(std::move(asset));
        }
    }
    return file;
}

namespace {

// Writes the file's text through `w`; `flush` is called between values, where
// the writer's buffer may be handed on and emptied.
void writeFile(const ProjectFile& file, JsonWriter& w, const std::function<void()>& flush)
{
    // Keys are written in a fixed order. Flushing after each element and each asset keeps the
    // buffer bounded, folders appear only when set, and "assets" is always written, even when
    // empty.
    w.beginObject();
    w.key("format_version");
    w.stringValue(file.formatVersion);
    w.key("metadata");
    w.value(file.metadata);
    w.key("canvas");
    file.canvas.write(w);
    w.key("elements");
    w.beginArray();
    for (const Element& e : file.elements) {
        e.write(w);
        flush();
    }
    w.endArray();
    if (file.folders) {
        w.key("folders");
        w.beginArray();
        for (const Folder& f : *file.folders)
            f.write(w);
        w.endArray();
    }
    w.key("assets");
    w.beginObject();
    w.key("images");
    w.beginArray();
    for (const ProjectAsset& a : file.assets) {
        w.beginObject();
        w.key("id");
        w.stringValue(a.id);
        w.key("filename");
        w.stringValue(a.filename);
        w.key("data");
        a.writeData(w);
        w.key("media_type");
        w.stringValue(a.mediaType);
        w.endObject();
        flush();
    }
    w.endArray();
    w.endObject();
    w.endObject();
}

} // namespace

std::string projectFileText(const ProjectFile& file)
{
    // 64 KiB base, plus each asset's data and 256 for its other fields, plus every src and
    // previewImage source, so that large images do not make `out` grow repeatedly.
    size_t estimate = 64 * 1024;
    for (const ProjectAsset& a : file.assets)
        estimate += a.dataSize() + 256;
    for (const Element& e : file.elements)
        for (const char* key : {"src", "previewImage"})
            if (const ImageSourcePtr s = e.source(key))
                estimate += s->size();
    std::string out;
    out.reserve(estimate);
    JsonWriter w(out, 2);
    // A no-op flush: the whole text accumulates in `out`.
    writeFile(file, w, [] {});
    return out;
}

void writeProjectFile(const ProjectFile& file, const std::function<void(std::string_view)>& sink)
{
    // One-megabyte threshold; the buffer reserves two because a value may push well past it before
    // the next flush.
    constexpr size_t chunk = 1 << 20;
    std::string buffer;
    buffer.reserve(2 * chunk);
    JsonWriter w(buffer, 2);
    const auto flush = [&] {
        // Text is handed on only once at least a chunk has built up, so sink gets pieces of a
        // chunk or more and the remainder comes at the end.
        if (buffer.size() >= chunk) {
            sink(buffer);
            buffer.clear();
        }
    };
    // A picture's data is handed on as it is encoded.
    w.setPieceHandler(flush);
    writeFile(file, w, flush);
    if (!buffer.empty())
        sink(buffer);
}

} // namespace vellumo
