/*
 * Holds the ids a list shows, the ids selected in the order they were picked, and a mode flag.
 * Every change goes through one of the methods below, and each emits changed() only when a list or
 * the flag actually differs. Every path that adds an id checks first, so the selection never holds
 * the same id twice.
 */
#include "controls/MultiSelection.h"

namespace vellumo {

MultiSelection::MultiSelection(QObject* parent)
    : QObject(parent)
{
}

void MultiSelection::setVisibleIds(QStringList ids)
{
    if (ids == m_visible)
        return;
    m_visible = std::move(ids);
    emit changed();
}

bool MultiSelection::isAllVisibleSelected() const
{
    // An empty list is never "all selected", so select-all on it takes the select branch, which
    // adds nothing.
    if (m_visible.isEmpty())
        return false;
    for (const QString& id : m_visible)
        if (!m_selected.contains(id))
            return false;
    return true;
}

void MultiSelection::enterSelection()
{
    if (m_mode)
        return;
    m_mode = true;
    emit changed();
}

void MultiSelection::exitSelection()
{
    // Leaving the mode when it is already off with nothing selected emits nothing.
    if (!m_mode && m_selected.isEmpty())
        return;
    m_mode = false;
    m_selected.clear();
    emit changed();
}

void MultiSelection::toggle(const QString& id)
{
    QStringList next = m_selected;
    // removeOne() returns false when the id is absent, so the id is appended. An id selected again
    // moves to the end of the pick order.
    if (!next.removeOne(id))
        next.append(id);
    setSelected(std::move(next));
}

void MultiSelection::toggleSelectAllVisible()
{
    QStringList next = m_selected;
    if (isAllVisibleSelected()) {
        for (const QString& id : std::as_const(m_visible))
            next.removeOne(id);
    } else {
        for (const QString& id : std::as_const(m_visible))
            if (!next.contains(id))
                next.append(id);
    }
    setSelected(std::move(next));
}

void MultiSelection::clear()
{
    setSelected({});
}

void MultiSelection::keepOnly(const QStringList& ids)
{
    QStringList next;
    // Duplicate ids in the input are dropped, and the first occurrence keeps its place.
    for (const QString& id : ids)
        if (!next.contains(id))
            next.append(id);
    setSelected(std::move(next));
}

void MultiSelection::setSelected(QStringList ids)
{
    // QStringList compares in order, so the same ids in a different order still count as a change
    // and emit.
    if (ids == m_selected)
        return;
    m_selected = std::move(ids);
    emit changed();
}

} // namespace vellumo

#include "moc_MultiSelection.cpp"
