#pragma once

// The invitation over the canvas to have the background generated: "✨",
// a line for a screen or for a mask, a button that opens the AI background
// dialog and a "×" that hides it for the document under edit (it comes back
// with the next document). It never shows for a video layout, nor once an
// image of the document was generated. Mouse presses inside it stay inside.

#include <QFrame>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace vellumo {

class TemplateModel;

class FondIAInvitation : public QFrame
{
    Q_OBJECT

public:
    // `openDialog` opens the AI background dialog; without it, or when
    // `available` is false, the invitation never shows.
    FondIAInvitation(TemplateModel& document, std::function<void()> openDialog, bool available = true,
        QWidget* parent = nullptr);

    // Whether the invitation has a reason to show now.
    bool wanted() const;
    // The size it takes in a room `room` pixels wide: its line's when it
    // fits, else the room's width with the line wrapped over as many rows
    // as it needs.
    QSize sizeFor(int room);

    QLabel* textLabel() const { return m_text; }
    QPushButton* generateButton() const { return m_generate; }
    QToolButton* dismissButton() const { return m_dismiss; }

signals:
    // wanted() may have changed: the viewport shows or hides it.
    void wantedChanged(bool wanted);
    // Its line changed (another language, a screen instead of a mask): the
    // viewport gives it the width of the new line.
    void textChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void refresh();

    TemplateModel& m_document;
    std::function<void()> m_openDialog;
    bool m_available;
    std::optional<std::uint64_t> m_dismissedFor;
    bool m_wanted = false;
    QLabel* m_text = nullptr;
    QPushButton* m_generate = nullptr;
    QToolButton* m_dismiss = nullptr;
};

} // namespace vellumo
