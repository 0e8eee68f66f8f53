#pragma once

// The selection of the editor: element ids in the order they were selected
// (the first is the primary element), and the live state of a group drag or
// resize shared between the views of the selected elements.
//
// Ids are not pruned here: an undo may remove selected elements, so readers
// skip ids that name no element, and deleting operations update the list.

#include "editor/state/SnapOverlay.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

namespace vellumo {

struct DragDelta
{
    double dx = 0;
    double dy = 0;
    bool operator==(const DragDelta&) const = default;
};

struct ResizeGroupState
{
    double scaleX = 1;
    double scaleY = 1;
    double anchorX = 0;
    double anchorY = 0;
    bool operator==(const ResizeGroupState&) const = default;
};

class SelectionModel : public QObject
{
    Q_OBJECT
public:
    explicit SelectionModel(QObject* parent);

    const std::vector<std::string>& selectedElementIds() const { return m_ids; }
    // The primary element: the first selected id.
    std::optional<std::string> selectedElementId() const;
    bool isSelected(const std::string& id) const;
    void setSelectedElementIds(std::vector<std::string> ids);
    void clearSelection() { setSelectedElementIds({}); }

    const std::optional<DragDelta>& dragDelta() const { return m_dragDelta; }
    void setDragDelta(std::optional<DragDelta> delta);

    const std::optional<ResizeGroupState>& resizeGroupState() const { return m_resizeGroupState; }
    void setResizeGroupState(std::optional<ResizeGroupState> state);

    // The stage registers how snapping guides are drawn; snapping reports
    // through it. The drawer lives as long as `context` (the stage): once that
    // is destroyed the drawer is dropped, with whatever it holds. A new
    // registration replaces the earlier one; reporting without a drawer does
    // nothing.
    void setSnapOverlayUpdater(QObject* context, SnapOverlayUpdater updater);
    void updateSnapOverlay(const std::vector<SnapLine>& lines, const std::vector<GapGuide>& guides) const;

signals:
    void selectionChanged();
    void dragDeltaChanged();
    void resizeGroupStateChanged();

private:
    std::vector<std::string> m_ids;
    std::optional<DragDelta> m_dragDelta;
    std::optional<ResizeGroupState> m_resizeGroupState;
    SnapOverlayUpdater m_snapOverlayUpdater;
    QPointer<QObject> m_snapOverlayContext;
    QMetaObject::Connection m_snapOverlayContextGone;
};

} // namespace vellumo
