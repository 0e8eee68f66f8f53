#include "projects/ProjectStreams.h"

#include "core/JsonPullReader.h"
#include "core/JsonWriter.h"
#include "document/JsonParser.h"
#include "document/ProjectFileReader.h"

#include <QIODevice>

#include <unordered_set>
#include <utility>
#include <vector>

namespace vellumo {

FluxNonReproductible::FluxNonReproductible(const std::string& why)
    : std::runtime_error(why)
{
}

namespace {

// The rewritten text is handed on once this much has gathered.
constexpr size_t PIECE_DE_FLUX = 64 * 1024;

// parseJson refuses a deeper nesting; the pull reader has no limit.
void verifierProfondeur(const JsonPullReader& reader)
{
    // depth() already counts the container just opened, so this check is made right after each
    // BeginObject or BeginArray token.
    if (reader.depth() > JSON_MAX_DEPTH)
        throw FluxNonReproductible("nesting deeper than the project reader takes");
}

// A number as parseJson makes it: the same text gives the same value, hence
// the same text written back.
Json nombreLu(const JsonPullReader& reader)
{
    return parseJson(reader.numberText());
}

// The value whose first token is `token`, read whole: for the small ones
// (metadata, a field). Duplicate keys collapse as parseJson collapses them,
// the last value at the place of the first.
Json lireValeurEntiere(JsonPullReader& reader, JsonToken token)
{
    Json racine;
    // The open containers, innermost last. Pointers into a parent stay valid: only the innermost
    // open container grows, and a child's pointer is popped before its parent gets another entry.
    std::vector<Json*> ouverts;
    std::string cle;
    // Puts a value where the stream stands: as the root, appended to the open array, or under the
    // last key read. parent[cle] reuses an existing key's slot, so {"a":1,"a":2} gives {"a":2}.
    const auto placer = [&](Json&& value) -> Json* {
        if (ouverts.empty()) {
            racine = std::move(value);
            return &racine;
        }
        Json& parent = *ouverts.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& place = parent[cle];
        place = std::move(value);
        return &place;
    };
    for (;;) {
        switch (token) {
        case JsonToken::BeginObject:
            verifierProfondeur(reader);
            ouverts.push_back(placer(Json::object()));
            break;
        case JsonToken::BeginArray:
            verifierProfondeur(reader);
            ouverts.push_back(placer(Json::array()));
            break;
        case JsonToken::EndObject:
        case JsonToken::EndArray:
            ouverts.pop_back();
            break;
        case JsonToken::Key:
            cle = reader.readString();
            break;
        case JsonToken::String:
            placer(Json(reader.readString()));
            break;
        case JsonToken::Number:
            placer(nombreLu(reader));
            break;
        case JsonToken::True:
            placer(Json(true));
            break;
        case JsonToken::False:
            placer(Json(false));
            break;
        case JsonToken::Null:
            placer(Json());
            break;
        case JsonToken::End:
            throw FluxNonReproductible("text over inside a value");
        }
        // A scalar first token returns at once; a container returns after its matching end, when
        // the stack is empty again.
        if (ouverts.empty())
            return racine;
        token = reader.next();
    }
}

// Skips the value whose first token next() just answered, watching its
// nesting as parseJson would.
void sauterValeur(JsonPullReader& reader, JsonToken token)
{
    if (token != JsonToken::BeginObject && token != JsonToken::BeginArray) {
        reader.skipValue();
        return;
    }
    // The opening token is already counted in depth(): for an object value of a top-level member
    // the depth is 2, so dehors is 1 and the loop stops at its closing brace.
    const int dehors = reader.depth() - 1;
    verifierProfondeur(reader);
    while (reader.depth() > dehors) {
        const JsonToken t = reader.next();
        if (t == JsonToken::BeginObject || t == JsonToken::BeginArray)
            verifierProfondeur(reader);
    }
}

// What validerFichierProjet looks at, as the stream meets it: each top-level
// member that decides its answer, or a stand-in of the same kind (an empty
// array for any array, say). Its value gets the answer the whole file's
// value gets, the same refusal included.
class Forme
{
public:
    // A top-level member's first token.
    void membre(const std::string& cle, JsonToken premier)
    {
        // Each call overwrites the member, so a key met twice keeps its later kind, and a second
        // canvas drops the first one's dimensions. format_version stays null unless version()
        // gives it a string; members not listed here are not recorded.
        if (cle == "format_version")
            jsonSet(m_valeur, cle, Json()); // a text is given by version()
        else if (cle == "canvas")
            jsonSet(m_valeur, cle, premier == JsonToken::BeginObject ? Json::object() : Json());
        else if (cle == "elements")
            jsonSet(m_valeur, cle, premier == JsonToken::BeginArray ? Json::array() : Json());
        else if (cle == "folders")
            jsonSet(m_valeur, cle,
                premier == JsonToken::Null            ? Json()
                    : premier == JsonToken::BeginArray ? Json::array()
                                                       : Json(false));
    }
    void version(std::string texte) { jsonSet(m_valeur, "format_version", std::move(texte)); }
    void metadonnees(Json metadata) { jsonSet(m_valeur, "metadata", std::move(metadata)); }
    // A member of the canvas object: its value when a number, else a text.
    void dimension(const std::string& cle, Json valeur)
    {
        const auto canvas = m_valeur.find("canvas");
        if (canvas != m_valeur.end() && canvas->is_object())
            jsonSet(*canvas, cle, std::move(valeur));
    }

    // Throws validerFichierProjet's own refusal. Both readers call it outside their try, so that
    // refusal is not turned into FluxNonReproductible.
    void valider() const { validerFichierProjet(m_valeur); }
    const Json& valeur() const { return m_valeur; }
    Json& valeur() { return m_valeur; }

private:
    Json m_valeur = Json::object();
};

bool estDimension(const std::string& cle)
{
    return cle == "width" || cle == "height";
}

} // namespace

// The text gathers in `out` and goes to `sink` whenever it reaches PIECE_DE_FLUX; the piece
// handler also lets a long string be passed on midway. Only the last piece waits for
// forme.valider(): earlier pieces may already be in the sink when a refusal or
// FluxNonReproductible is thrown.
void reecrireEnFlux(
    QIODevice& device, const RetoucheMetadonnees& retouche, const std::function<void(std::string_view)>& sink)
{
    std::string out;
    const auto passer = [&] {
        if (!out.empty()) {
            sink(out);
            out.clear();
        }
    };
    JsonWriter writer(out);
    writer.setPieceHandler([&] {
        if (out.size() >= PIECE_DE_FLUX)
            passer();
    });
    Forme forme;
    try {
        JsonPullReader reader(device);
        if (reader.next() != JsonToken::BeginObject)
            throw FluxNonReproductible("not an object at the top");
        writer.beginObject();
        // The keys met in each open object (unused for an array): a key met
        // twice is written once by the whole path, at the place of the first.
        std::vector<std::unordered_set<std::string>> cles(1);
        std::string membre;    // the top-level member being read
        std::string dimension; // the canvas member whose value comes next
        for (;;) {
            JsonToken token = reader.next();
            if (token == JsonToken::End)
                break;
            if (token == JsonToken::Key) {
                std::string cle = reader.readString();
                // A key met twice in one object throws: the whole path writes it once, with the
                // last value, so copying both would not give the same bytes. Keys inside metadata
                // are not checked here; lireValeurEntiere collapses them as parseJson does.
                if (!cles.back().insert(cle).second)
                    throw FluxNonReproductible("duplicate key");
                writer.key(cle);
                // depth() is 1 inside the top-level object. Deeper keys are written and their
                // values copied by the switch, but a width or height directly inside canvas (depth
                // 2) is noted so its value also reaches forme.
                if (reader.depth() != 1) {
                    if (reader.depth() == 2 && membre == "canvas" && estDimension(cle))
                        dimension = std::move(cle);
                    continue;
                }
                membre = std::move(cle);
                // The member's first token is read here so forme learns its kind. Unless it is
                // metadata or a string version, it falls through to the switch below and is
                // written there.
                token = reader.next();
                forme.membre(membre, token);
                if (membre == "metadata") {
                    // retouche changes a copy: forme validates the metadata as read, while the
                    // changed copy is written. Metadata that is not an object is written
                    // unchanged.
                    Json lue = lireValeurEntiere(reader, token);
                    Json ecrite = lue;
                    if (ecrite.is_object())
                        retouche(ecrite);
                    writer.value(ecrite);
                    forme.metadonnees(std::move(lue));
                    continue;
                }
                if (membre == "format_version" && token == JsonToken::String) {
                    std::string version;
                    writer.beginString();
                    // The version is copied piece by piece like any other string, and also
                    // gathered whole for forme.
                    for (std::string_view piece; reader.stringPiece(piece);) {
                        version.append(piece);
                        writer.stringPiece(piece);
                    }
                    writer.endString();
                    forme.version(std::move(version));
                    continue;
                }
            }
            // Non-empty only just after a canvas width or height key, so this token is that key's
            // value.
            if (!dimension.empty()) {
                forme.dimension(dimension, token == JsonToken::Number ? nombreLu(reader) : Json(""));
                dimension.clear();
            }
            switch (token) {
            case JsonToken::BeginObject:
                verifierProfondeur(reader);
                writer.beginObject();
                // Arrays push an unused set too, so that each end token pops the set of its own
                // container.
                cles.emplace_back();
                break;
            case JsonToken::BeginArray:
                verifierProfondeur(reader);
                writer.beginArray();
                cles.emplace_back();
                break;
            case JsonToken::EndObject:
                writer.endObject();
                cles.pop_back();
                break;
            case JsonToken::EndArray:
                writer.endArray();
                cles.pop_back();
                break;
            case JsonToken::String:
                writer.beginString();
                for (std::string_view piece; reader.stringPiece(piece);)
                    writer.stringPiece(piece);
                writer.endString();
                break;
            case JsonToken::Number:
                writer.value(nombreLu(reader));
                break;
            case JsonToken::True:
                writer.boolValue(true);
                break;
            case JsonToken::False:
                writer.boolValue(false);
                break;
            case JsonToken::Null:
                writer.nullValue();
                break;
            // A key is handled above and End leaves the loop earlier, so nothing is left to do for
            // them here.
            case JsonToken::Key:
            case JsonToken::End:
                break;
            }
            if (out.size() >= PIECE_DE_FLUX)
                passer();
        }
    } catch (const JsonStreamError& error) {
        throw FluxNonReproductible(error.what());
    }
    forme.valider();
    passer();
}

ResumeProjet lireResumeEnFlux(QIODevice& device)
{
    ResumeProjet resume;
    Forme forme;
    try {
        JsonPullReader reader(device);
        if (reader.next() != JsonToken::BeginObject)
            throw FluxNonReproductible("not an object at the top");
        // Each member counts as parseJson keeps it: the last of a key met
        // twice.
        while (reader.next() == JsonToken::Key) {
            const std::string membre = reader.readString();
            const JsonToken premier = reader.next();
            forme.membre(membre, premier);
            if (membre == "metadata") {
                forme.metadonnees(lireValeurEntiere(reader, premier));
            } else if (membre == "format_version" && premier == JsonToken::String) {
                forme.version(reader.readString());
            } else if (membre == "canvas" && premier == JsonToken::BeginObject) {
                // Only width and height are recorded. Every canvas value, those two included, is
                // then skipped.
                while (reader.next() == JsonToken::Key) {
                    const std::string cle = reader.readString();
                    const JsonToken valeur = reader.next();
                    if (estDimension(cle))
                        forme.dimension(cle, valeur == JsonToken::Number ? nombreLu(reader) : Json(""));
                    sauterValeur(reader, valeur);
                }
            } else if (membre == "elements") {
                // The counts restart at each elements member, so with the key met twice only the
                // last array counts. An elements value that is not an array leaves both counts at
                // 0.
                resume.elements = 0;
                resume.photoZones = 0;
                if (premier != JsonToken::BeginArray) {
                    sauterValeur(reader, premier);
                    continue;
                }
                // Every array item counts as an element, whatever its kind; only an object can be
                // a photo zone.
                for (JsonToken element; (element = reader.next()) != JsonToken::EndArray;) {
                    ++resume.elements;
                    if (element != JsonToken::BeginObject) {
                        sauterValeur(reader, element);
                        continue;
                    }
                    bool zonePhoto = false;
                    while (reader.next() == JsonToken::Key) {
                        const bool type = reader.readString() == "type";
                        const JsonToken valeur = reader.next();
                        // Set again at each type key, so the last one decides:
                        // {"type":"photo_zone","type":"text"} is not counted.
                        if (type)
                            zonePhoto = valeur == JsonToken::String && reader.readString() == "photo_zone";
                        sauterValeur(reader, valeur);
                    }
                    if (zonePhoto)
                        ++resume.photoZones;
                }
            } else {
                sauterValeur(reader, premier);
            }
        }
        // The loop above ends at the top-level object's end; only the end of the text may follow
        // it.
        if (reader.next() != JsonToken::End)
            throw FluxNonReproductible("text after the value");
    } catch (const JsonStreamError& error) {
        throw FluxNonReproductible(error.what());
    }
    // Validated before any field is read, so a refused file never gives a summary. Fields come
    // from forme, so a duplicate key resolves there as it does in parseJson.
    forme.valider();
    const Json& valeur = forme.valeur();
    resume.formatVersion = jsonStringOr(valeur, "format_version", "");
    resume.metadata = valeur.at("metadata");
    const Json& canvas = valeur.at("canvas");
    // Width and height are copied only when the canvas held them.
    if (const Json* width = jsonFind(canvas, "width"))
        resume.canvasWidth = *width;
    if (const Json* height = jsonFind(canvas, "height"))
        resume.canvasHeight = *height;
    return resume;
}

} // namespace vellumo
