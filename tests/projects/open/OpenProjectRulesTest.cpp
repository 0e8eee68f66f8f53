// The pure rules of the open project: metadata of the next write, blank and
// template documents, the created format, the autosave period, the title.

#include "core/JsonWriter.h"
#include "document/JsonParser.h"
#include "projects/open/AutoSavePeriod.h"
#include "projects/open/ProjectMetadata.h"
#include "projects/open/WindowTitle.h"

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Each call starts a fresh counter at zero, so the first id drawn from a new set of stamps is
// always "id-1", then "id-2" and so on. The counter sits in a shared_ptr so that every copy of the
// lambda advances the same count. The clock function always answers the same instant, which makes
// written timestamps comparable as text.
FileStamps fixedStamps()
{
    auto next = std::make_shared<int>(0);
    return FileStamps{[next] { return "id-" + std::to_string(++*next); }, [] { return std::string("2025-03-01T12:00:00.000Z"); }};
}

// Only id, name and content type are set; the canvas and elements keep their defaults.
Template documentNamed(const std::string& id, const std::string& name, ContentType type)
{
    Template t;
    t.id = id;
    t.name = name;
    t.contentType = type;
    return t;
}

} // namespace

TEST(BuildMetadata, WithoutAProjectComesFromTheDocument)
{
    // With no current project, id and name come from the document, both timestamps from the
    // stamps, author is empty, event_code null, tags empty, and content_type is the type's text
    // ("screen"). The comparison is on the written text, so key order is checked too.
    const Json meta = buildMetadata(documentNamed("doc-1", "Mariage", ContentType::Screen), std::nullopt, fixedStamps());
    EXPECT_EQ(toJsonText(meta, 0),
        R"({"id":"doc-1","name":"Mariage","created_at":"2025-03-01T12:00:00.000Z","updated_at":"2025-03-01T12:00:00.000Z",)"
        R"("author":"","event_code":null,"tags":[],"content_type":"screen"})");
}

TEST(BuildMetadata, WithAProjectCarriesEveryFieldAndRenewsUpdatedAt)
{
    ProjectFile current;
    current.metadata = parseJson(R"({"id":"p-1","name":"Gala","created_at":"2020-01-01T00:00:00.000Z",)"
                                 R"("updated_at":"2020-01-02T00:00:00.000Z","status":"published","tags":["a"],)"
                                 R"("evenementsEnvoyes":[{"id":"e1"}],"event_code":"X1"})");
    // The document's own id and name ("doc-1", "Autre") are ignored here. The result is the
    // project's metadata with every field kept, including unknown ones like "evenementsEnvoyes"
    // and the 2020 created_at, and only updated_at replaced.
    const Json meta = buildMetadata(documentNamed("doc-1", "Autre", ContentType::Layout), current, fixedStamps());
    Json expected = current.metadata;
    jsonSet(expected, "updated_at", "2025-03-01T12:00:00.000Z");
    EXPECT_EQ(meta, expected);
}

TEST(NouveauDocument, IsAWhiteEmptyCanvasOfTheGivenSize)
{
    struct Case
    {
        BlankDocumentOptions options;
        std::string canvas;
    };
    // Default options give a 1200x1800 canvas without a twoCutEnabled key. With the third option
    // true, twoCutEnabled:true is written right after backgroundColor, and the text comparison
    // holds that order.
    const Case cases[] = {
        {{}, R"({"width":1200,"height":1800,"backgroundColor":"#ffffff","showMargins":false,"marginSize":10,)"
             R"("showGrid":false,"gridSpacing":50,"snapToGrid":true})"},
        {{1800, 1200, true, ContentType::Screen},
            R"({"width":1800,"height":1200,"backgroundColor":"#ffffff","twoCutEnabled":true,"showMargins":false,)"
            R"("marginSize":10,"showGrid":false,"gridSpacing":50,"snapToGrid":true})"},
    };
    for (const Case& c : cases) {
        // Fresh stamps on each pass, so both cases expect the id "id-1".
        const Template t = nouveauDocument(c.options, "Nouveau projet", fixedStamps());
        EXPECT_EQ(t.id, "id-1");
        EXPECT_EQ(t.name, "Nouveau projet");
        EXPECT_EQ(t.contentType, c.options.contentType);
        EXPECT_TRUE(t.elements.empty());
        EXPECT_EQ(toJsonText(t.canvas.fields(), 0), c.canvas);
    }
}

TEST(CopieDepuisModele, IsANewDraftKeepingTagsAndBody)
{
    ProjectFile source;
    source.metadata = parseJson(R"({"id":"tpl","name":"Modèle","status":"template","event_code":"E",)"
                                R"("tags":["noël"],"created_at":"2019","updated_at":"2019"})");
    // The given id and name win. The copy becomes a draft, drops the template's event_code and
    // keeps its tags. Both timestamps are renewed, even when the source has its own.
    const ProjectFile given = copieDepuisModele(source, {"mine", "Soirée"}, "Nouveau projet", fixedStamps());
    EXPECT_EQ(toJsonText(given.metadata, 0),
        R"({"id":"mine","name":"Soirée","status":"draft","event_code":null,"tags":["noël"],)"
        R"("created_at":"2025-03-01T12:00:00.000Z","updated_at":"2025-03-01T12:00:00.000Z"})");
    // With empty options, the id is drawn from the stamps and the name falls back to the default
    // passed in.
    const ProjectFile defaults = copieDepuisModele(source, {}, "Nouveau projet", fixedStamps());
    EXPECT_EQ(jsonStringOr(defaults.metadata, "id", ""), "id-1");
    EXPECT_EQ(jsonStringOr(defaults.metadata, "name", ""), "Nouveau projet");
}

TEST(FormatDuCanevas, NamesTheMatchingPrintFormatElseTheSize)
{
    struct Case
    {
        double width, height;
        QString expected;
    };
    // Sizes outside the format table answer "WxH", with numbers as the JSON writer prints them:
    // 1234.5 keeps its fraction, 10 has none.
    const Case cases[] = {
        {1234.5, 777, "1234.5x777"},
        {10, 10, "10x10"},
    };
    for (const Case& c : cases) {
        Canvas canvas(parseJson(R"({"width":)" + toJsonText(Json(c.width), 0) + R"(,"height":)"
            + toJsonText(Json(c.height), 0) + "}"));
        EXPECT_EQ(formatDuCanevas(canvas), c.expected);
    }
    // A size of the format table, either way round, answers the format's id.
    EXPECT_EQ(formatDuCanevas(Canvas(parseJson(R"({"width":1200,"height":1800})"))), "6x4");
    // The match is not exact: 1810x1190 differs by 10 on each side from 1800x1200 turned round,
    // yet still answers "6x4".
    EXPECT_EQ(formatDuCanevas(Canvas(parseJson(R"({"width":1810,"height":1190})"))), "6x4");
}

TEST(AutoSavePeriod, ReadsLeadingDigitsWithFallbackAndCap)
{
    struct Case
    {
        std::optional<QString> value;
        int ms;
    };
    // The default is 300000 ms. Leading blanks and a plus sign are accepted, and reading stops at
    // the first non-digit ("60s" gives 60, "1.5" gives 1). Zero, negatives, empty and non-numeric
    // text fall back to the default. Values are capped at 86400 s, including digit strings too
    // long for any integer.
    const Case cases[] = {
        {std::nullopt, 300000},
        {"60", 60000},
        {"900", 900000},
        {" 60", 60000},
        {"+60", 60000},
        {"60s", 60000},
        {"1.5", 1000},
        {"0", 300000},
        {"-60", 300000},
        {"", 300000},
        {"abc", 300000},
        {"86400", 86400000},
        {"86401", 86400000},
        {"99999999999999999999999", 86400000},
        {"007", 7000},
    };
    // The value is streamed into the failure message so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(periodeAutoSaveMs(c.value), c.ms) << (c.value ? c.value->toStdString() : "(absent)");
}

TEST(AutoSavePeriod, RunsOnlyForTrue)
{
    // Only the exact lowercase "true" turns autosave on; absent, "TRUE", "1" and "" all leave it
    // off.
    EXPECT_TRUE(autoSaveActif(QStringLiteral("true")));
    for (const std::optional<QString>& v : {std::optional<QString>(), std::optional<QString>("false"),
             std::optional<QString>("TRUE"), std::optional<QString>("1"), std::optional<QString>("")})
        EXPECT_FALSE(autoSaveActif(v));
}

TEST(WindowTitle, MarksUnsavedChangesBeforeTheName)
{
    struct Case
    {
        bool dirty;
        QString name;
        QString title;
    };
    // The dirty mark "● " goes before the name, and the " — Vellumo v0.24.14" suffix follows it.
    // An empty name leaves the title starting with the space before the dash.
    const Case cases[] = {
        {false, "Mariage Julie", "Mariage Julie — Vellumo v0.24.14"},
        {true, "Mariage Julie", "● Mariage Julie — Vellumo v0.24.14"},
        {true, "Nouveau projet", "● Nouveau projet — Vellumo v0.24.14"},
        {false, "", " — Vellumo v0.24.14"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titreFenetre(c.dirty, c.name), c.title);
}
