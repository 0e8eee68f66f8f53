/*
 * Stores the selected ids and the shared drag and resize state, and each setter emits its signal
 * only when the new value differs. The snap overlay drawer is kept with a guarded pointer to its
 * context. A connection to that context's destroyed signal empties the drawer, so later reports do
 * nothing.
 */
#include "editor/state/SelectionModel.h"

#include <algorithm>

namespace vellumo {

SelectionModel::SelectionModel(QObject* parent)
    : QObject(parent)
{
}

std::optional<std::string> SelectionModel::selectedElementId() const
{
    if (m_ids.empty())
        return std::nullopt;
    // Selection order decides the primary element; an empty list gives no primary.
    return m_ids.front();
}

bool SelectionModel::isSelected(const std::string& id) const
{
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

void SelectionModel::setSelectedElementIds(std::vector<std::string> ids)
{
    // Lists that are equal in content and order emit nothing, so clearing an empty selection is
    // silent.
    if (ids == m_ids)
        return;
    m_ids = std::move(ids);
    emit selectionChanged();
}

void SelectionModel::setDragDelta(std::optional<DragDelta> delta)
{
    if (delta == m_dragDelta)
        return;
    m_dragDelta = delta;
    emit dragDeltaChanged();
}

void SelectionModel::setResizeGroupState(std::optional<ResizeGroupState> state)
{
    if (state == m_resizeGroupState)
        return;
    m_resizeGroupState = state;
    emit resizeGroupStateChanged();
}

void SelectionModel::setSnapOverlayUpdater(QObject* context, SnapOverlayUpdater updater)
{
    // Dropping the previous connection stops an earlier context's destruction from clearing the
    // drawer registered now.
    disconnect(m_snapOverlayContextGone);
    m_snapOverlayContext = context;
    // A null context also clears the drawer, so registering nullptr unregisters.
    m_snapOverlayUpdater = context ? std::move(updater) : SnapOverlayUpdater();
    if (context)
        m_snapOverlayContextGone = connect(context, &QObject::destroyed, this, [this] { m_snapOverlayUpdater = {}; });
}

void SelectionModel::updateSnapOverlay(const std::vector<SnapLine>& lines, const std::vector<GapGuide>& guides) const
{
    // The context check also covers a report made while the stage is being
    // destroyed, before its destroyed signal.
    if (m_snapOverlayUpdater && m_snapOverlayContext)
        m_snapOverlayUpdater(lines, guides);
}

} // namespace vellumo

#include "moc_SelectionModel.cpp"
