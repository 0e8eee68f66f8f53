/*
 * Checks pure document rules that read JSON records: content-type normalisation and its photo-zone
 * limits, project status reading and its table, the list of events a project was sent to, and the
 * near-flat radial gradient built from one colour. Each test feeds literal records and compares
 * results, with no shared state.
 */
#include "document/ContentTypes.h"
#include "document/EvenementEnvoye.h"
#include "document/Gradient.h"
#include "document/ProjectStatuses.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellumo;

TEST(ContentTypes, NormaliseAndLimitPhotoZones)
{
    // Only the exact lowercase names map to their type. Anything else becomes Layout with
    // unlimited photo zones, including the database default "project", empty text and "Video".
    const struct { const char* value; ContentType type; double zones; } cases[] = {
        {"layout", ContentType::Layout, INFINITY},
        {"screen", ContentType::Screen, 0},
        {"video", ContentType::Video, 1},
        {"project", ContentType::Layout, INFINITY},  // the database default
        {"", ContentType::Layout, INFINITY},
        {"Video", ContentType::Layout, INFINITY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizeContentType(c.value), c.type) << c.value;
        EXPECT_EQ(maxPhotoZones(c.value), c.zones) << c.value;
    }
    const Json record = Json::parse(R"({"a":"video","b":3,"c":null})");
    // A JSON value that is a number, null or missing also falls back to Layout.
    EXPECT_EQ(normalizeContentType(jsonFind(record, "a")), ContentType::Video);
    EXPECT_EQ(normalizeContentType(jsonFind(record, "b")), ContentType::Layout);
    EXPECT_EQ(normalizeContentType(jsonFind(record, "c")), ContentType::Layout);
    EXPECT_EQ(normalizeContentType(jsonFind(record, "absent")), ContentType::Layout);
}

TEST(ProjectStatuses, StatusOfMetadata)
{
    // A missing or unknown status gives Draft.
    EXPECT_EQ(readProjectStatus(Json::object()), ProjectStatus::Draft);
    EXPECT_EQ(readProjectStatus(Json::parse(R"({"status":"to_republish"})")), ProjectStatus::ToRepublish);
    EXPECT_EQ(readProjectStatus(Json::parse(R"({"status":"archived"})")), ProjectStatus::Draft);
    // Every row's label key is "status." followed by its status string.
    for (const ProjectStatusRow& row : PROJECT_STATUSES)
        EXPECT_EQ(row.labelKey, "status." + std::string(toString(row.status)));
    EXPECT_FALSE(projectStatusRow(ProjectStatus::Published).manual);
    EXPECT_EQ(projectStatusRow(ProjectStatus::ToRepublish).icon, "⚠️");
}

TEST(EvenementsEnvoyes, ListsAddsAndDeduplicates)
{
    // The list takes evenementsEnvoyes in order, then adds lastPublishedEventId if it is new,
    // named by lastPublishedEventName or else by the id itself. An id already listed keeps its
    // first name, entries without an id are dropped, and an empty id or a non-array value adds
    // nothing.
    const struct { const char* record; const char* expected; } cases[] = {
        {R"({})", ""},
        {R"({"lastPublishedEventId":""})", ""},
        {R"({"lastPublishedEventId":"e1"})", "e1=e1"},
        {R"({"lastPublishedEventId":"e1","lastPublishedEventName":"Mariage"})", "e1=Mariage"},
        {R"({"evenementsEnvoyes":[{"id":"e1","nom":"Ancien"}],"lastPublishedEventId":"e1","lastPublishedEventName":"Nouveau"})", "e1=Ancien"},
        {R"({"evenementsEnvoyes":[{"id":"e1","nom":"A"},{"id":"e2","nom":"B"},{"id":"e1","nom":"C"},{"nom":"no id"}],"lastPublishedEventId":"e3","lastPublishedEventName":"D"})", "e1=A e2=B e3=D"},
        {R"({"evenementsEnvoyes":"broken"})", ""},
    };
    const auto text = [](const std::vector<EvenementEnvoye>& list) {
        std::string out;
        for (const auto& e : list)
            out += (out.empty() ? "" : " ") + e.id + "=" + e.nom;
        return out;
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(listerEvenementsEnvoyes(Json::parse(c.record))), c.expected) << c.record;

    const Json record = Json::parse(R"({"evenementsEnvoyes":[{"id":"e1","nom":"A"}],"lastPublishedEventId":"e2","lastPublishedEventName":"B"})");
    // estEnvoyeA also sees an event known only through lastPublishedEventId.
    EXPECT_TRUE(estEnvoyeA(record, "e2"));
    EXPECT_FALSE(estEnvoyeA(record, "e3"));
    // Adding works the other way from listing: an id already present keeps its place but takes the
    // new name, and new ids are appended.
    const auto added = ajouterEvenementsEnvoyes(record, {{"e2", "B renamed"}, {"e4", "New"}});
    EXPECT_EQ(text(added), "e1=A e2=B renamed e4=New");
    EXPECT_EQ(toJson(added).dump(), R"([{"id":"e1","nom":"A"},{"id":"e2","nom":"B renamed"},{"id":"e4","nom":"New"}])");
}

TEST(Gradient, PresquePlatHaloOfAColour)
{
    // From #808080 the ends are 0x85 and 0x7b, five either side, while 0xff and 0x00 channels move
    // by 10; this matches a 4% mix toward white for from and toward black for to. Surrounding
    // whitespace is trimmed, a missing # is added and output is lowercase. Short hex, names and
    // bad hex are used unchanged for both ends.
    const struct { const char* colour; const char* from; const char* to; } cases[] = {
        {"#808080", "#858585", "#7b7b7b"},
        {"ff0000", "#ff0a0a", "#f50000"},
        {" #808080\t", "#858585", "#7b7b7b"},
        {"#FFFFFF", "#ffffff", "#f5f5f5"},
        {"#000000", "#0a0a0a", "#000000"},
        {"#fff", "#fff", "#fff"},
        {"red", "red", "red"},
        {"#12345g", "#12345g", "#12345g"},
    };
    for (const auto& c : cases) {
        const Gradient g = presquePlatGradient(c.colour);
        EXPECT_EQ(g.from, c.from) << c.colour;
        EXPECT_EQ(g.to, c.to) << c.colour;
        EXPECT_TRUE(g.isRadial());
        EXPECT_EQ(g.cx, 0.5);
        EXPECT_EQ(g.cy, 0.45);
        EXPECT_EQ(g.radius, 0.9);
    }
    // fromJson keeps the stored cx, fills the missing cy with the same 0.45 default, and leaves
    // angle unset for a radial gradient.
    const Gradient stored = Gradient::fromJson(Json::parse(R"({"type":"radial","from":"#fff","to":"#000","cx":0.2})"));
    EXPECT_EQ(stored.cx, 0.2);
    EXPECT_EQ(stored.cy, 0.45);
    EXPECT_FALSE(stored.angle.has_value());
}
