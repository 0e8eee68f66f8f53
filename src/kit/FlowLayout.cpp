/*
 * Implements a QLayout that places its items left to right and wraps them into rows. One private
 * routine, place, does both the measuring and the placing. heightForWidth runs it without moving
 * anything, to report the height a width needs. setGeometry runs it again to put each visible item
 * at its size hint. The layout owns its items and deletes them when it is destroyed.
 */
#include "kit/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace vellumo {

FlowLayout::FlowLayout(QWidget* parent, int spacing)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Deletes only the layout items; their widgets are not deleted here.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::setMaxColumns(int columns)
{
    if (columns == m_maxColumns)
        return;
    m_maxColumns = columns;
    // A new cap changes the rows, so the cached geometry is invalidated.
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The minimum is the largest single item, because any item can sit alone on a row.
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    int inRow = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        const bool full = m_maxColumns > 0 && inRow >= m_maxColumns;
        // A new row starts when the item would pass the right edge, or when the row already holds
        // m_maxColumns items. The first item of a row never wraps. Example: width 100, spacing 12,
        // items 40 wide. The second item ends at 92; the third would reach 144, so it wraps.
        if (inRow > 0 && (x + size.width() > area.right() + 1 || full)) {
            x = area.x();
            y += rowHeight + m_spacing;
            rowHeight = 0;
            inRow = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_spacing;
        rowHeight = std::max(rowHeight, size.height());
        ++inRow;
    }
    // The height used: from rect's top to the bottom of the last row, plus the bottom margin.
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

} // namespace vellumo
