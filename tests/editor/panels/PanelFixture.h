#pragma once

// The editor models over a small document, for the panels' tests.

#include "core/Json.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"

#include <optional>
#include <string>
#include <vector>

namespace vellumo::test {

inline Json record(const char* id, const char* type, double x, double y, double w, double h, const Json& extra = Json::object())
{
    Json e {{"id", id}, {"type", type}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"zIndex", 1}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        jsonSet(e, it.key(), it.value());
    return e;
}

inline Template document(std::vector<Json> elements, Json canvas = Json {{"width", 1800}, {"height", 1200}},
    ContentType type = ContentType::Layout, std::optional<std::vector<Json>> folders = std::nullopt)
{
    Template t;
    t.id = "doc";
    t.name = "Doc";
    t.contentType = type;
    t.canvas = Canvas(std::move(canvas));
    for (Json& e : elements)
        t.elements.emplace_back(std::move(e));
    if (folders) {
        t.folders.emplace();
        for (Json& f : *folders)
            t.folders->emplace_back(std::move(f));
    }
    return t;
}

struct Editor
{
    explicit Editor(Template t)
        : history(std::move(t), nullptr)
        , selection(nullptr)
        , model(history, selection, nullptr)
    {
    }
    const Template& doc() const { return model.currentTemplate(); }
    const Element& element(const std::string& id) const { return *doc().findElement(id); }
    std::size_t steps() const { return history.historyLength(); }
    void select(std::vector<std::string> ids) { selection.setSelectedElementIds(std::move(ids)); }

    HistoryModel history;
    SelectionModel selection;
    TemplateModel model;
};

} // namespace vellumo::test
