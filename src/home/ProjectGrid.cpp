#include "home/ProjectGrid.h"

#include "kit/FocusRing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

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
    // A ring round the whole grid would not tell which card Enter opens:
    // the current card shows it instead.
    setProperty("focusRing", false);
    m_currentCard = new QWidget(viewport());
    m_currentCard->setObjectName(QStringLiteral("home-grid-current"));
    m_currentCard->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_currentCard->setAttribute(Qt::WA_NoSystemBackground);
    m_currentCard->setFocusPolicy(Qt::NoFocus);
    m_currentCard->hide();
    m_ring = new FocusRing(viewport());
    m_ring->track(m_currentCard);
}

QWidget* ProjectGrid::currentRing() const
{
    return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr;
}

void ProjectGrid::setKeyboard(bool on)
{
    if (m_keyboard == on)
        return;
    m_keyboard = on;
    placeRing();
}

void ProjectGrid::placeRing()
{
    if (!m_currentCard)
        return; // still being made
    const QModelIndex current = currentIndex();
    const bool shown = m_keyboard && hasFocus() && current.isValid() && state() != QAbstractItemView::EditingState;
    if (!shown) {
        m_currentCard->hide();
        return;
    }
    m_currentCard->setGeometry(ProjectCardDelegate::geometry(visualRect(current), font()).card);
    m_currentCard->show();
    if (m_ring)
        m_ring->track(m_currentCard);
}

void ProjectGrid::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_keyboard = true;
        // Reached by the keyboard, a card is always the current one, also
        // after a listing took the last one away.
        if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
            setCurrentIndex(model()->index(0, 0));
        break;
    case Qt::MouseFocusReason:
        m_keyboard = false;
        break;
    default:
        break;
    }
    placeRing();
}

void ProjectGrid::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    placeRing();
}

void ProjectGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    placeRing();
}

void ProjectGrid::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeRing();
}

void ProjectGrid::updateGeometries()
{
    QListView::updateGeometries();
    placeRing();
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

int ProjectGrid::layoutWidth() const
{
    // The list view wraps its cells within the width it would have with
    // its vertical scroll bar showing, whether the bar shows or not. Cells
    // cut from the viewport's width of the moment would fit one column
    // fewer whenever the bar is hidden; the rows that adds bring the bar
    // back, which narrows the cells again: the bar and the columns would
    // chase each other and settle anywhere, a card out of reach.
    int width = maximumViewportSize().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded) {
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
        if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this)) {
            QStyleOption option;
            option.initFrom(this);
            width -= 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        }
    }
    return std::max(2, width);
}

void ProjectGrid::arrange()
{
    const int gap = ProjectCardDelegate::GAP;
    // The view starts a new row once a cell would reach the edge: the
    // cells together stay a pixel short of it.
    const int room = layoutWidth() - 1;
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
    setKeyboard(false);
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
    // A modifier alone is not yet a move.
    if (event->key() < Qt::Key_Shift || event->key() > Qt::Key_ScrollLock)
        setKeyboard(true);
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

#include "moc_ProjectGrid.cpp"
