/*
 * Keeps at most one in-place text field over the stage, in a guarded pointer that reads null once
 * the field is destroyed. open() replaces any current field and wires its signals. A commit closes
 * the field, then stores the content in one patch. place() and followDocument() re-place the field
 * from the template's current element. close() and takeChangedText() detach the field before
 * disposing of it.
 */
#include "editor/canvas/StageTextEditing.h"

#include "document/LayerModel.h"
#include "editor/canvas/StageTextEditor.h"
#include "editor/state/TemplateModel.h"

namespace vellumo {

StageTextEditing::StageTextEditing(TemplateModel& templates, FontFamilyResolver families, QWidget* stage)
    : m_templates(templates), m_families(std::move(families)), m_stage(stage)
{
}

std::optional<std::string> StageTextEditing::editedId() const
{
    if (m_editor)
        return m_editor->elementId();
    return std::nullopt;
}

void StageTextEditing::open(const Element& text, const StageTransform& view, const QColor& defaultColour)
{
    // Closing first keeps a single field: the old one is disconnected and deleted later.
    close();
    auto* editor = new StageTextEditor(text, m_families, m_stage);
    m_editor = editor;
    editor->show();
    editor->place(text, view, defaultColour);
    connect(editor, &StageTextEditor::committed, this, [this, editor](const QString& written) {
        // The id is read before close() drops the field, and closing before the update leaves
        // m_editor null while the template changes.
        const std::string id = editor->elementId();
        close();
        m_templates.updateElement(id, Patch().set("content", written.toStdString()));
    });
    connect(editor, &StageTextEditor::closed, this, [this, editor] {
        // Only the field still held ends the editing.
        if (m_editor == editor)
            close();
    });
    editor->setFocus(Qt::OtherFocusReason);
    emit changed();
}

void StageTextEditing::place(const StageTransform& view, const QColor& defaultColour)
{
    if (!m_editor)
        return;
    if (const Element* e = m_templates.currentTemplate().findElement(m_editor->elementId()))
        m_editor->place(*e, view, defaultColour);
}

void StageTextEditing::followDocument(const StageTransform& view, const QColor& defaultColour)
{
    if (!m_editor)
        return;
    const Template& doc = m_templates.currentTemplate();
    const Element* e = doc.findElement(m_editor->elementId());
    if (!e || !e->is(ElementType::Text) || !isElementVisible(*e, doc.folderList()))
        close();
    else
        m_editor->place(*e, view, defaultColour);
}

void StageTextEditing::close()
{
    if (!m_editor)
        return;
    // m_editor is cleared before hiding, so a close() reached again from the field returns at the
    // check above.
    StageTextEditor* editor = m_editor;
    m_editor = nullptr;
    // Dropped here, the field's own closing (its focus leaving as it hides)
    // must not store anything.
    editor->disconnect(this);
    // Closing may come from the editor's own focus or key handler.
    editor->hide();
    editor->deleteLater();
    emit changed();
}

std::optional<std::pair<std::string, QString>> StageTextEditing::takeChangedText()
{
    StageTextEditor* editor = m_editor;
    if (!editor)
        return std::nullopt;
    m_editor = nullptr;
    editor->disconnect(this);
    const std::string id = editor->elementId();
    const QString text = editor->toPlainText();
    // Unlike close(), the field is deleted at once; an unchanged text, for example "Hi" still
    // "Hi", yields nullopt.
    const bool edited = text != editor->original();
    delete editor;
    if (!edited)
        return std::nullopt;
    return std::make_pair(id, text);
}

} // namespace vellumo

#include "moc_StageTextEditing.cpp"
