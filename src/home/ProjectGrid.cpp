#include "home/ProjectGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace vellumo {

ProjectGrid::ProjectGrid(ProjectCardDelegate& delegate, OnClick onClick, QWidget* parent)
    : QListView(parent)
    , m_delegate(delegate)
    , m_onClick(std::move(onClick))
{
    setObjectName(QStringLiteral("home-grid"));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSpacing(0);
    setItemDelegate(&m_delegate);
    verticalScrollBar()->setSingleStep(24);
}

void ProjectGrid::setDragHandler(OnDrag onDrag, std::function<bool()> allowed)
{
    m_onDrag = std::move(onDrag);
    m_dragAllowed = std::move(allowed);
}

void ProjectGrid::setCardWidth(int width)
{
    if (width == m_cardWidth)
        return;
    m_cardWidth = width;
    arrange();
}

void ProjectGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    arrange();
}

void ProjectGrid::arrange()
{
    const int gap = ProjectCardDelegate::GAP;
    const int room = std::max(1, viewport()->width() - 1);
    m_columns = std::max(1, room / (m_cardWidth + gap));
    const int cell = std::max(m_cardWidth + gap, room / m_columns);
    const QSize grid(cell, ProjectCardDelegate::cardHeight(cell - gap));
    if (gridSize() != grid)
        setGridSize(grid);
}

QRect ProjectGrid::cellRect(int row) const
{
    return visualRect(model() ? model()->index(row, 0) : QModelIndex());
}

ProjectCardDelegate::Part ProjectGrid::partAt(QPoint pos, int* row) const
{
    const QModelIndex index = indexAt(pos);
    *row = index.isValid() ? index.row() : -1;
    if (!index.isValid())
        return ProjectCardDelegate::Part::None;
    return m_delegate.partAt(index.row(), visualRect(index), font(), pos);
}

void ProjectGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    m_pressPos = event->position().toPoint();
    m_pressedPart = partAt(m_pressPos, &m_pressedRow);
    if (m_pressedRow >= 0)
        setCurrentIndex(model()->index(m_pressedRow, 0));
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ProjectGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    if (m_dragging) {
        m_dragging = false;
        const int row = m_pressedRow;
        m_pressedRow = -1;
        m_pressedPart = ProjectCardDelegate::Part::None;
        event->accept();
        if (m_onDrag)
            m_onDrag(DragPhase::End, row, event->globalPosition().toPoint());
        return;
    }
    int row = -1;
    const auto part = partAt(event->position().toPoint(), &row);
    // A click is a press and a release on the same part of the same card.
    const bool click = part != ProjectCardDelegate::Part::None && row == m_pressedRow && part == m_pressedPart;
    m_pressedRow = -1;
    m_pressedPart = ProjectCardDelegate::Part::None;
    event->accept();
    if (click && m_onClick)
        m_onClick(row, part);
}

void ProjectGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Two clicks open once: the second press is not a new click.
    event->accept();
}

void ProjectGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        const QPoint global = event->globalPosition().toPoint();
        if (m_dragging) {
            m_onDrag(DragPhase::Move, m_pressedRow, global);
            event->accept();
            return;
        }
        const bool far = (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance();
        if (far && m_onDrag && m_pressedRow >= 0 && m_pressedPart == ProjectCardDelegate::Part::Card
            && (!m_dragAllowed || m_dragAllowed())) {
            m_dragging = true;
            m_onDrag(DragPhase::Start, m_pressedRow, global);
            m_onDrag(DragPhase::Move, m_pressedRow, global);
            event->accept();
            return;
        }
    }
    int row = -1;
    const auto part = partAt(event->position().toPoint(), &row);
    m_delegate.setHovered(row, part);
    setCursor(part == ProjectCardDelegate::Part::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
    viewport()->update();
    event->accept();
}

void ProjectGrid::leaveEvent(QEvent* event)
{
    m_delegate.setHovered(-1, ProjectCardDelegate::Part::None);
    viewport()->update();
    QListView::leaveEvent(event);
}

void ProjectGrid::keyPressEvent(QKeyEvent* event)
{
    const bool activate = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (activate && state() != QAbstractItemView::EditingState && currentIndex().isValid()) {
        if (m_onClick)
            m_onClick(currentIndex().row(), ProjectCardDelegate::Part::Card);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace vellumo
