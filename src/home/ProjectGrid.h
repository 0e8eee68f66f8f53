#pragma once

// The grid of project cards: a list view in icon mode whose columns are as
// many as fit at the chosen card width, sharing the rest of the row. It
// turns clicks and keys on a card into calls naming the part that was hit
// and keeps the hovered card lit. Only the visible cards are painted.
//
// Worked from the keyboard, the focus ring surrounds the current card (the
// one Enter opens) rather than the whole grid; a mouse press hides it, as
// it does everywhere else.

#include "home/ProjectCardDelegate.h"

#include <QListView>
#include <QPointer>

#include <functional>

namespace vellumo {

class FocusRing;

class ProjectGrid : public QListView
{
    Q_OBJECT

public:
    using OnClick = std::function<void(int row, ProjectCardDelegate::Part part)>;
    // A card dragged with the mouse: its start, each move and its end (the
    // drop), at the cursor's screen position. The drag stays inside the
    // window (no drag-and-drop loop): the page decides where it lands.
    enum class DragPhase { Start, Move, End };
    using OnDrag = std::function<void(DragPhase phase, int row, QPoint global)>;

    ProjectGrid(ProjectCardDelegate& delegate, OnClick onClick, QWidget* parent = nullptr);

    // The smallest card width; the columns follow.
    void setCardWidth(int width);
    int cardWidth() const { return m_cardWidth; }
    int columns() const { return m_columns; }
    // Whether a card may be dragged now; none without a handler.
    void setDragHandler(OnDrag onDrag, std::function<bool()> allowed);
    bool isDragging() const { return m_dragging; }
    // The cell of a card of the page, in the viewport.
    QRect cellRect(int row) const;
    // The ring round the current card while it shows, else null.
    QWidget* currentRing() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    // The width the cells are laid out in, whether the scroll bar shows or not.
    int layoutWidth() const;
    void arrange();
    void setKeyboard(bool on);
    // Puts the ring round the current card, or hides it.
    void placeRing();
    ProjectCardDelegate::Part partAt(QPoint pos, int* row) const;

    ProjectCardDelegate& m_delegate;
    OnClick m_onClick;
    int m_cardWidth = 220;
    int m_columns = 1;
    OnDrag m_onDrag;
    std::function<bool()> m_dragAllowed;
    bool m_dragging = false;
    QPoint m_pressPos;
    int m_pressedRow = -1;
    ProjectCardDelegate::Part m_pressedPart = ProjectCardDelegate::Part::None;
    // Whether the grid is worked from the keyboard.
    bool m_keyboard = false;
    // The current card's outline, which the ring surrounds.
    QWidget* m_currentCard = nullptr;
    QPointer<FocusRing> m_ring;
};

} // namespace vellumo
