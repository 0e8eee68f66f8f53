/*
 * Builders for element records and templates, plus an editor whose selection can be set by id
 * list, shared by the panels' tests.
 */
#pragma once

// The editor models over a small document, for the panels' tests.

#include "support/EditorDocument.h"

#include <optional>
#include <string>
#include <vector>

namespace vellumo::test {

// Builds an element record with the given box; a geometry key already in `extra` wins over the
// matching argument.
inline Json record(const char* id, const char* type, double x, double y, double w, double h, const Json& extra = Json::object())
{
    Json e = elementRecord(id, type, 1, extra);
    for (const auto& [key, value] : {std::pair<const char*, double> {"x", x}, {"y", y}, {"width", w}, {"height", h}})
        if (!extra.contains(key))
            jsonSet(e, key, value);
    return e;
}

inline Template document(std::vector<Json> elements, Json canvas = Json {{"width", 1800}, {"height", 1200}},
    ContentType type = ContentType::Layout, std::optional<std::vector<Json>> folders = std::nullopt)
{
    Template t = makeTemplate(std::move(canvas), std::move(elements), std::move(folders));
    t.contentType = type;
    return t;
}

struct Editor : EditorDocument
{
    using EditorDocument::EditorDocument;
    // Replaces the whole selection, so an empty list selects nothing.
    void select(std::vector<std::string> ids) { selection.setSelectedElementIds(std::move(ids)); }
};

} // namespace vellumo::test
