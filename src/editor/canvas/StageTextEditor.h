#pragma once

// Editing a text element in place: a plain-text field over the element's
// box (unturned) that writes the text where and how the stage draws it: the
// text's own font at its size, colour and alignment at the stage's zoom,
// lines 1.5 times the size apart, the first line where the stage puts it
// (the block of lines placed in the box by its vertical alignment). The
// field grows with its lines instead of scrolling, and shows only what lies
// inside the box, as the stage does; the stage paints the box itself (its
// background and border). Escape drops the changes; leaving the field keeps
// them once. Key presses with Ctrl (Cmd) stay in the field: its own undo,
// copy and paste, never the editor's shortcuts.

#include "document/Element.h"
#include "editor/canvas/StageTransform.h"
#include "render/TextLayout.h"

#include <QTextEdit>

namespace vellumo {

class StageTextEditor : public QTextEdit
{
    Q_OBJECT
public:
    StageTextEditor(const Element& text, const FontFamilyResolver& families, QWidget* parent);

    const std::string& elementId() const { return m_id; }
    // The text the field opened with.
    const QString& original() const { return m_original; }
    // Places the field over the element at the stage's zoom; a text
    // without a colour of its own is written in `defaultColour`. The field
    // follows its own lines from then on.
    void place(const Element& text, const StageTransform& view, const QColor& defaultColour);
    // The part of the field that shows: the element's box inside its
    // border, in the field's coordinates.
    QRect shownArea() const { return m_shown; }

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
    // Lays the lines of the current text where the stage would draw them.
    void follow();
    void setLineHeight(double pixels);

    std::string m_id;
    QString m_original;
    FontFamilyResolver m_families;
    bool m_finished = false;

    Element m_element;
    StageTransform m_view;
    bool m_placed = false;
    bool m_following = false;
    double m_lineHeight = 0;
    QRect m_shown;
};

} // namespace vellumo
