#pragma once

// Editing a text in place on the stage: the field (StageTextEditor) opened
// over the text, placed again as the view or the document changes, closed
// when its text goes or hides. What the field commits is stored in one
// step; a field closed any other way stores nothing.

#include "document/Element.h"
#include "editor/canvas/StageTransform.h"
#include "render/TextLayout.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>
#include <utility>

class QWidget;

namespace vellumo {

class StageTextEditor;
class TemplateModel;

class StageTextEditing : public QObject
{
    Q_OBJECT
public:
    // The field is a child of `stage`.
    StageTextEditing(TemplateModel& templates, FontFamilyResolver families, QWidget* stage);

    StageTextEditor* editor() const { return m_editor; }
    std::optional<std::string> editedId() const;
    // Opens the field over `text` (an editable, visible text), closing any
    // other, and gives it the focus.
    void open(const Element& text, const StageTransform& view, const QColor& defaultColour);
    // Places the field over its text as `view` shows it.
    void place(const StageTransform& view, const QColor& defaultColour);
    // After a change of the document: the field closes when its text is
    // gone, no longer a text or hidden, else follows it.
    void followDocument(const StageTransform& view, const QColor& defaultColour);
    void close();
    // The stage goes: the field goes now; its text, when changed, is handed
    // back with the element's id to be stored.
    std::optional<std::pair<std::string, QString>> takeChangedText();

signals:
    // The field opened or closed.
    void changed();

private:
    TemplateModel& m_templates;
    FontFamilyResolver m_families;
    QWidget* m_stage;
    QPointer<StageTextEditor> m_editor;
};

} // namespace vellumo
