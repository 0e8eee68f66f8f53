#include "core/JsonWriter.h"
#include "document/ProjectFileReader.h"
#include "support/HugeImages.h"

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Ids "asset-id-1", "asset-id-2"… and a fixed time.
FileStamps fixedStamps()
{
    // The counter lives behind a shared pointer so every copy of the newId function shares one
    // count, while each call to fixedStamps starts a fresh count.
    auto counter = std::make_shared<int>(0);
    FileStamps stamps;
    // Pre-increment makes the first id "asset-id-1", then "asset-id-2", and so on.
    stamps.newId = [counter] { return "asset-id-" + std::to_string(++*counter); };
    // A fixed time makes created_at and updated_at defaults predictable in the expected texts.
    stamps.now = [] { return std::string("2024-05-01T09:30:00.000Z"); };
    return stamps;
}

std::string goldenText()
{
    // VELLUMO_TEST_DATA is a string literal joined to the file name at compile time.
    QFile f(QStringLiteral(VELLUMO_TEST_DATA "/golden-project.vlmo"));
    // EXPECT rather than ASSERT because the function returns a value; if opening fails, readAll
    // gives empty text and the comparison that follows fails instead.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
}

// Every case the file text has to get right in one document: two images of
// one source, a web source, a text data URL, a base64 SVG with parameters, a
// preview photo left inline, numbers, raw non-ASCII text, unknown fields,
// an empty folder list, and metadata with an unknown key and no event code.
Template goldenTemplate()
{
    Template t;
    t.id = "tpl-id";
    t.name = "Template name";
    t.contentType = ContentType::Layout;
    // The float width, the unknown "x-canvas" key and the false flag check number formatting and
    // that unknown canvas fields are written back.
    t.canvas = Canvas(Json::parse(R"({"width":1200.0,"height":1800,"backgroundColor":"#ffffff","x-canvas":"kept","twoCutEnabled":false})"));
    // img-a and img-b share one data URL and so share one asset; img-e, a base64 SVG with a
    // charset parameter, becomes the second asset; img-c and img-d are not base64 data URLs and
    // stay inline.
    for (const char* e : {
             R"({"id":"img-a","type":"image","x":10.0,"y":20,"width":300.5,"height":200,"zIndex":0,"src":"data:image/png;base64,iVBORw0KGgo=","originalWidth":600,"originalHeight":400,"fit":"fill","x-future":{"kept":true}})",
             R"({"id":"img-b","type":"image","x":0,"y":0,"width":100,"height":100,"zIndex":1,"src":"data:image/png;base64,iVBORw0KGgo=","opacity":0.5})",
             R"({"id":"img-c","type":"image","x":0,"y":0,"width":100,"height":100,"zIndex":2,"src":"https://example.com/photo.jpg"})",
             R"({"id":"img-d","type":"image","x":0,"y":0,"width":100,"height":100,"zIndex":3,"src":"data:image/svg+xml;utf8,<svg xmlns=\"http://www.w3.org/2000/svg\"/>"})",
             R"({"id":"img-e","type":"image","x":0,"y":0,"width":100,"height":100,"zIndex":4,"src":"data:image/svg+xml;charset=utf-8;base64,PHN2Zy8+"})",
             R"({"id":"txt","type":"text","x":0,"y":0,"width":100,"height":100,"zIndex":5,"content":"Café — 10 €\nligne 2","fontSize":48.0,"rotation":-0.0})",
             R"({"id":"zone","type":"photo_zone","x":0,"y":0,"width":100,"height":100,"zIndex":6,"previewImage":"data:image/jpeg;base64,/9j/4AAQ","borderRadius":1e-7})",
         })
        t.elements.emplace_back(Json::parse(e));
    // An empty list rather than none, so the writer's dropping of empty folder lists is covered;
    // read back, folders has no value.
    t.folders = std::vector<Folder>{};
    return t;
}

// The written content_type comes from the template, so "video" here is read back as Layout.
const Json goldenMetadata = Json::parse(R"({"id":"proj-1","name":"Mariage d'été","created_at":"2024-04-01T08:00:00.000Z",
    "unknownKey":"dropped","tags":["_dossier:abc"],"status":"published","lastPublishedEventId":"ev-1",
    "twoCutEnabled":false,"content_type":"video"})");

// Metadata with an id, so that the first new id goes to the first asset.
const Json withId = Json::parse(R"({"id":"p"})");

// The result passes validation; extra goes inside the elements array.
std::string minimalFile(const char* extra = "")
{
    // The text always ends in "]}", so size() - 1 is the position of the final brace, where tests
    // insert more top-level fields.
    return std::string(R"({"format_version":"1.0","metadata":{"id":"p","name":"n"},"canvas":{"width":10,"height":10},"elements":[)")
        + extra + "]}";
}

} // namespace

TEST(ProjectFile, WritesTheGoldenFileByteForByte)
{
    // goldenMetadata has an id, so the first new id from fixedStamps goes to the first asset.
    const ProjectFile file = templateToProjectFile(goldenTemplate(), goldenMetadata, fixedStamps());
    EXPECT_EQ(projectFileText(file), goldenText());
}

TEST(ProjectFile, AssetsShareTheTemplatesSources)
{
    const Template t = goldenTemplate();
    const ProjectFile file = templateToProjectFile(t, goldenMetadata, fixedStamps());
    // The asset holds the same source object as the element, compared by pointer, not a copy of
    // it.
    EXPECT_EQ(file.assets[0].source.get(), t.elements[0].src().get());
    EXPECT_EQ(file.assets[1].source.get(), t.elements[4].src().get());
    // The filename is "asset-" plus the id plus the text after the media type's slash, so
    // "image/svg+xml" gives ".svg+xml".
    EXPECT_EQ(file.assets[1].filename, "asset-asset-id-2.svg+xml");
}

TEST(ProjectFile, ReadWriteReadKeepsTheDocument)
{
    const std::string golden = goldenText();
    // Reading first, then converting, then writing again checks both directions against one golden
    // text.
    const ProjectFile read = lireFichierProjet(golden);
    const Template first = projectFileToTemplate(read);

    EXPECT_EQ(first.id, "proj-1");
    EXPECT_EQ(first.name, "Mariage d'été");
    EXPECT_EQ(first.contentType, ContentType::Layout);
    // The golden template's empty folder list was dropped on writing, so reading gives no list at
    // all.
    EXPECT_FALSE(first.folders.has_value());
    const Element& a = first.elements[0];
    EXPECT_EQ(*a.string("src"), "data:image/png;base64,iVBORw0KGgo=");
    // Both images of the asset share the asset's one source.
    EXPECT_EQ(a.src().get(), first.elements[1].src().get());
    // Both images and the read asset point at one source object.
    EXPECT_EQ(a.src().get(), read.assets[0].source.get());
    // The charset parameter is gone: the asset keeps only "image/svg+xml" and the base64 data, and
    // the URL is rebuilt from those two.
    EXPECT_EQ(*first.elements[4].string("src"), "data:image/svg+xml;base64,PHN2Zy8+");
    // The utf8 SVG never became an asset, so its text comes back as written.
    EXPECT_EQ(*first.elements[3].string("src"), R"(data:image/svg+xml;utf8,<svg xmlns="http://www.w3.org/2000/svg"/>)");
    // Key order, including the unknown "x-future" key, is kept as in the golden element.
    EXPECT_EQ(a.keys(), (std::vector<std::string>{"id", "type", "x", "y", "width", "height", "zIndex", "src",
                            "originalWidth", "originalHeight", "fit", "x-future"}));

    // Written again with the file's metadata, the text is the same.
    const ProjectFile again = templateToProjectFile(first, read.metadata, fixedStamps());
    // The ids in the read record are reused, so new stamps change nothing and the text matches
    // byte for byte.
    EXPECT_EQ(projectFileText(again), golden);
    const Template second = projectFileToTemplate(lireFichierProjet(projectFileText(again)));
    // The template read from the rewritten text equals the first one read.
    EXPECT_TRUE(first == second);

    // The read record itself writes back unchanged too.
    EXPECT_EQ(projectFileText(read), golden);
}

TEST(ProjectFile, FoldersAreDroppedWhenEmptyAndKeptWhenRead)
{
    Template t = goldenTemplate();
    // One folder, so the list is not empty and must be written.
    t.folders = std::vector<Folder>{Folder(Json::parse(R"({"id":"f","name":"Calques","zIndex":2,"collapsed":true})"))};
    const std::string text = projectFileText(templateToProjectFile(t, {}, fixedStamps()));
    // Top-level keys are indented by two spaces and each folder is written as an object one level
    // deeper.
    EXPECT_NE(text.find("\n  \"folders\": [\n    {\n      \"id\": \"f\""), std::string::npos);
    // The folders key is written before the assets key.
    EXPECT_LT(text.find("\"folders\""), text.find("\"assets\""));

    // The reader keeps an explicit empty list as present with no entries, while null and an absent
    // key both give no list.
    const struct { const char* folders; bool present; size_t count; } cases[] = {
        {R"(,"folders":[])", true, 0},
        {R"(,"folders":null)", false, 0},
        {"", false, 0},
        {R"(,"folders":[{"id":"f"}])", true, 1},
    };
    for (const auto& c : cases) {
        std::string text2 = minimalFile();
        // Inserted before the final brace, after the elements array.
        text2.insert(text2.size() - 1, c.folders);
        const Template read = projectFileToTemplate(lireFichierProjet(text2));
        EXPECT_EQ(read.folders.has_value(), c.present) << c.folders;
        // folderList() gives an empty list whether folders is absent or empty.
        EXPECT_EQ(read.folderList().size(), c.count) << c.folders;
    }
}

TEST(ProjectFile, MetadataDefaultsAndEventCode)
{
    // No id on the template, so a metadata id must come from newId.
    Template t;
    t.name = "Sans titre";
    t.contentType = ContentType::Screen;
    t.canvas = Canvas(Json::parse(R"({"width":1920,"height":1080})"));

    // With null metadata every field is defaulted: id "asset-id-1" from the first newId call, name
    // from the template, both times from now(), empty author and tags, null event_code,
    // content_type from the template. Unknown keys such as "mystery" are dropped, known extras
    // such as status follow tags, and an empty id or non-string name is replaced.
    const struct { const char* metadata; const char* expected; } cases[] = {
        {"null", R"({"id":"asset-id-1","name":"Sans titre","created_at":"2024-05-01T09:30:00.000Z","updated_at":"2024-05-01T09:30:00.000Z","author":"","event_code":null,"tags":[],"content_type":"screen"})"},
        {R"({"id":"m","name":"Nom","event_code":null,"author":"A","tags":["x"],"created_at":"c","updated_at":"u"})",
            R"({"id":"m","name":"Nom","created_at":"c","updated_at":"u","author":"A","event_code":null,"tags":["x"],"content_type":"screen"})"},
        {R"({"id":"m","name":"Nom","event_code":"EV42","created_at":"c","updated_at":"u","mystery":1,"lastPublishedMaskIds":{"video":"k"},"status":"draft"})",
            R"({"id":"m","name":"Nom","created_at":"c","updated_at":"u","author":"","event_code":"EV42","tags":[],"status":"draft","lastPublishedMaskIds":{"video":"k"},"content_type":"screen"})"},
        // An id or name that would make the file unreadable is replaced.
        {R"({"id":"","name":7,"created_at":"c","updated_at":"u"})",
            R"({"id":"asset-id-1","name":"Sans titre","created_at":"c","updated_at":"u","author":"","event_code":null,"tags":[],"content_type":"screen"})"},
    };
    for (const auto& c : cases) {
        const ProjectFile file = templateToProjectFile(t, Json::parse(c.metadata), fixedStamps());
        // Indent 0 writes compact JSON, so key order and every value are compared exactly.
        EXPECT_EQ(toJsonText(file.metadata, 0), c.expected) << c.metadata;
        // A document without images still has an asset list.
        EXPECT_NE(projectFileText(file).find("\"assets\": {\n    \"images\": []\n  }\n}"), std::string::npos);
    }
}

TEST(ProjectFile, EmbedsOnlyBase64DataUrls)
{
    // Only data URLs with a non-empty media type, a comma and a base64 marker become assets; the
    // marker's case does not matter, the media type's case is kept in the filename, and a type
    // without a slash gets ".bin".
    const struct { const char* src; bool embedded; const char* mediaType; const char* filename; } cases[] = {
        {"data:image/png;base64,AAAA", true, "image/png", "asset-asset-id-1.png"},
        {"data:image/PNG;BASE64,AAAA", true, "image/PNG", "asset-asset-id-1.PNG"},
        {"data:application;base64,AAAA", true, "application", "asset-asset-id-1.bin"},
        {"data:image/svg+xml;utf8,<svg/>", false, "", ""},
        {"data:image/svg+xml,%3Csvg%2F%3E", false, "", ""},
        {"data:;base64,AAAA", false, "", ""},          // empty media type
        {"data:image/png;base64AAAA", false, "", ""},  // no comma
        {"asset://missing", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        Template t;
        t.canvas = Canvas(Json::parse(R"({"width":10,"height":10})"));
        Json e = Json::parse(R"({"id":"i","type":"image","zIndex":0})");
        jsonSet(e, "src", c.src);
        t.elements.emplace_back(e);
        // Only images are embedded: the same source on a photo zone stays inline.
        Json zone = Json::parse(R"({"id":"z","type":"photo_zone","zIndex":1})");
        jsonSet(zone, "src", c.src);
        t.elements.emplace_back(zone);

        const ProjectFile file = templateToProjectFile(t, withId, fixedStamps());
        ASSERT_EQ(file.assets.size(), c.embedded ? 1u : 0u) << c.src;
        // Element 1 is the photo zone, whose source is never replaced.
        EXPECT_EQ(*file.elements[1].string("src"), c.src);
        if (!c.embedded) {
            EXPECT_EQ(*file.elements[0].string("src"), c.src);
            continue;
        }
        EXPECT_EQ(*file.elements[0].string("src"), "asset://asset-id-1");
        EXPECT_EQ(file.assets[0].mediaType, c.mediaType);
        EXPECT_EQ(file.assets[0].filename, c.filename);
        // data() gives the text after the comma, without the media type or marker.
        EXPECT_EQ(file.assets[0].data(), "AAAA");
    }

    // parseDataUrl splits at the first comma, so "AB,CD" stays whole, ignores parameters after the
    // media type, and accepts non-base64 text; it rejects an empty media type, a missing comma and
    // an upper-case scheme.
    const struct { const char* text; bool ok; const char* mediaType; const char* data; } urls[] = {
        {"data:image/png;base64,AB,CD", true, "image/png", "AB,CD"},
        {"data:image/svg+xml;charset=utf-8;base64,PHN2Zy8+", true, "image/svg+xml", "PHN2Zy8+"},
        {"data:text/plain,hello", true, "text/plain", "hello"},
        {"data:,hello", false, "", ""},
        {"data:image/png", false, "", ""},
        {"DATA:image/png;base64,AA", false, "", ""},
    };
    for (const auto& u : urls) {
        const auto parsed = parseDataUrl(u.text);
        ASSERT_EQ(parsed.has_value(), u.ok) << u.text;
        if (parsed) {
            EXPECT_EQ(parsed->mediaType, u.mediaType);
            EXPECT_EQ(parsed->data, u.data);
        }
    }
}

TEST(ProjectFile, DistinctSourcesGetAssetsInElementOrder)
{
    Template t;
    t.canvas = Canvas(Json::parse(R"({"width":10,"height":10})"));
    // Sources are matched as whole URLs: the repeated BBBB PNG reuses the first asset, while the
    // same AAAA data as a JPEG is a different source and gets its own asset.
    const char* sources[] = {"data:image/png;base64,BBBB", "data:image/png;base64,AAAA", "data:image/png;base64,BBBB",
        "data:image/jpeg;base64,AAAA"};
    for (const char* s : sources) {
        // No id or zIndex is needed for an image to be embedded.
        Json e = Json::parse(R"({"type":"image"})");
        jsonSet(e, "src", s);
        t.elements.emplace_back(e);
    }
    const ProjectFile file = templateToProjectFile(t, withId, fixedStamps());
    ASSERT_EQ(file.assets.size(), 3u);
    EXPECT_EQ(file.assets[0].data(), "BBBB");
    EXPECT_EQ(file.assets[1].data(), "AAAA");
    EXPECT_EQ(file.assets[2].mediaType, "image/jpeg");
    // Ids follow first appearance in element order: 1, 2, then 1 again, then 3.
    const char* refs[] = {"asset://asset-id-1", "asset://asset-id-2", "asset://asset-id-1", "asset://asset-id-3"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(*file.elements[i].string("src"), refs[i]);
}

TEST(ProjectFile, MissingAssetsLeaveReferencesInPlace)
{
    // None of these gives an asset with id "gone": no assets key, no images key, null images, or
    // only an unrelated asset.
    const struct { const char* assets; } cases[] = {
        {""},
        {R"(,"assets":{})"},
        {R"(,"assets":{"images":null})"},
        {R"(,"assets":{"images":[{"id":"other","data":"AAAA","media_type":"image/png"}]})"},
    };
    for (const auto& c : cases) {
        std::string text = minimalFile(R"({"id":"i","type":"image","src":"asset://gone","zIndex":0})");
        text.insert(text.size() - 1, c.assets);
        // An unresolved reference is neither an error nor removed.
        const Template t = projectFileToTemplate(lireFichierProjet(text));
        ASSERT_EQ(t.elements.size(), 1u);
        EXPECT_EQ(*t.elements[0].string("src"), "asset://gone") << c.assets;
        const std::string written = projectFileText(templateToProjectFile(t, {}, fixedStamps()));
        EXPECT_NE(written.find("\"src\": \"asset://gone\""), std::string::npos);
    }
}

TEST(ProjectFile, InvalidUtf8IsRepairedOnWriting)
{
    Template t;
    t.canvas = Canvas(Json::parse(R"({"width":10,"height":10})"));
    Json e = Json::parse(R"({"id":"t","type":"text"})");
    // The bytes "\xC3(" start a two-byte sequence that '(' cannot finish, and "\xFF" is never
    // valid UTF-8.
    jsonSet(e, "content", std::string("ab\xC3(\xFF") + "cd");
    t.elements.emplace_back(e);
    Json meta = Json::parse(R"({"id":"p"})");
    // A lone "\xE9" byte is not valid UTF-8 either.
    jsonSet(meta, "name", std::string("n\xE9"));
    const std::string text = projectFileText(templateToProjectFile(t, meta, fixedStamps()));
    // Each bad sequence becomes one U+FFFD (bytes EF BF BD) and the valid bytes around it stay:
    // "ab", U+FFFD, "(", U+FFFD, "cd".
    EXPECT_NE(text.find("\"content\": \"ab\xEF\xBF\xBD(\xEF\xBF\xBD" "cd\""), std::string::npos);
    EXPECT_NE(text.find("\"name\": \"n\xEF\xBF\xBD\""), std::string::npos);
    // The repaired name reads back as written, replacement character included.
    EXPECT_EQ(projectFileToTemplate(lireFichierProjet(text)).name, "n\xEF\xBF\xBD");
}

TEST(ProjectFileReader, ValidatorMessagesInOrder)
{
    // Every validator message starts with this prefix.
    const std::string prefix = "[Vellumo:ProjectService] Fichier .vlmdoc invalide : ";
    // Checks run in this order, so "metadata":3 fails first on format_version. An empty name is
    // allowed but an empty id is not, and null folders is accepted. The validator does not judge
    // the version's value or the element entries, as the last case shows.
    const struct { const char* value; const char* message; } cases[] = {
        {"[]", "le contenu n'est pas un objet JSON valide"},
        {"null", "le contenu n'est pas un objet JSON valide"},
        {R"({"metadata":3})", "champ \"format_version\" absent ou invalide — le fichier n'est peut-être pas un projet Vellumo"},
        {R"({"format_version":""})", "champ \"format_version\" absent ou invalide — le fichier n'est peut-être pas un projet Vellumo"},
        {R"({"format_version":1})", "champ \"format_version\" absent ou invalide — le fichier n'est peut-être pas un projet Vellumo"},
        {R"({"format_version":"1.0","metadata":[]})", "champ \"metadata\" absent"},
        {R"({"format_version":"1.0","metadata":{"id":""}})", "champ \"metadata.id\" absent ou invalide"},
        {R"({"format_version":"1.0","metadata":{"id":"p","name":3}})", "champ \"metadata.name\" absent ou invalide"},
        {R"({"format_version":"1.0","metadata":{"id":"p","name":""},"canvas":null})", "champ \"canvas\" absent"},
        {R"({"format_version":"1.0","metadata":{"id":"p","name":""},"canvas":{"width":"10","height":10}})", "champ \"canvas.width\" ou \"canvas.height\" absent ou invalide"},
        {R"({"format_version":"1.0","metadata":{"id":"p","name":""},"canvas":{"width":10}})", "champ \"canvas.width\" ou \"canvas.height\" absent ou invalide"},
        {R"({"format_version":"1.0","metadata":{"id":"p","name":""},"canvas":{"width":10,"height":10},"elements":{}})", "champ \"elements\" absent ou invalide (doit être un tableau)"},
        {R"({"format_version":"1.0","metadata":{"id":"p","name":""},"canvas":{"width":10,"height":10},"elements":[],"folders":{}})", "champ \"folders\" invalide (doit être un tableau)"},
        {R"({"format_version":"1.0","metadata":{"id":"p","name":""},"canvas":{"width":10,"height":10},"elements":[],"folders":null})", nullptr},
        {R"({"format_version":"9","metadata":{"id":"p","name":""},"canvas":{"width":10,"height":10},"elements":[7]})", nullptr},
    };
    for (const auto& c : cases) {
        const Json value = Json::parse(c.value);
        // A null message marks a value the validator must accept.
        if (!c.message) {
            EXPECT_NO_THROW(validerFichierProjet(value)) << c.value;
            continue;
        }
        try {
            validerFichierProjet(value);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "accepted " << c.value;
        } catch (const FichierProjetInvalideErreur& e) {
            EXPECT_EQ(e.what(), prefix + c.message) << c.value;
        }
    }
}

TEST(ProjectFileReader, VersionsNewerThanTheReference)
{
    // Against the default reference "1.0", versions compare by numeric component. Trailing zeros
    // and leading zeros make no difference, so "1.0.0" and "01.00" are not newer, and very long
    // digit runs are still ordered. "1.1beta" counts as newer while "1.0x", "abc" and "" do not.
    const struct { const char* version; bool newer; } cases[] = {
        {"1.0.1", true}, {"1.1", true}, {"2", true}, {"1.99999999999999999999", true},
        {"1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.1", true},
        {"123456789012345678901234567890", true},
        {"1", false}, {"1.0", false}, {"1.0.0", false}, {"0.9", false}, {"abc", false}, {"", false},
        {"01.00", false}, {"1.0x", false}, {"1.1beta", true}, {"0.99999999999999999999999", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(estVersionPlusRecente(c.version), c.newer) << c.version;
    // The two-argument form compares against the given reference, numerically, so 10 > 9.
    EXPECT_TRUE(estVersionPlusRecente("1.10", "1.9"));
    EXPECT_FALSE(estVersionPlusRecente("1.9", "1.10"));
}

TEST(ProjectFileReader, RefusesNewerFormatsAndReadsOlderOnes)
{
    std::string text = minimalFile();
    // The first "1.0" in the minimal text is the format_version value.
    text.replace(text.find("1.0"), 3, "1.0.1");
    try {
        lireFichierProjet(text);
        ADD_FAILURE() << "a newer format was read";
    } catch (const FormatTropRecentErreur& e) {
        EXPECT_EQ(e.version(), "1.0.1");
        EXPECT_STREQ(e.what(), "[Vellumo:ProjectService] Format 1.0.1 plus récent que 1.0 : fichier refusé (règle D-7)");
        // isFormatTropRecent recognises the error both as an exception object and through an
        // exception_ptr, and returns false for the invalid-file error.
        EXPECT_TRUE(isFormatTropRecent(e));
        EXPECT_TRUE(isFormatTropRecent(std::make_exception_ptr(e)));
    }
    EXPECT_FALSE(isFormatTropRecent(FichierProjetInvalideErreur("x")));

    // An older format is read, and an unknown element type with an unknown field is kept as it
    // was.
    std::string older = minimalFile(R"({"id":"e","type":"wand","zIndex":0,"spell":"kept"})");
    older.replace(older.find("1.0"), 3, "0.5");
    // The three bytes before the text are a UTF-8 byte-order mark, skipped before parsing.
    const ProjectFile file = lireFichierProjet("\xEF\xBB\xBF" + older);  // a byte-order mark is skipped
    EXPECT_EQ(file.formatVersion, "0.5");
    ASSERT_EQ(file.elements.size(), 1u);
    EXPECT_EQ(toJsonText(file.elements[0].toJson(), 0), R"({"id":"e","type":"wand","zIndex":0,"spell":"kept"})");
    // Nothing is filled in: no defaults appear in the read metadata.
    EXPECT_EQ(toJsonText(file.metadata, 0), R"({"id":"p","name":"n"})");
}

TEST(ProjectFileReader, TextThatIsNotJsonFailsWithItsPosition)
{
    // Positions are byte offsets of the failing character: in the third text the '}' after
    // "metadata": is at offset 40, and in the last, text after a complete 7-byte object fails at
    // 7.
    const struct { const char* text; size_t position; } cases[] = {
        {"", 0},
        {"PK\x03\x04 zip", 0},
        {"{\"format_version\": \"1.0\",\n  \"metadata\": }", 40},
        {"{\"a\":1}{", 7},
    };
    for (const auto& c : cases) {
        try {
            lireFichierProjet(c.text);
            ADD_FAILURE() << "read " << c.text;
        } catch (const JsonParseError& e) {
            EXPECT_EQ(e.position(), c.position) << c.text;
        }
    }
}

TEST(ProjectFile, LargeImagesReadAndWriteInPieces)
{
    // Images above the parser's long-string size take the in-place path.
    Template t;
    t.canvas = Canvas(Json::parse(R"({"width":10,"height":10})"));
    for (int i = 0; i < 3; ++i) {
        // Sizes differ by one byte and letters differ, so the three sources are distinct and give
        // three assets.
        std::string payload(400 * 1024 + static_cast<size_t>(i), static_cast<char>('A' + i));
        Json e = Json::parse(R"({"type":"image"})");
        jsonSet(e, "id", "img" + std::to_string(i));
        jsonSet(e, "src", "data:image/png;base64," + payload);
        t.elements.emplace_back(e);
    }
    const ProjectFile file = templateToProjectFile(t, withId, fixedStamps());
    const std::string text = projectFileText(file);

    std::string streamed;
    int pieces = 0;
    // The sink receives consecutive pieces whose concatenation must equal projectFileText's
    // result.
    writeProjectFile(file, [&](std::string_view piece) {
        streamed += piece;
        ++pieces;
    });
    EXPECT_EQ(streamed, text);
    // The large data makes the writer call the sink at least twice.
    EXPECT_GE(pieces, 2);

    const ProjectFile read = lireFichierProjet(text);
    ASSERT_EQ(read.assets.size(), 3u);
    // The third image has 400 KiB plus 2 bytes of 'C'.
    EXPECT_EQ(read.assets[2].data(), std::string(400 * 1024 + 2, 'C'));
    EXPECT_TRUE(projectFileToTemplate(read).elements == t.elements);
    EXPECT_EQ(projectFileText(read), text);
}

// Foreign or hand-edited files may hold entries that are not objects in their
// element list. The editor never sees them, and saving after an edit of
// another element writes them back as they were read.
TEST(ProjectFile, EntriesThatAreNotObjectsSurviveEditingAndSaving)
{
    QFile f(QStringLiteral(VELLUMO_TEST_DATA "/foreign-elements.vlmo"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string text = f.readAll().toStdString();
    const Template read = projectFileToTemplate(lireFichierProjet(text));
    // Only the two object entries of the fixture's element list become elements.
    ASSERT_EQ(read.elements.size(), 2u);
    EXPECT_EQ(read.elements[0].id(), "title");
    EXPECT_EQ(read.elements[1].id(), "logo");
    EXPECT_EQ(*read.elements[1].string("src"), "data:image/png;base64,iVBORw0KGgo=");

    const std::string title = R"({"id":"title","type":"text","x":100,"y":50,"width":1000,"height":120,"zIndex":0,"content":"Mariage"})";
    const std::string edited = R"({"id":"title","type":"text","x":100,"y":50,"width":1000,"height":120,"zIndex":0,"content":"Noces"})";
    const std::string logo = R"({"id":"logo","type":"image","x":500,"y":1600,"width":200,"height":100,"zIndex":1,"src":"asset://asset-id-1"})";
    const std::string added = R"({"id":"new","type":"text"})";
    // Each expected list keeps non-object entries where they were, with template elements filling
    // the object slots in order. The logo, read as a data URL, is written as an asset reference,
    // and an added element goes after every entry.
    const struct { const char* what; std::function<void(Template&)> edit; std::string elements; } cases[] = {
        {"nothing changed", [](Template&) {}, R"([null,)" + title + R"(,42,[1,"deux",{"trois":3}],)" + logo + R"(,"un texte",false])"},
        {"the title edited",
         [](Template& t) { t.elements[0] = t.elements[0].with(Patch().set("content", "Noces")); },
         R"([null,)" + edited + R"(,42,[1,"deux",{"trois":3}],)" + logo + R"(,"un texte",false])"},
        // Places past the shortened list go last, in their order.
        {"the title deleted", [](Template& t) { t.elements.erase(t.elements.begin()); },
         "[null," + logo + R"(,42,[1,"deux",{"trois":3}],"un texte",false])"},
        {"an element added on top", [](Template& t) { t.elements.push_back(Element(Json::parse(R"({"id":"new","type":"text"})"))); },
         R"([null,)" + title + R"(,42,[1,"deux",{"trois":3}],)" + logo + R"(,"un texte",false,)" + added + "]"},
    };
    for (const auto& c : cases) {
        Template t = read;
        c.edit(t);
        // withId leaves asset-id-1 for the logo's asset, matching the expected reference.
        const std::string written = projectFileText(templateToProjectFile(t, withId, fixedStamps()));
        // The written elements array is compared as compact JSON.
        EXPECT_EQ(toJsonText(*jsonFind(parseJson(written), "elements"), 0), c.elements) << c.what;
    }
}

// A project holding a large picture, as any JSON writer writes it: the
// picture's data is decoded into its bytes as the file is read, so that no
// text of it is held beside them, and written back byte for byte, from the
// file read as from the document made of it. Only the assets' data is taken
// so: a long base64 string elsewhere stays as it was read, and an asset whose
// data an encoder would not have written is kept as text.
TEST(ProjectFile, LargePictureIsReadAsItsBytesAndWrittenBackByteForByte)
{
    // 3 MiB plus one byte, so the base64 text exceeds 4 MiB and ends in padding.
    const QByteArray picture = test::scrambledBytes(3 * 1024 * 1024 + 1, 13);
    const std::string data = picture.toBase64().toStdString();
    const std::string padded = QByteArray(100 * 1024, 'y').toBase64().toStdString();
    const std::string unpadded = padded.substr(0, padded.size() - 2);   // "==" left out: read leniently, kept as text
    // 300 KiB of base64 placed where asset data does not belong, even under an "x-assets" key
    // shaped like the assets list, to show that only top-level asset data is decoded.
    const std::string other = QByteArray(300 * 1024, 'x').toBase64().toStdString();
    const auto image = [](const char* id, const std::string& src) {
        return Json{{"id", id}, {"type", "image"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}, {"src", src}};
    };
    const Json fixture = {
        {"format_version", "1.0"},
        {"metadata", {{"id", "p"}, {"name", "n"}, {"created_at", "2024-05-01T09:30:00.000Z"},
                         {"updated_at", "2024-05-01T09:30:00.000Z"}, {"author", ""}, {"event_code", nullptr},
                         {"tags", Json::array()}, {"content_type", "layout"}}},
        {"canvas", {{"width", 10}, {"height", 10}}},
        {"elements",
            {image("a", "asset://asset-id-1"), image("b", "asset://asset-id-1"), image("c", "asset://asset-id-2"),
                {{"id", "zone"}, {"type", "photo_zone"}, {"previewImage", "data:image/jpeg;base64," + other}},
                {{"id", "t"}, {"type", "text"}, {"x-blob", other}, {"x-assets", {{"images", {{{"data", other}}}}}}}}},
        {"assets",
            {{"images",
                {{{"id", "asset-id-1"}, {"filename", "asset-asset-id-1.jpeg"}, {"data", data}, {"media_type", "image/jpeg"}},
                    {{"id", "asset-id-2"}, {"filename", "asset-asset-id-2.png"}, {"data", unpadded},
                        {"media_type", "image/png"}}}}}},
    };
    // Indent 2 matches the writer's output, so the text can be compared byte for byte.
    const std::string text = toJsonText(fixture, 2);

    const ProjectFile read = lireFichierProjet(text);
    ASSERT_EQ(read.assets.size(), 2u);
    const ImageSourcePtr photo = read.assets[0].source;
    // The padded asset data was decoded into bytes as it was read.
    ASSERT_TRUE(photo->holdsBytes());
    EXPECT_EQ(photo->bytes(), picture);
    // The source holds no more than the decoded bytes plus a small overhead, so no base64 text is
    // kept beside them.
    EXPECT_LT(photo->heldBytes(), size_t(picture.size()) + 64);
    // The unpadded data is kept as the exact text read.
    EXPECT_FALSE(read.assets[1].source->holdsBytes());
    EXPECT_EQ(read.assets[1].data(), unpadded);
    EXPECT_EQ(read.elements[4].get("x-blob")->get<std::string>(), other);

    std::string streamed;
    size_t largest = 0;
    writeProjectFile(read, [&](std::string_view piece) {
        streamed += piece;
        largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(streamed, text);
    // With over 4 MiB of base64 to write, every piece stays below 2 MiB, so the data is never
    // produced as one string.
    EXPECT_LT(largest, size_t(2 * 1024 * 1024));
    EXPECT_EQ(projectFileText(read), text);

    // The document shares the asset's source; saved again, the same text.
    const Template document = projectFileToTemplate(read);
    // Both images referring to asset-id-1 share the asset's source object.
    EXPECT_EQ(document.elements[0].src().get(), photo.get());
    EXPECT_EQ(document.elements[1].src().get(), photo.get());
    // After conversion, the zone's preview image is also held as bytes, and saving still writes
    // the same text.
    EXPECT_TRUE(document.elements[3].previewImage()->holdsBytes());
    const ProjectFile saved = templateToProjectFile(document, read.metadata, fixedStamps());
    // Saving reuses the same source object rather than rebuilding it from text.
    EXPECT_EQ(saved.assets[0].source.get(), photo.get());
    EXPECT_EQ(projectFileText(saved), text);
}

// Reading a project holding a large picture holds the picture's bytes, and
// neither the text of its data beside them nor a second copy on the way.
TEST(ProjectFile, ReadingALargePictureHoldsItsBytesOnce)
{
    // 48 MiB, large enough for memory growth to stand out from noise.
    constexpr int PICTURE_MB = 48;
    // Shifting by 20 turns mebibytes into bytes.
    QByteArray picture = test::scrambledBytes(qsizetype(PICTURE_MB) << 20, 9);
    std::string text = minimalFile(R"({"id":"a","type":"image","src":"asset://a1"})");
    text.insert(text.size() - 1, R"(,"assets":{"images":[{"id":"a1","data":")" + picture.toBase64().toStdString()
                                     + R"(","media_type":"image/jpeg"}]})");
    // Releasing the picture leaves only the file text, so the growth measured comes from reading
    // alone.
    picture = QByteArray();

    // The peak is measured from here, after the text was built.
    test::PeakMemory peak;
    const ProjectFile read = lireFichierProjet(text);
    const qint64 growth = peak.growthMb();

    ASSERT_EQ(read.assets.size(), 1u);
    EXPECT_TRUE(read.assets[0].source->holdsBytes());
    EXPECT_EQ(read.assets[0].source->bytes().size(), qsizetype(PICTURE_MB) << 20);
    // Where peak memory cannot be measured, only the result's correctness is checked.
    if (peak.available()) {
        // The data's text alone would weigh a third more than the bytes.
        EXPECT_LT(growth, PICTURE_MB + PICTURE_MB / 8);
    }
}
