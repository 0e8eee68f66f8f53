/*
 * Checks the metadata rewrites applied to project files: setting a status along with publication
 * fields, and making a copy under a new identity. Results are compared as JSON text, so key order
 * in the written metadata matters as well as the values.
 */
#include "core/JsonWriter.h"
#include "document/ProjectFileReader.h"
#include "projects/ProjectRewrites.h"

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

Json document(const Json& metadata)
{
    return Json {{"format_version", "1.0"}, {"metadata", metadata}};
}

} // namespace

TEST(ProjectRewrites, AStatusWritesTheFieldsGivenEvenNullAndKeepsTheOthers)
{
    const Json before = Json::parse(R"({"id": "p", "status": "published", "lastPublishedEventName": "Salon",
        "lastPublishedEventId": "ev1", "lastPublishedAt": "2024-05-01", "lastPublishedMaskIds": ["m1"],
        "evenementsEnvoyes": [{"id": "ev1", "nom": "Salon"}], "updated_at": "2024-01-01"})");
    const struct
    {
        const char* name;
        Json publication;
        Json changed; // the metadata keys expected to differ from `before`
    } cases[] = {
        {"nothing given", Json::object(), Json {{"status", "to_republish"}}},
        {"null given", Json {{"lastPublishedEventName", nullptr}, {"evenementsEnvoyes", nullptr}},
            Json {{"status", "to_republish"}, {"lastPublishedEventName", nullptr}, {"evenementsEnvoyes", nullptr}}},
        {"publishedAt is stored as lastPublishedAt", Json {{"publishedAt", "2024-06-01"}},
            Json {{"status", "to_republish"}, {"lastPublishedAt", "2024-06-01"}}},
        {"new keys are appended", Json {{"lastPublishedMaskId", "m9"}, {"autre", 1}},
            Json {{"status", "to_republish"}, {"lastPublishedMaskId", "m9"}}},
    };
    for (const auto& c : cases) {
        // The expected metadata is the original with only the listed keys set, so the text
        // comparison also checks where each key ends up.
        Json expected = before;
        for (const auto& [key, value] : c.changed.items())
            jsonSet(expected, key, value);
        // In every case the status becomes to_republish. Fields given as null are written as null,
        // publishedAt lands in lastPublishedAt, and the key "autre" is not written.
        const Json after = appliquerStatut(document(before), ProjectStatus::ToRepublish, c.publication).at("metadata");
        EXPECT_EQ(toJsonText(after), toJsonText(expected)) << c.name;
    }
}

TEST(ProjectRewrites, ACopyReadsAsANewDraft)
{
    ProjectFile source = lireFichierProjet(toJsonText(Json {{"format_version", "1.0"},
        {"metadata",
            Json::parse(R"({"id": "a", "name": "A", "created_at": "x", "updated_at": "x", "author": "Léa",
                "status": "published", "lastPublishedEventId": "e", "lastPublishedEventName": "E",
                "lastPublishedMaskId": "m", "lastPublishedMaskIds": ["m"], "lastPublishedAt": "t",
                "tags": ["k"], "event_code": "C", "content_type": "screen", "evenementsEnvoyes": [{"id": "e", "nom": "E"}],
                "x_studio": 1})")},
        {"canvas", {{"width", 10}, {"height", 20}}}, {"elements", Json::array()}}));
    // The copy takes the new id and name and uses "T" for both dates. It drops status and every
    // lastPublished field, and keeps author, tags, event code, content type, sent events and the
    // x_studio key.
    const ProjectFile copy = copieReidentifiee(source, "b", "B", "T");
    EXPECT_EQ(toJsonText(copy.metadata), toJsonText(Json::parse(R"({"id": "b", "name": "B", "created_at": "T",
        "updated_at": "T", "author": "Léa", "tags": ["k"], "event_code": "C", "content_type": "screen",
        "evenementsEnvoyes": [{"id": "e", "nom": "E"}], "x_studio": 1})")));
    // Everything from the canvas key onward must be identical text, so the copy rewrites metadata
    // only.
    EXPECT_EQ(projectFileText(copy).substr(projectFileText(copy).find("\"canvas\"")),
        projectFileText(source).substr(projectFileText(source).find("\"canvas\"")));
}
