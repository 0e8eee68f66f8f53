#pragma once

// Editing a text element in place: a plain-text field over the element's
// box (unturned) in the text's own font, size, colour and alignment at the
// stage's zoom. Escape drops the changes; leaving the field keeps them once.
// Key presses with Ctrl (Cmd) stay in the field: its own undo, copy and
// paste, never the editor's shortcuts.

#include "document/Element.h"
#include "editor/canvas/StageTransform.h"
#include "render/TextLayout.h"

#include <QPlainTextEdit>

namespace vellumo {

class StageTextEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    StageTextEditor(const Element& text, const FontFamilyResolver& families, QWidget* parent);

    const std::string& elementId() const { return m_id; }
    // The text the field opened with.
    const QString& original() const { return m_original; }
    // Places the field over the element at the stage's zoom; a text
    // without a colour of its own is written in `defaultColour`.
    void place(const Element& text, const StageTransform& view, const QColor& defaultColour);

signals:
    // The field closed with a text different from the original.
    void committed(const QString& text);
    // The field closed without changing the element.
    void closed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void finish(bool keep);

    std::string m_id;
    QString m_original;
    FontFamilyResolver m_families;
    bool m_finished = false;
};

} // namespace vellumo
