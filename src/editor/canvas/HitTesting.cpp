/*
 * Answers pointer and marquee queries against a layout in canvas pixels. drawableBox screens out
 * elements without a usable box. rotatedBoxContains undoes the element's rotation about its centre
 * before a plain box test. elementAt walks the stacking order from the top, while marqueeSelection
 * scans document order; both skip elements that their folders make hidden or not editable.
 */
#include "editor/canvas/HitTesting.h"

#include "document/LayerModel.h"
#include "document/PrintFormats.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vellumo {

std::optional<QRectF> drawableBox(const Element& element)
{
    // An empty type() means an unknown kind, which gets no box.
    if (!element.type())
        return std::nullopt;
    const double x = element.x(), y = element.y(), w = element.width(), h = element.height();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0)
        return std::nullopt;
    return QRectF(x, y, w, h);
}

bool rotatedBoxContains(const Element& element, QPointF point)
{
    const auto box = drawableBox(element);
    if (!box)
        return false;
    QPointF local = point;
    const double rotation = element.rotation();
    // Turning the point by -rotation about the box centre brings it into the unrotated box's
    // frame, so an axis-aligned test suffices. A rotation that is not finite is ignored, and the
    // box is tested unrotated.
    if (rotation != 0 && std::isfinite(rotation)) {
        const QPointF c = box->center();
        local = QTransform().translate(c.x(), c.y()).rotate(-rotation).translate(-c.x(), -c.y()).map(point);
    }
    // Edges count as inside, but a box of zero width or height contains nothing.
    return local.x() >= box->left() && local.x() <= box->right() && local.y() >= box->top()
        && local.y() <= box->bottom() && box->width() > 0 && box->height() > 0;
}

const Element* elementAt(const Template& layout, QPointF point)
{
    // A point outside the work area returns nothing, even where an element reaches there.
    const QRectF area = twoCutWorkArea(layout.canvas);
    if (!area.contains(point))
        return nullptr;
    const std::vector<Folder>& folders = layout.folderList();
    const std::vector<size_t> order = stackingOrder(layout.elements);
    // The stacking order is walked backwards so the topmost hit is found first.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Element& e = layout.elements[*it];
        if (isElementVisible(e, folders) && isElementEditable(e, folders) && rotatedBoxContains(e, point))
            return &e;
    }
    return nullptr;
}

QRectF marqueeRect(QPointF a, QPointF b)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

bool passesMarqueeThreshold(QPointF startScreen, QPointF nowScreen)
{
    // The distance is measured as |dx| + |dy|: a move 3 right and 1 down (4) already starts a
    // marquee.
    return std::abs(nowScreen.x() - startScreen.x()) + std::abs(nowScreen.y() - startScreen.y()) >= MARQUEE_THRESHOLD;
}

std::vector<std::string> marqueeSelection(const Template& layout, const QRectF& rect)
{
    std::vector<std::string> ids;
    const std::vector<Folder>& folders = layout.folderList();
    for (const Element& e : layout.elements) {
        const auto box = drawableBox(e);
        if (!box || !isElementVisible(e, folders) || !isElementEditable(e, folders))
            continue;
        // The overlap is measured directly and must be strictly positive, so boxes that only touch
        // the marquee, and zero-sized ones, are left out. Example: a box spanning 0..10 and a
        // marquee spanning 10..20 give overlapW 0.
        const double overlapW = std::min(box->right(), rect.right()) - std::max(box->left(), rect.left());
        const double overlapH = std::min(box->bottom(), rect.bottom()) - std::max(box->top(), rect.top());
        if (overlapW > 0 && overlapH > 0)
            ids.push_back(e.id());
    }
    return ids;
}

} // namespace vellumo
