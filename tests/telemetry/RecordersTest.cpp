/*
 * Checks the event recorders and payload builders one by one, without a window or database. A Spy
 * installs itself as the global recorder for its lifetime and keeps each type and payload handed
 * to it. layout() builds a Template from raw element JSON, and text() renders JSON on one line, so
 * payloads are compared as exact strings with key order included. The composition cases pin how
 * elements, fonts, features and catalogue ids are counted, and the memory cases pin how byte
 * counts become megabyte figures.
 */
#include "core/JsonWriter.h"
#include "document/Template.h"
#include "telemetry/AppEnvironmentFacts.h"
#include "telemetry/ProjectComposition.h"
#include "telemetry/Telemetry.h"
#include "telemetry/TelemetryEvent.h"

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Keeps what the recorders hand over while installed.
struct Spy : TelemetryRecorder
{
    Spy() { installTelemetryRecorder(this); }
    // Clears the global recorder on destruction, so later recorder calls find none instead of a
    // destroyed Spy.
    ~Spy() override { installTelemetryRecorder(nullptr); }
    void record(const QString& type, Json payload) override { events.push_back({type, std::move(payload)}); }
    std::vector<std::pair<QString, Json>> events;
};

Template layout(std::vector<Json> elements, Json canvas = Json::object())
{
    Template t;
    t.name = "Mariage de Julie";
    t.canvas = Canvas(std::move(canvas));
    for (Json& e : elements)
        t.elements.emplace_back(std::move(e));
    return t;
}

std::string text(const Json& j)
{
    // Indent 0 gives one-line output, the form the expected strings are written in.
    return toJsonText(j, 0);
}

} // namespace

TEST(TelemetryRecorders, ErrorHandledCarriesAnExportTypeOnlyWhenGiven)
{
    Spy spy;
    trackErrorHandled("save", "E_WRITE");
    // The third argument is the optional export type; without it the payload has no export_type
    // key at all.
    trackErrorHandled("export", "E_RENDER", {QStringLiteral("png")});
    ASSERT_EQ(spy.events.size(), 2u);
    EXPECT_EQ(spy.events[0].first, "error.handled");
    EXPECT_EQ(text(spy.events[0].second), R"({"op":"save","code":"E_WRITE"})");
    EXPECT_EQ(text(spy.events[1].second), R"({"op":"export","code":"E_RENDER","export_type":"png"})");
}

TEST(TelemetryRecorders, NothingIsRecordedWithoutARecorder)
{
    // Must not crash nor count anything when nobody listens.
    trackProjectComposition(layout({}));
    // Called before the Spy exists, so neither call may reach it; the count of 1 checks that only
    // the later call was kept.
    trackNav("home");
    Spy spy;
    trackNav("editor");
    EXPECT_EQ(spy.events.size(), 1u);
}

TEST(TelemetryRecorders, EventLineIsCompactAndOrdered)
{
    TelemetryEvent e;
    e.timestampMs = 1714555800123; // 2024-05-01T09:30:00.123Z
    e.identity = std::make_shared<TelemetryIdentity>(TelemetryIdentity{"0.24.14", "inst", "sess"});
    e.type = "export.done";
    e.payload = Json{{"type", "png"}, {"content_type", "layout"}};
    // Keys come out in a fixed order with no spaces: schema, timestamp, session_id,
    // installation_id, version, type, payload. The millisecond timestamp is written as UTC text
    // with three decimals.
    EXPECT_EQ(e.toJsonLine(),
        R"({"schema":1,"timestamp":"2024-05-01T09:30:00.123Z","session_id":"sess","installation_id":"inst",)"
        R"("version":"0.24.14","type":"export.done","payload":{"type":"png","content_type":"layout"}})");
}

TEST(ProjectComposition, CountsFontsFeaturesAndPieces)
{
    const Json zero = Json::parse(R"({"photo_zone":0,"image":0,"text":0,"shape":0,"emoji":0})");
    struct Case
    {
        const char* name;
        std::vector<Json> elements;
        Json canvas;
        const char* expected;
    };
    // The five known element kinds always appear, even at zero, and unknown kinds follow in
    // first-seen order; an element with no type is not counted. A listed family such as Palatino
    // Linotype is reported short, and a missing family counts as neither kind. Distinct unlisted
    // families are counted once each, so two uses of one name plus another give 2. Features come
    // out in a fixed order whatever the element order, and catalogue ids are kept once each. A
    // solid line, an empty preview and a rectangle's line style add no feature.
    const Case cases[] = {
        {"empty", {}, Json::object(),
            R"({"elements":{"photo_zone":0,"image":0,"text":0,"shape":0,"emoji":0},"fonts":{"embedded":[],"imported_count":0},"features":[],"catalogue_elements":[]})"},
        {"unknown type counted after the five",
            {Json::parse(R"({"type":"video"})"), Json::parse(R"({"type":"emoji"})"), Json::parse(R"({"type":"video"})"),
                Json::parse(R"({"x":1})")},
            Json::object(),
            R"({"elements":{"photo_zone":0,"image":0,"text":0,"shape":0,"emoji":1,"video":2},"fonts":{"embedded":[],"imported_count":0},"features":[],"catalogue_elements":[]})"},
        {"built-in names, default family, imported counted once",
            {Json::parse(R"({"type":"text","fontFamily":"Palatino Linotype","text":"Bienvenue"})"),
                Json::parse(R"({"type":"text"})"), Json::parse(R"({"type":"text","fontFamily":"Ma Police"})"),
                Json::parse(R"({"type":"text","fontFamily":"Ma Police"})"), Json::parse(R"({"type":"text","fontFamily":"Autre"})"),
                Json::parse(R"({"type":"text","fontFamily":"Arial"})")},
            Json::object(),
            R"({"elements":{"photo_zone":0,"image":0,"text":6,"shape":0,"emoji":0},"fonts":{"embedded":["Palatino","Arial"],"imported_count":2},"features":[],"catalogue_elements":[]})"},
        {"every feature, in order",
            {Json::parse(R"({"type":"photo_zone","previewImage":"data:image/png;base64,AAAA","hidden":true})"),
                Json::parse(R"({"type":"image","crop":{"x":0,"y":0,"width":1,"height":1},"catalogElementId":"cat-1","locked":true})"),
                Json::parse(R"({"type":"image","catalogElementId":"cat-2"})"),
                Json::parse(R"({"type":"image","catalogElementId":"cat-1"})"),
                Json::parse(R"({"type":"shape","shapeType":"line","lineStyle":"dashed"})")},
            Json::parse(R"({"backgroundGradient":{"type":"linear","from":"#000","to":"#fff"},"twoCutEnabled":true})"),
            R"({"elements":{"photo_zone":1,"image":3,"text":0,"shape":1,"emoji":0},"fonts":{"embedded":[],"imported_count":0},"features":["gradient","lock","hidden","crop","preview","stroke_style","two_cut"],"catalogue_elements":["cat-1","cat-2"]})"},
        {"solid lines and styles are no feature; a border style is",
            {Json::parse(R"({"type":"shape","shapeType":"line","lineStyle":"solid"})"),
                Json::parse(R"({"type":"shape","shapeType":"rectangle","lineStyle":"dotted","borderStyle":"solid"})"),
                Json::parse(R"({"type":"photo_zone","previewImage":""})")},
            Json::object(),
            R"({"elements":{"photo_zone":1,"image":0,"text":0,"shape":2,"emoji":0},"fonts":{"embedded":[],"imported_count":0},"features":[],"catalogue_elements":[]})"},
        {"a shape's gradient and an image's border style",
            {Json::parse(R"({"type":"shape","backgroundGradient":{"type":"linear"}})"),
                Json::parse(R"({"type":"image","borderStyle":"dotted"})")},
            Json::object(),
            R"({"elements":{"photo_zone":0,"image":1,"text":0,"shape":1,"emoji":0},"fonts":{"embedded":[],"imported_count":0},"features":["gradient","stroke_style"],"catalogue_elements":[]})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(projectComposition(layout(c.elements, c.canvas))), c.expected) << c.name;

    Spy spy;
    trackProjectComposition(layout({}));
    ASSERT_EQ(spy.events.size(), 1u);
    EXPECT_EQ(spy.events[0].first, "project.composition");
    // Only the element counts are checked here; the full payload is pinned by the cases above.
    EXPECT_EQ(spy.events[0].second.at("elements"), zero);
}

TEST(AppEnvironment, MemoryIsReportedAsABrowserRoundsIt)
{
    const quint64 gib = 1024ull * 1024 * 1024;
    // Each byte count maps to a power of two in MB, capped at 8192 and floored at 256. 3 GiB gives
    // 2048, and 8 GiB less 300 MiB gives 4096, so a value just below a power of two rounds down.
    // Zero and an unknown size both give no value.
    const struct { std::optional<quint64> bytes; std::optional<int> mb; } cases[] = {
        {64 * gib, 8192},
        {8 * gib, 8192},
        {8 * gib - 300 * 1024 * 1024, 4096}, // what an 8 GB machine tells
        {3 * gib, 2048},
        {gib, 1024},
        {gib / 2, 512},
        {gib / 10, 256},
        {0, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(approximateRamMb(c.bytes), c.mb) << (c.bytes ? *c.bytes : 0);
}
