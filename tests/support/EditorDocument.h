#pragma once

// A document under edit for widget tests: the three editor models over a
// Template built from JSON records, and a count of edit notifications.
// Header only; a test folder using it links vellumo_editor_state.

#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"

#include <QSignalSpy>

#include <optional>
#include <string>
#include <vector>

namespace vellumo::test {

inline Template makeTemplate(Json canvas, std::vector<Json> elements, std::optional<std::vector<Json>> folders = std::nullopt)
{
    Template t;
    t.id = "doc";
    t.name = "Doc";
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

// An element record: a 10 x 10 box at the origin with its stacking level,
// plus the fields of `extra`.
inline Json elementRecord(const char* id, const char* type, double zIndex, const Json& extra = Json::object())
{
    Json e{{"id", id}, {"type", type}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}, {"zIndex", zIndex}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        jsonSet(e, it.key(), it.value());
    return e;
}

struct EditorDocument
{
    explicit EditorDocument(Template document)
        : history(std::move(document), nullptr)
        , selection(nullptr)
        , model(history, selection, nullptr)
        , edited(&model, &TemplateModel::documentEdited)
    {
    }

    const Template& doc() const { return model.currentTemplate(); }
    const Element& element(const std::string& id) const { return *doc().findElement(id); }
    std::size_t steps() const { return history.historyLength(); }

    HistoryModel history;
    SelectionModel selection;
    TemplateModel model;
    QSignalSpy edited;
};

} // namespace vellumo::test
