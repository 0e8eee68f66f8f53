/*
 * Turns pointer presses, moves and releases on the stage into one gesture at a time: a drag,
 * resize or rotate of an element, a marquee, or a pending click. press picks the gesture from the
 * selection frames' handles first, then the element under the pointer, then the canvas; move
 * updates it in place; release takes it out of m_gesture, commits the edit to the template model
 * and turns clicks into selection changes. A group drag or resize also publishes its delta or
 * scale state through the selection model, which liveBox, isActive and selectionFrames read so
 * that every selected member follows. m_changed is called after each visible change.
 */
#include "editor/canvas/StageGestures.h"

#include "document/LayerModel.h"
#include "editor/canvas/GroupResize.h"
#include "editor/canvas/HitTesting.h"
#include "editor/canvas/RotationMath.h"
#include "editor/canvas/StagePainting.h"
#include "editor/state/CropGeometry.h"
#include "editor/state/Geometry.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"

#include <algorithm>

namespace vellumo {

namespace {

// Merges lambdas into one visitor for std::visit: each alternative picks its matching overload,
// and a generic lambda catches the rest.
template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

// A patch of the four box fields, used by both single and group resize commits.
Patch boxPatch(const QRectF& box)
{
    return Patch().set("x", box.x()).set("y", box.y()).set("width", box.width()).set("height", box.height());
}

// Opposite corners share a diagonal cursor: NorthWest and SouthEast lean one way, NorthEast and
// SouthWest the other.
Qt::CursorShape resizeCursor(ResizeHandle handle)
{
    switch (handle) {
    case ResizeHandle::NorthWest:
    case ResizeHandle::SouthEast:
        return Qt::SizeFDiagCursor;
    case ResizeHandle::NorthEast:
    case ResizeHandle::SouthWest:
        return Qt::SizeBDiagCursor;
    case ResizeHandle::North:
    case ResizeHandle::South:
        return Qt::SizeVerCursor;
    case ResizeHandle::East:
    case ResizeHandle::West:
        return Qt::SizeHorCursor;
    }
    return Qt::ArrowCursor;
}

} // namespace

StageGestures::StageGestures(TemplateModel& templates, SelectionModel& selection)
    : m_templates(templates), m_selection(selection)
{
    // The cached set of selected ids is dropped on each selection change and rebuilt lazily by
    // selected().
    m_selectionChanged = QObject::connect(&m_selection, &SelectionModel::selectionChanged, [this] { m_selected.reset(); });
}

StageGestures::~StageGestures()
{
    // The lambda captures this, so it is disconnected before the object goes away.
    QObject::disconnect(m_selectionChanged);
}

bool StageGestures::selected(const std::string& id) const
{
    // Builds the set once per selection, so repeated lookups while painting cost a hash lookup
    // rather than a scan of the id list.
    if (!m_selected) {
        const std::vector<std::string>& ids = m_selection.selectedElementIds();
        m_selected.emplace(ids.begin(), ids.end());
    }
    return m_selected->count(id) > 0;
}

void StageGestures::setSnapping(DragSnap drag, ResizeSnap resize)
{
    m_snapDrag = std::move(drag);
    m_snapResize = std::move(resize);
}

const Template& StageGestures::document() const
{
    return m_templates.currentTemplate();
}

bool StageGestures::disabled(const std::string& id) const
{
    // With no predicate set, nothing counts as disabled.
    return m_disabled && m_disabled(id);
}

bool StageGestures::editable(const Element& element) const
{
    return isElementEditable(element, document().folderList());
}

void StageGestures::notify() const
{
    if (m_changed)
        m_changed();
}

bool StageGestures::isDragging() const
{
    return std::holds_alternative<Drag>(m_gesture);
}

void StageGestures::press(const Pointer& pointer)
{
    if (inGesture())
        return;
    // A fresh press clears any double-click flag; doublePress sets it again after calling press.
    m_doublePending = false;
    const std::vector<Frame> frames = selectionFrames();
    // Frames are walked from the last painted, so the topmost frame's handle wins where handles
    // overlap.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        const auto part = it->frame.partAt(pointer.screen, m_view);
        if (!part)
            continue;
        const Element& e = *it->element;
        const QRectF box(e.x(), e.y(), e.width(), e.height());
        if (part->isRotate()) {
            Rotate r;
            r.id = e.id();
            // The centre is kept in screen pixels, so every later pointer angle is measured around
            // the same point.
            r.centre = m_view.toScreen(box.center());
            r.startAngle = pointerAngle(r.centre, pointer.screen);
            r.start = e.rotation();
            r.rotation = r.start;
            m_gesture = r;
        } else {
            Resize r;
            r.id = e.id();
            r.handle = *part->resize;
            r.pointerStart = pointer.screen;
            r.start = box;
            r.box = box;
            // Resizing one element among several becomes a group resize, and the aspect lock
            // applies only to a lone element.
            r.group = m_selection.selectedElementIds().size() > 1;
            r.lock = !r.group && e.lockAspectRatio();
            m_gesture = r;
        }
        notify();
        return;
    }

    const QPointF point = m_view.toCanvas(pointer.screen);
    if (const Element* e = elementAt(document(), point)) {
        const std::string id = e->id();
        // Only a selected, enabled element starts a drag at once; otherwise the press waits as
        // Pending and release decides the click.
        if (selected(id) && !disabled(id)) {
            Drag d;
            d.id = id;
            d.pointerStart = pointer.screen;
            d.start = QPointF(e->x(), e->y());
            d.position = d.start;
            d.size = QSizeF(e->width(), e->height());
            d.group = m_selection.selectedElementIds().size() > 1;
            m_gesture = d;
            notify();
        } else {
            m_gesture = Pending{id};
        }
        return;
    }
    const Canvas& canvas = document().canvas;
    // A press on empty canvas starts a marquee with no rect yet; outside the canvas it is a
    // pending click on nothing, which clears the selection on release.
    if (QRectF(0, 0, canvas.width(), canvas.height()).contains(point))
        m_gesture = Marquee{pointer.screen, point, std::nullopt};
    else
        m_gesture = Pending{};
}

void StageGestures::doublePress(const Pointer& pointer)
{
    // press runs first so that its reset of m_doublePending does not undo the flag set here.
    press(pointer);
    m_doublePending = true;
}

void StageGestures::move(const Pointer& pointer)
{
    // Idle and Pending ignore moves, so a press on an unselected element never turns into a drag.
    std::visit(Overloaded{
                   [](std::monostate&) {},
                   [](Pending&) {},
                   [&](Drag& d) { moveDrag(d, pointer); },
                   [&](Resize& r) { moveResize(r, pointer); },
                   [&](Rotate& r) {
                       r.rotation = rotationFor(r.start, r.startAngle, pointerAngle(r.centre, pointer.screen),
                                                pointer.modifiers & Qt::ShiftModifier);
                       r.moved = true;
                       notify();
                   },
                   [&](Marquee& m) {
                       // The marquee appears only once the pointer has passed the threshold from
                       // its start; after that, each move updates it.
                       if (!m.rect && !passesMarqueeThreshold(m.startScreen, pointer.screen))
                           return;
                       m.rect = marqueeRect(m.startCanvas, m_view.toCanvas(pointer.screen));
                       notify();
                   },
               },
               m_gesture);
}

void StageGestures::moveDrag(Drag& d, const Pointer& pointer)
{
    const Element* e = document().findElement(d.id);
    if (!e)
        return;
    // Screen pixels are divided by zoom to get canvas pixels: a 50 pixel move at zoom 2 shifts the
    // element by 25.
    const QPointF delta = (pointer.screen - d.pointerStart) / m_view.zoom;
    const Canvas& canvas = document().canvas;
    QPointF p = clampPopup(d.start.x() + delta.x(), d.start.y() + delta.y(), d.size.width(), d.size.height(),
                           canvas.width(), canvas.height());
    // Snapping sees the position after clampPopup has adjusted it against the canvas size.
    if (m_snapDrag)
        p = m_snapDrag(*e, p);
    d.position = p;
    d.moved = true;
    // A group drag publishes its offset from the start so that the other selected members are
    // drawn moved by liveBox.
    if (d.group)
        m_selection.setDragDelta(DragDelta{p.x() - d.start.x(), p.y() - d.start.y()});
    notify();
}

void StageGestures::moveResize(Resize& r, const Pointer& pointer)
{
    const Element* e = document().findElement(r.id);
    if (!e || r.voided)
        return;
    const QPointF delta = (pointer.screen - r.pointerStart) / m_view.zoom;
    const QSizeF minimum = minimumResizeSize(*e);
    // Shift keeps the ratio for this move only; a locked element always keeps it.
    r.keptRatio = r.lock || (pointer.modifiers & Qt::ShiftModifier);
    QRectF box = resizeBox(r.handle, r.start, delta.x(), delta.y(), r.keptRatio, minimum);
    if (!r.group && m_snapResize)
        box = floorResized(r.handle, m_snapResize(r.handle, *e, box), minimum);
    r.box = box;
    r.moved = true;
    if (r.group) {
        // Member boxes and their bounds are captured on the first move only, so later moves scale
        // from the boxes the gesture began with.
        if (r.members.empty()) {
            std::vector<QRectF> boxes;
            for (const std::string& id : m_selection.selectedElementIds()) {
                const Element* member = document().findElement(id);
                const auto memberBox = member ? drawableBox(*member) : std::nullopt;
                if (!memberBox)
                    continue;
                r.members.emplace_back(id, *memberBox);
                boxes.push_back(*memberBox);
            }
            r.bounds = groupBounds(boxes);
        }
        const auto state = groupResizeState(r.start, box, r.bounds);
        // When no group state can be made, the gesture is voided: later moves return early, and
        // the release commits nothing.
        if (!state)
            r.voided = true;
        m_selection.setResizeGroupState(state);
    }
    notify();
}

void StageGestures::release(const Pointer& pointer)
{
    // The gesture is moved out and m_gesture is reset before any handling, so the selection and
    // template changes it triggers see no gesture in progress.
    Gesture gesture = std::move(m_gesture);
    m_gesture = std::monostate{};
    // The double-click flag is read and cleared in one step, so it applies to this release only.
    const bool doubleClick = std::exchange(m_doublePending, false);
    std::string doubleClicked;
    std::visit(Overloaded{
                   [](std::monostate&) {},
                   [&](Pending& p) {
                       const std::string target = releasedOn(p.id, pointer);
                       click(target, pointer.modifiers);
                       if (doubleClick)
                           doubleClicked = target;
                   },
                   [&](Drag& d) {
                       endDrag(d);
                       // The element moved with the pointer: the click lands on it.
                       click(d.id, pointer.modifiers);
                       if (doubleClick)
                           doubleClicked = d.id;
                   },
                   [&](Resize& r) { endResize(r); },
                   [&](Rotate& r) { endRotate(r); },
                   [&](Marquee& m) {
                       // The click that ends a marquee is swallowed.
                       if (m.rect)
                           m_selection.setSelectedElementIds(marqueeSelection(document(), *m.rect));
                       else
                           click({}, pointer.modifiers);
                   },
               },
               gesture);
    notify();
    // The double-click callback runs last, after notify, and only if the element still exists
    // after this release's edits.
    if (!doubleClicked.empty() && m_doubleClicked && document().findElement(doubleClicked))
        m_doubleClicked(doubleClicked);
}

std::string StageGestures::releasedOn(const std::string& pressedId, const Pointer& pointer) const
{
    // A Pending with no id was pressed off any element, so it goes to the canvas without a hit
    // test.
    if (pressedId.empty())
        return {};
    const Element* e = elementAt(document(), m_view.toCanvas(pointer.screen));
    // Released elsewhere: the click goes to what holds both, the canvas.
    return e && e->id() == pressedId ? pressedId : std::string();
}

void StageGestures::click(const std::string& id, Qt::KeyboardModifiers modifiers)
{
    if (id.empty()) {
        m_selection.clearSelection();
        return;
    }
    // A click on a disabled element changes nothing, not even clearing the selection.
    if (disabled(id))
        return;
    // Without Shift a click replaces the selection; with Shift it toggles the id, appending it at
    // the end when it is added.
    if (!(modifiers & Qt::ShiftModifier)) {
        m_selection.setSelectedElementIds({id});
        return;
    }
    std::vector<std::string> ids = m_selection.selectedElementIds();
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end())
        ids.erase(it);
    else
        ids.push_back(id);
    m_selection.setSelectedElementIds(std::move(ids));
}

void StageGestures::endDrag(const Drag& d)
{
    // The snap overlay and group delta are cleared before any early return, so they never outlive
    // the drag even when nothing is committed.
    m_selection.updateSnapOverlay({}, {});
    if (d.group)
        m_selection.setDragDelta(std::nullopt);
    const Element* e = document().findElement(d.id);
    // A press and release without a move is a click, not an edit.
    if (!e || !d.moved || d.position == QPointF(e->x(), e->y()))
        return;
    // A group commit moves by the distance from this element's stored position, so every selected
    // member shifts by the same amount.
    if (d.group)
        m_templates.moveSelectedElements(d.position.x() - e->x(), d.position.y() - e->y());
    else
        m_templates.updateElement(d.id, Patch().set("x", d.position.x()).set("y", d.position.y()));
}

void StageGestures::endResize(const Resize& r)
{
    m_selection.updateSnapOverlay({}, {});
    if (r.group)
        m_selection.setResizeGroupState(std::nullopt);
    const Element* e = document().findElement(r.id);
    // Nothing is committed for a voided gesture or when the box ends where the element already is.
    if (!e || !r.moved || r.voided || r.box == QRectF(e->x(), e->y(), e->width(), e->height()))
        return;
    // The group path runs only while more than one element is still selected; otherwise the single
    // element's box is written.
    if (r.group && m_selection.selectedElementIds().size() > 1) {
        const auto state = groupResizeState(r.start, r.box, r.bounds);
        // The state is recomputed from the final box because the selection's copy was already
        // cleared above.
        if (!state)
            return;
        std::vector<std::pair<std::string, Patch>> changes;
        for (const auto& [id, box] : r.members) {
            const Element* member = document().findElement(id);
            // Members that vanished or became read-only since the press are left out of the batch.
            if (!member || !editable(*member))
                continue;
            changes.emplace_back(id, boxPatch(groupScaledBox(box, *state, minimumResizeSize(*member))));
        }
        m_templates.updateMultipleElements(changes);
        return;
    }
    Patch patch = boxPatch(r.box);
    // An image's crop is refitted to the new size only for a single resize; a group resize leaves
    // crops as stored.
    if (!r.group && e->is(ElementType::Image)) {
        if (const auto crop = e->crop()) {
            const QRectF refitted = refitCrop(*crop, e->width(),
                                              e->height(), r.box.width(), r.box.height(),
                                              e->numberOr("originalWidth", 0), e->numberOr("originalHeight", 0),
                                              e->boolean("lockAspectRatio"));
            patch.set("crop", Json{{"x", refitted.x()}, {"y", refitted.y()}, {"width", refitted.width()},
                                   {"height", refitted.height()}});
        }
    }
    m_templates.updateElement(r.id, patch);
}

void StageGestures::endRotate(const Rotate& r)
{
    const Element* e = document().findElement(r.id);
    // A rotation that ends at the stored angle writes nothing.
    if (!e || !r.moved || r.rotation == e->rotation())
        return;
    m_templates.updateElement(r.id, Patch().set("rotation", r.rotation));
}

void StageGestures::cancel()
{
    // Clearing the group state in the selection model stops the members from being drawn
    // displaced.
    if (const auto* d = std::get_if<Drag>(&m_gesture); d && d->group)
        m_selection.setDragDelta(std::nullopt);
    if (const auto* r = std::get_if<Resize>(&m_gesture); r && r->group)
        m_selection.setResizeGroupState(std::nullopt);
    if (std::holds_alternative<Drag>(m_gesture) || std::holds_alternative<Resize>(m_gesture))
        m_selection.updateSnapOverlay({}, {});
    m_gesture = std::monostate{};
    m_doublePending = false;
    notify();
}

void StageGestures::documentChanged()
{
    // Idle, Pending and Marquee carry no element that can vanish; every other gesture's id is
    // checked.
    const std::string* id = std::visit(Overloaded{
                                           [](std::monostate&) -> const std::string* { return nullptr; },
                                           [](Pending&) -> const std::string* { return nullptr; },
                                           [](Marquee&) -> const std::string* { return nullptr; },
                                           [](auto& g) -> const std::string* { return &g.id; },
                                       },
                                       m_gesture);
    // A gesture whose element was deleted is cancelled rather than left pointing at nothing.
    if (id && !document().findElement(*id))
        cancel();
}

std::optional<std::string> StageGestures::ratioBadgeElement(bool shiftHeld) const
{
    const auto* r = std::get_if<Resize>(&m_gesture);
    // The badge shows only for a moved single resize that keeps its ratio, by lock or by Shift.
    if (!r || r->group || !r->moved || !(r->lock || shiftHeld))
        return std::nullopt;
    return r->id;
}

std::optional<LiveBox> StageGestures::liveBox(const Element& element) const
{
    const std::string id = element.id();
    const QRectF stored(element.x(), element.y(), element.width(), element.height());
    const double rotation = element.rotation();
    // The gesture's own element is drawn from the gesture's state only after the first move, so a
    // bare press draws the stored box.
    if (const auto* d = std::get_if<Drag>(&m_gesture); d && d->id == id && d->moved)
        return LiveBox{QRectF(d->position, d->size), rotation};
    if (const auto* r = std::get_if<Resize>(&m_gesture); r && !r->group && r->id == id && r->moved)
        return LiveBox{r->box, rotation};
    if (const auto* r = std::get_if<Rotate>(&m_gesture); r && r->id == id && r->moved)
        return LiveBox{stored, r->rotation};

    // Other members follow a group gesture only when they are selected and editable; read-only
    // ones stay put.
    if (!selected(id) || !editable(element))
        return std::nullopt;
    if (const auto& delta = m_selection.dragDelta()) {
        // As the end of the drag will place it: moved, then kept on the canvas.
        const Canvas& canvas = document().canvas;
        const QPointF p = clampPopup(stored.x() + delta->dx, stored.y() + delta->dy, stored.width(), stored.height(),
                                     canvas.width(), canvas.height());
        return LiveBox{QRectF(p, stored.size()), rotation};
    }
    if (const auto& state = m_selection.resizeGroupState()) {
        QRectF start = stored;
        // During a group resize a member starts from the box captured at the first move, falling
        // back to the stored box if it was not captured.
        if (const auto* r = std::get_if<Resize>(&m_gesture))
            for (const auto& [memberId, box] : r->members)
                if (memberId == id)
                    start = box;
        return LiveBox{groupScaledBox(start, *state, minimumResizeSize(element)), rotation};
    }
    return std::nullopt;
}

bool StageGestures::isActive(const Element& element) const
{
    const std::string id = element.id();
    const bool own = std::visit(Overloaded{
                                    [](const std::monostate&) { return false; },
                                    [](const Pending&) { return false; },
                                    [](const Marquee&) { return false; },
                                    [&](const auto& g) { return g.id == id; },
                                },
                                m_gesture);
    if (own)
        return true;
    // Selected, editable members count as active while a group delta or resize state is set.
    return (m_selection.dragDelta() || m_selection.resizeGroupState()) && selected(id)
        && editable(element);
}

bool StageGestures::movesAny() const
{
    return std::holds_alternative<Drag>(m_gesture) || std::holds_alternative<Resize>(m_gesture)
        || std::holds_alternative<Rotate>(m_gesture) || m_selection.dragDelta() || m_selection.resizeGroupState();
}

std::optional<QPointF> StageGestures::groupDragDelta() const
{
    if (const auto& delta = m_selection.dragDelta())
        return QPointF(delta->dx, delta->dy);
    return std::nullopt;
}

std::optional<QRectF> StageGestures::marquee() const
{
    if (const auto* m = std::get_if<Marquee>(&m_gesture))
        return m->rect;
    return std::nullopt;
}

std::vector<StageGestures::Frame> StageGestures::selectionFrames() const
{
    std::vector<Frame> frames;
    // No frames are drawn while a group moves or resizes.
    if (m_selection.dragDelta() || m_selection.resizeGroupState())
        return frames;
    const std::vector<std::string>& ids = m_selection.selectedElementIds();
    if (ids.empty())
        return frames;
    const std::optional<std::string> primary = m_selection.selectedElementId();
    const bool alone = ids.size() == 1;
    const std::vector<Folder>& folders = document().folderList();
    for (const Element* e : stagePaintOrder(document())) {
        const std::string id = e->id();
        // Elements being moved by a gesture get no frame.
        if (!selected(id) || disabled(id) || !drawableBox(*e) || isActive(*e))
            continue;
        const bool readOnly = !isElementEditable(*e, folders);
        // Handles appear only on a lone or primary selection; the edges flag is set only for a
        // lone, editable element without a locked ratio.
        const bool handles = !readOnly && (alone || id == primary);
        const bool edges = alone && !readOnly && !e->lockAspectRatio();
        frames.push_back(Frame{e, SelectionFrame(QRectF(e->x(), e->y(), e->width(), e->height()), e->rotation(),
                                                 handles, edges)});
    }
    return frames;
}

Qt::CursorShape StageGestures::cursorAt(QPointF screen) const
{
    const std::vector<Frame> frames = selectionFrames();
    // Handles are searched in the same top-first order as press, so the cursor matches what a
    // press would grab.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (const auto part = it->frame.partAt(screen, m_view))
            return part->isRotate() ? Qt::PointingHandCursor : resizeCursor(*part->resize);
    if (const Element* e = elementAt(document(), m_view.toCanvas(screen))) {
        const std::string id = e->id();
        if (disabled(id))
            return Qt::ArrowCursor;
        // A selected element shows an open hand because a press drags it; an unselected one shows
        // a pointer because a press only selects it.
        return selected(id) ? Qt::OpenHandCursor : Qt::PointingHandCursor;
    }
    return Qt::ArrowCursor;
}

} // namespace vellumo
