/*
 * Runs one crop session at a time on an image element of the canvas stage. A session starts from a
 * double-click, the C key or the crop model naming an element. It records the element's box and
 * raw crop so that cancel can put them back, and applies every drag, pan or wheel step as a live
 * patch. Validation commits the crop with one updateElement call. An application-wide event filter
 * turns keys and presses elsewhere in the stage's window into cancel, validate, reset or entry.
 * Painting shows the whole source through a set of halved, colour-filtered levels built on the
 * thread pool; a generation counter discards builds that are no longer wanted.
 */
#include "editor/canvas/CropTool.h"

#include "core/Futures.h"
#include "core/Timeouts.h"
#include "document/LayerModel.h"
#include "document/Template.h"
#include "editor/canvas/CanvasStage.h"
#include "editor/canvas/HitTesting.h"
#include "editor/canvas/StageImages.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/Geometry.h"
#include "editor/state/NewElements.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "kit/Theme.h"
#include "imaging/ImageCache.h"
#include "render/ColorMatrix.h"
#include "render/ImageDrawing.h"
#include "render/StyleFunctions.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QThreadPool>
#include <QWheelEvent>

#include <cmath>
#include <functional>

namespace vellumo {

namespace {

// True only when all four coordinates are finite, so rectangles holding NaN or infinity are
// refused before they reach a patch or a drawing.
bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// A source side counts only if it is finite and strictly positive; zero, negative or NaN sides
// make shown() fall back to the box size.
bool usable(double side)
{
    return std::isfinite(side) && side > 0;
}

// Widget pixels of a point given in the box's own canvas pixels (origin at
// its top-left corner, before rotation).
QTransform boxToScreen(const QRectF& box, double rotation, const StageTransform& view)
{
    // Steps compose so that a box point is first shifted by half the box, then scaled by zoom,
    // rotated and moved to the on-screen centre. For a 100×50 box at zoom 2 with no rotation, box
    // point (0,0) lands at centre − (100,50).
    const QPointF centre = view.toScreen(box.center());
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(rotation);
    t.scale(view.zoom, view.zoom);
    t.translate(-box.width() / 2, -box.height() / 2);
    return t;
}

// Filtering a whole large photo costs more than its finest detail is worth
// on screen: above this many pixels the filtered picture starts one level
// down.
constexpr qint64 MAX_FILTERED_FULL_PIXELS = qint64(4) << 20;
// Halving stops at this width or height.
constexpr int SMALLEST_LEVEL = 256;

} // namespace

// Parented to the stage, so it is destroyed with it.
CropTool::CropTool(TemplateModel& templates, SelectionModel& selection, CropModeModel& crop, ImageCache& images,
                   QThreadPool* pool, CanvasStage* stage)
    : QObject(stage), m_templates(templates), m_selection(selection), m_crop(crop), m_images(images), m_pool(pool),
      m_stage(stage)
{
    // Clearing the model's id drops the session, the gesture and the pictures. A new id starts a
    // session only if it differs from the running one: enter() has already started it, and
    // starting again would record the crop just stored on entry as the element's original.
    connect(&m_crop, &CropModeModel::croppingElementIdChanged, this, [this] {
        const auto& id = m_crop.croppingElementId();
        if (!id) {
            m_session.reset();
            m_gesture.reset();
            dropPictures();
        } else if (!m_session || m_session->id != *id) {
            sessionStarted(*id);
        }
        repaint();
    });
    // Any document change may end the session; see documentChanged.
    connect(&m_templates, &TemplateModel::templateChanged, this, &CropTool::documentChanged);
    // Application-wide, so keys and presses anywhere in the stage's window reach eventFilter.
    qApp->installEventFilter(this);
}

CropTool::~CropTool()
{
    qApp->removeEventFilter(this);
}

// ------------------------------------------------------------- session

std::optional<CropTool::Shown> CropTool::shown() const
{
    // Rebuilt from the current document on every call, so it always reflects the live patches. It
    // returns nothing when there is no session, or when the element is gone, is not an image or
    // has no drawable box.
    if (!m_session)
        return std::nullopt;
    const Element* e = m_templates.currentTemplate().findElement(m_session->id);
    if (!e || !e->is(ElementType::Image))
        return std::nullopt;
    const auto box = drawableBox(*e);
    if (!box)
        return std::nullopt;
    // The crop is a fraction of the source. A missing crop, or one with a non-finite or
    // non-positive size, means the whole source (0,0,1,1).
    QRectF crop = e->crop().value_or(QRectF(0, 0, 1, 1));
    if (!finite(crop) || !(crop.width() > 0) || !(crop.height() > 0))
        crop = QRectF(0, 0, 1, 1);
    // Source pixel size, read from the element's properties.
    double sw = e->numberOr("originalWidth", 0), sh = e->numberOr("originalHeight", 0);
    if (!usable(sw) || !usable(sh)) {
        // Without a known source size the image is taken at its box's shape.
        sw = box->width();
        sh = box->height();
    }
    // A non-finite rotation is taken as 0 degrees.
    return Shown{e, *box, crop, std::isfinite(e->rotation()) ? e->rotation() : 0, sw, sh};
}

// Refuses anything but a visible, editable image with a drawable box. Asking again for the element
// already being cropped returns true without restarting.
bool CropTool::enter(const std::string& id)
{
    const Template& doc = m_templates.currentTemplate();
    const Element* e = doc.findElement(id);
    if (!e || !e->is(ElementType::Image) || !isElementVisible(*e, doc.folderList())
        || !isElementEditable(*e, doc.folderList()) || !drawableBox(*e))
        return false;
    if (m_crop.croppingElementId() == id)
        return true;
    // The session exists before the model is told, so the model's change signal finds it already
    // running and does not start a second one.
    sessionStarted(id);
    m_crop.setCroppingElementId(id);
    return true;
}

// Any previous gesture and session are dropped first. The box and the raw crop JSON are kept as
// found, so cancel can restore them exactly, including the absence of a crop.
void CropTool::sessionStarted(const std::string& id)
{
    m_gesture.reset();
    m_session.reset();
    const Element* e = m_templates.currentTemplate().findElement(id);
    if (!e)
        return;
    Session s;
    s.id = id;
    // The document number lets documentChanged notice that a different document was loaded.
    s.document = m_templates.lireNumeroDocument();
    s.box = QRectF(e->x(), e->y(), e->width(), e->height());
    if (const Json* crop = e->get("crop"))
        s.crop = *crop;
    m_session = s;
    // An image with no stored crop gets the coverCrop of its box and source sizes stored live at
    // once. Because s.crop stays empty, cancel later removes it again.
    if (!e->crop()) {
        if (const auto now = shown())
            storeCrop(coverCrop(now->box.width(), now->box.height(), now->sourceWidth, now->sourceHeight));
    }
    // Read from now on, at the size the overlay's first frame shows it.
    if (const auto now = shown())
        pictureFor(*now, currentView());
}

// Bumping the generation past the old value makes a pending build's callbacks return early.
// Everything else in Pictures goes back to empty.
void CropTool::dropPictures()
{
    // A build still under way is for a picture no longer wanted.
    const std::uint64_t generation = m_pictures.generation + 1;
    m_pictures = {};
    m_pictures.generation = generation;
}

// The model's id is cleared last; its signal then finds no session and only repaints.
void CropTool::end()
{
    m_gesture.reset();
    m_session.reset();
    dropPictures();
    m_crop.setCroppingElementId(std::nullopt);
    repaint();
}

// Does nothing outside a session.
void CropTool::documentChanged()
{
    if (!m_session)
        return;
    // Another document loaded: nothing of this session belongs in it.
    if (m_templates.lireNumeroDocument() != m_session->document) {
        end();
        return;
    }
    // Ends when the element was removed or hidden. Editability is not checked again here.
    const Template& doc = m_templates.currentTemplate();
    const Element* e = doc.findElement(m_session->id);
    if (!e || !isElementVisible(*e, doc.folderList()))
        end();
}

// Without a drawable image it just ends.
void CropTool::validate()
{
    const auto s = shown();
    if (!s) {
        end();
        return;
    }
    // Id and crop are copied before the session is cleared, because shown() reads through
    // m_session.
    const std::string id = m_session->id;
    const QRectF crop = s->crop;
    // Clearing the session first means the templateChanged signal that updateElement emits reaches
    // documentChanged with no session to act on.
    m_gesture.reset();
    m_session.reset();
    // One step from the state before the session: every live change of the
    // session (box and crop) lands in it.
    m_templates.updateElement(id, Patch().set("crop", cropJson(crop)));
    end();
}

// Does nothing outside a session.
void CropTool::cancel()
{
    if (!m_session)
        return;
    // Copied, because m_session is reset before it is used.
    const Session s = *m_session;
    m_gesture.reset();
    m_session.reset();
    // Restores the start box and crop live, and only while the element still exists. A crop that
    // was absent at the start is unset again.
    if (m_templates.currentTemplate().findElement(s.id)) {
        Patch patch;
        patch.set("x", s.box.x()).set("y", s.box.y()).set("width", s.box.width()).set("height", s.box.height());
        if (s.crop)
            patch.set("crop", *s.crop);
        else
            patch.unset("crop");
        m_templates.updateElementLive(s.id, patch, false);
    }
    end();
}

// Stays in the session. The box recorded at the start is used when it is finite and non-empty,
// otherwise the current box; the crop is recomputed with coverCrop for that box.
void CropTool::reset()
{
    const auto s = shown();
    if (!s)
        return;
    m_gesture.reset();
    const QRectF box = finite(m_session->box) && m_session->box.width() > 0 && m_session->box.height() > 0
                           ? m_session->box
                           : s->box;
    store(box, coverCrop(box.width(), box.height(), s->sourceWidth, s->sourceHeight));
}

// Box and crop go out in one live patch. Nothing is stored outside a session or when either
// rectangle holds a non-finite value.
void CropTool::store(const QRectF& box, const QRectF& crop)
{
    if (!m_session || !finite(box) || !finite(crop))
        return;
    m_templates.updateElementLive(m_session->id,
                                  Patch()
                                      .set("x", box.x())
                                      .set("y", box.y())
                                      .set("width", box.width())
                                      .set("height", box.height())
                                      .set("crop", cropJson(crop)),
                                  false);
}

// Crop-only counterpart of store, used for panning and wheel zooming, where the box stays.
void CropTool::storeCrop(const QRectF& crop)
{
    if (!m_session || !finite(crop))
        return;
    m_templates.updateElementLive(m_session->id, Patch().set("crop", cropJson(crop)), false);
}

// ---------------------------------------------------------------- tool

bool CropTool::isActive() const
{
    // True only while a session exists and the crop model names the same element.
    return m_session.has_value() && m_crop.croppingElementId() == m_session->id;
}

// Depends on the session alone, not on the crop model.
bool CropTool::holdsElement(const std::string& id) const
{
    return m_session && m_session->id == id;
}

bool CropTool::drawsElement(const std::string& id) const
{
    // Until its picture is at hand the image shows as it is stored.
    return holdsElement(id) && (!m_pictures.levels.empty() || m_pictures.standIn);
}

// Other element types return false and are left to the caller.
bool CropTool::elementDoubleClicked(const Element& element)
{
    if (!element.is(ElementType::Image))
        return false;
    return enter(element.id());
}

StageTransform CropTool::currentView() const
{
    // With no stage, a default-constructed transform.
    return m_stage ? m_stage->view() : StageTransform{};
}

void CropTool::repaint()
{
    if (m_stage)
        m_stage->update();
}

// Undoes boxToScreen, then multiplies by zoom, so the point lies in the box's own axes but in
// widget pixels and handle reach stays the same at any zoom. Corners are tested before sides and
// sides before the picture, so a corner wins where they overlap.
CropTool::Hit CropTool::hitAt(const Shown& s, QPointF screen, const StageTransform& view) const
{
    bool invertible = false;
    const QTransform toBox = boxToScreen(s.box, s.rotation, view).inverted(&invertible);
    // A singular transform, for example at zoom 0, hits nothing.
    if (!invertible)
        return {};
    // In the box's own axes, in widget pixels.
    const QPointF p = toBox.map(screen) * view.zoom;
    const double w = s.box.width() * view.zoom, h = s.box.height() * view.zoom;
    // Half a corner handle plus 2 px of slack on each axis.
    const double reach = CORNER_HANDLE / 2 + 2;
    const std::pair<QPointF, ResizeHandle> corners[] = {{{0, 0}, ResizeHandle::NorthWest},
                                                        {{w, 0}, ResizeHandle::NorthEast},
                                                        {{w, h}, ResizeHandle::SouthEast},
                                                        {{0, h}, ResizeHandle::SouthWest}};
    for (const auto& [corner, handle] : corners)
        if (std::abs(p.x() - corner.x()) <= reach && std::abs(p.y() - corner.y()) <= reach)
            return Hit{Part::Corner, CropEdge::West, handle};
    // Side handles reach half their length along the side and half their thickness plus 3 px
    // across it.
    const double along = SIDE_HANDLE_LENGTH / 2, across = SIDE_HANDLE_THICKNESS / 2 + 3;
    if (std::abs(p.x() - w / 2) <= along && std::abs(p.y()) <= across)
        return Hit{Part::Edge, CropEdge::North};
    if (std::abs(p.x() - w / 2) <= along && std::abs(p.y() - h) <= across)
        return Hit{Part::Edge, CropEdge::South};
    if (std::abs(p.y() - h / 2) <= along && std::abs(p.x()) <= across)
        return Hit{Part::Edge, CropEdge::West};
    if (std::abs(p.y() - h / 2) <= along && std::abs(p.x() - w) <= across)
        return Hit{Part::Edge, CropEdge::East};
    // The picture part is the whole source as drawn, which can reach past the box. With crop
    // (0.25,0,0.5,1) on a 100-wide box at zoom 1 the source spans x −50 to 150, so pressing on its
    // dimmed part still pans.
    const double sourceW = w / s.crop.width(), sourceH = h / s.crop.height();
    const QRectF source(-s.crop.x() * sourceW, -s.crop.y() * sourceH, sourceW, sourceH);
    if (source.contains(p) || QRectF(0, 0, w, h).contains(p))
        return Hit{Part::Picture};
    return {};
}

// Any press on a part is consumed, but only a plain left press, not a double-click, starts a
// gesture. The gesture records the press point and the starting box and crop.
bool CropTool::mousePress(QMouseEvent* event, const StageTransform& view)
{
    const auto s = shown();
    if (!s)
        return false;
    const Hit hit = hitAt(*s, event->position(), view);
    if (hit.part == Part::None)
        return false;
    if (event->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress)
        m_gesture = Gesture{hit, event->position(), event->position(), s->box, s->crop};
    return true;
}

bool CropTool::mouseMove(QMouseEvent* event, const StageTransform& view)
{
    const auto s = shown();
    if (!s)
        return false;
    // Without a gesture this only sets the hover cursor; sides get horizontal or vertical arrows,
    // corners diagonal ones.
    if (!m_gesture) {
        const Hit hit = hitAt(*s, event->position(), view);
        if (!m_stage || hit.part == Part::None)
            return false;
        Qt::CursorShape cursor = Qt::SizeAllCursor;
        if (hit.part == Part::Edge)
            cursor = hit.edge == CropEdge::West || hit.edge == CropEdge::East ? Qt::SizeHorCursor : Qt::SizeVerCursor;
        else if (hit.part == Part::Corner)
            cursor = hit.handle == ResizeHandle::NorthWest || hit.handle == ResizeHandle::SouthEast ? Qt::SizeFDiagCursor
                                                                                                    : Qt::SizeBDiagCursor;
        m_stage->setCursor(cursor);
        return true;
    }
    Gesture& g = *m_gesture;
    // A non-positive zoom is taken as 1 so the screen-to-canvas division cannot fail.
    const double zoom = view.zoom > 0 ? view.zoom : 1;
    switch (g.hit.part) {
    // Incremental: each step since the last point is rotated into box axes and panned from the
    // current crop, then the last point moves on.
    case Part::Picture: {
        const QPointF step = (event->position() - g.lastScreen) / zoom;
        g.lastScreen = event->position();
        const QPointF d = rotateVector(step.x(), step.y(), -s->rotation);
        storeCrop(panCrop(s->crop, d.x(), d.y(), s->box.width(), s->box.height()));
        break;
    }
    // Measured from the press and applied to the starting box and crop, so the steps never
    // accumulate. dragCropEdge returns the new box and crop together.
    case Part::Edge: {
        const QPointF total = (event->position() - g.pressScreen) / zoom;
        const QPointF d = rotateVector(total.x(), total.y(), -s->rotation);
        const CroppedBox trimmed = dragCropEdge(g.hit.edge, d.x(), d.y(), g.startBox, s->rotation, g.startCrop);
        store(trimmed.box, trimmed.crop);
        break;
    }
    // Aspect is kept when the element locks it or Shift is held. The crop is refitted from the
    // starting crop to the new box size.
    case Part::Corner: {
        const QPointF d = (event->position() - g.pressScreen) / zoom;
        const bool keep = s->element->lockAspectRatio() || (event->modifiers() & Qt::ShiftModifier);
        const QRectF box = resizeBox(g.hit.handle, g.startBox, d.x(), d.y(), keep, minimumResizeSize(*s->element));
        store(box, refitCrop(g.startCrop, g.startBox.width(), g.startBox.height(), box.width(), box.height(),
                             s->sourceWidth, s->sourceHeight, s->element->boolean("lockAspectRatio")));
        break;
    }
    case Part::None:
        break;
    }
    return true;
}

// Without a gesture, a release is consumed only when it lands on a part.
bool CropTool::mouseRelease(QMouseEvent* event, const StageTransform& view)
{
    if (!m_gesture)
        return shown() && hitAt(*shown(), event->position(), view).part != Part::None;
    // Nothing is stored here: the session is one step, taken on validation.
    m_gesture.reset();
    return true;
}

// Only over a part. A wheel turn with no vertical delta is consumed without change; the sign of
// the delta picks the factor.
bool CropTool::wheel(QWheelEvent* event, const StageTransform& view)
{
    const auto s = shown();
    if (!s || hitAt(*s, event->position(), view).part == Part::None)
        return false;
    const int dy = event->angleDelta().y();
    if (dy == 0)
        return true;
    const double factor = dy > 0 ? WHEEL_UP_FACTOR : WHEEL_DOWN_FACTOR;
    storeCrop(zoomCrop(s->crop, factor, s->box.width(), s->box.height(), s->sourceWidth, s->sourceHeight));
    return true;
}

// ---------------------------------------------------------------- keys

bool CropTool::typingInField() const
{
    // Keys that double as typing are ignored while focus is in a text, spin, list or combo widget.
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        || qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QAbstractItemView*>(focus)
        || qobject_cast<QComboBox*>(focus);
}

// Called once with overrideOnly for the ShortcutOverride, where accepting claims the key ahead of
// shortcuts, and again for the KeyPress, which runs the action. Escape cancels even while typing.
// Enter validates and R resets. C enters crop for a single selected, visible, editable image when
// no crop is running.
bool CropTool::keyPressed(QKeyEvent* event, bool overrideOnly)
{
    if (!m_stage || !m_stage->isVisible())
        return false;
    const bool field = typingInField();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    std::function<void()> action;
    if (isActive()) {
        if (event->key() == Qt::Key_Escape)
            action = [this] { cancel(); };
        else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !field)
            action = [this] { validate(); };
        else if (event->key() == Qt::Key_R && !command && !field)
            action = [this] { reset(); };
    } else if (event->key() == Qt::Key_C && !command && !field && !m_crop.croppingElementId()) {
        const auto& ids = m_selection.selectedElementIds();
        const Template& doc = m_templates.currentTemplate();
        const Element* e = ids.size() == 1 ? doc.findElement(ids.front()) : nullptr;
        if (e && e->is(ElementType::Image) && isElementVisible(*e, doc.folderList())
            && isElementEditable(*e, doc.folderList()) && drawableBox(*e)) {
            const std::string id = e->id();
            action = [this, id] { enter(id); };
        }
    }
    if (!action)
        return false;
    // Accepted on both passes, so the override claims the key.
    event->accept();
    if (!overrideOnly)
        action();
    return true;
}

// A press on the stage over one of the overlay's parts is left to the stage's mouse handling. A
// press anywhere else in the window validates and keeps the crop.
bool CropTool::pressedOutside(QObject* watched, QMouseEvent* event)
{
    if (!isActive())
        return false;
    if (watched == m_stage.data())
        if (const auto s = shown(); s && hitAt(*s, event->position(), currentView()).part != Part::None)
            return false;
    validate();
    return false;   // the press goes on to what it reached
}

// Only key, shortcut-override, press and double-click events, and only for widgets in the stage's
// window.
bool CropTool::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::MouseButtonPress
        && type != QEvent::MouseButtonDblClick)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_stage || widget->window() != m_stage->window())
        return false;
    // Exceptions are logged and swallowed, returning false, so none escapes into Qt's event
    // dispatch and the event continues.
    try {
        if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)
            return keyPressed(static_cast<QKeyEvent*>(event), type == QEvent::ShortcutOverride);
        return pressedOutside(watched, static_cast<QMouseEvent*>(event));
    } catch (const std::exception& e) {
        qWarning() << "[crop]" << e.what();
        return false;
    }
}

// ------------------------------------------------------------- drawing

const QImage* CropTool::pictureFor(const Shown& s, const StageTransform& view)
{
    // Pictures start over when the source text or the colour filter's CSS key changes.
    const ImageSourcePtr src = s.element->src();
    if (!src)
        return nullptr;
    Pictures& p = m_pictures;
    const ColorFilter filter = colorAdjustFilter(colorAdjustOf(*s.element));
    const std::string filterKey = colorFilterCss(filter);
    if (!p.source || !p.source->sameText(*src) || p.filterKey != filterKey) {
        const std::uint64_t generation = p.generation + 1;
        p = {};
        p.generation = generation;
        p.source = src;
        p.filterKey = filterKey;
    }
    const ImageNeed need = overlayNeed(s, view);
    // A build starts when none is running, none has failed, and nothing is held or what is held is
    // too small.
    if (!p.building && !p.broken && (p.levels.empty() || wantsLargerRead(need)))
        buildPictures(src, filter, need);
    // While no levels exist, the cache's decode is borrowed, but only when no filter would change
    // its colours.
    if (p.levels.empty()) {
        // Meanwhile the cache's decode itself, when its colours need no filter.
        if (!p.standIn && filter.empty())
            p.standIn = m_images.cached(src, need);
        return p.standIn && !p.standIn->isNull() ? p.standIn.get() : nullptr;
    }
    // The smallest level still as wide as the picture shows.
    const double deviceWidth = s.box.width() / s.crop.width() * view.deviceScale();
    std::size_t level = 0;
    while (level + 1 < p.levels.size() && p.levels[level + 1].width() >= deviceWidth)
        ++level;
    // Skips null levels, such as the full-size level left empty for a large filtered photo.
    while (level + 1 < p.levels.size() && p.levels[level].isNull())
        ++level;
    return p.levels[level].isNull() ? nullptr : &p.levels[level];
}

ImageNeed CropTool::overlayNeed(const Shown& s, const StageTransform& view) const
{
    // The whole source as the overlay draws it, as the stage asks for the
    // image once it is cropped so: on entry the stage's own decode serves.
    return StageImages::stageNeed(m_images, imageNeedFor(*s.element, s.box.size() * view.deviceScale()));
}

// True when the wanted read exceeds the held read by more than a quarter on either side. With 1000
// held, 1250 is not enough and 1251 is.
bool CropTool::wantsLargerRead(const ImageNeed& need) const
{
    const Pictures& p = m_pictures;
    if (p.levels.empty() || !p.source)
        return false;
    const std::optional<QSize> wanted = m_images.decodeSize(p.source, need);
    // A level of a raster picture is twice the next; a vector one is drawn
    // at any size, and is drawn again only once shown a quarter larger.
    return wanted && (wanted->width() * 4 > p.read.width() * 5 || wanted->height() * 4 > p.read.height() * 5);
}

// Ready once levels exist and no build runs, and either the last build failed, there is no
// session, or the held read is large enough.
bool CropTool::picturesReady() const
{
    const Pictures& p = m_pictures;
    if (p.levels.empty() || p.building)
        return false;
    const auto s = shown();
    return p.broken || !s || !wantsLargerRead(overlayNeed(*s, currentView()));
}

// The first non-null level, the largest because levels go from largest to smallest; an empty size
// when there is none.
QSize CropTool::pictureSize() const
{
    for (const QImage& level : m_pictures.levels)
        if (!level.isNull())
            return level.size();
    return {};
}

// The generation is captured now, and the callbacks compare it, so a result for a dropped or
// replaced picture is ignored.
void CropTool::buildPictures(const ImageSourcePtr& src, const ColorFilter& filter, const ImageNeed& need)
{
    Pictures& p = m_pictures;
    p.building = true;
    const std::uint64_t generation = p.generation;
    ImageCache& cache = m_images;
    struct Built
    {
        QSize read;
        std::vector<QImage> levels;
    };
    QFuture<Built> future = runOnPool(m_pool, [&cache, src, filter, need] {
        Built built;
        const ImagePtr decoded = cache.decode(src, need);
        if (!decoded || decoded->isNull())
            return built;
        built.read = decoded->size();
        const auto filtered = [&filter](const QImage& image) {
            if (filter.empty())
                return image;
            QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            applyColorFilter(copy, filter);
            return copy;
        };
        QImage current = *decoded;
        // Level 0 is the full decode, filtered, unless a filter applies and the decode exceeds
        // 4,194,304 pixels; then it stays a null placeholder.
        built.levels.push_back(filter.empty() || qint64(current.width()) * current.height() <= MAX_FILTERED_FULL_PIXELS
                                   ? filtered(current)
                                   : QImage());
        // A 3000×2000 decode gives 1500×1000, 750×500 and 375×250, then stops because 250 is not
        // above 256.
        while (current.width() > SMALLEST_LEVEL && current.height() > SMALLEST_LEVEL) {
            current = halveImage(current);
            built.levels.push_back(filtered(current));
        }
        return built;
    });
    whenSettled(
        future, this,
        [this, generation](Built built) {
            if (generation != m_pictures.generation)
                return;
            Pictures& p = m_pictures;
            p.building = false;
            // An empty result marks the pictures broken, which stops further builds until they are
            // reset. Levels already held stay.
            if (built.levels.empty()) {
                // Nothing to draw, or nothing larger: what is held stays.
                p.broken = true;
                return;
            }
            p.read = built.read;
            p.levels = std::move(built.levels);
            p.standIn.reset();
            repaint();
        },
        [this, generation](std::exception_ptr) {
            if (generation != m_pictures.generation)
                return;
            m_pictures.building = false;
            m_pictures.broken = true;
        });
}

// The picture is drawn in box axes with the source offset by the crop. Then everything but the box
// is darkened, the box is outlined and the handles are drawn.
void CropTool::paint(QPainter& painter, const StageTransform& view)
{
    const auto s = shown();
    if (!s)
        return;
    const QTransform toScreen = boxToScreen(s->box, s->rotation, view);
    const double sourceW = s->box.width() / s->crop.width(), sourceH = s->box.height() / s->crop.height();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const QImage* picture = pictureFor(*s, view)) {
        // The cache's decode, drawn only until its halved levels are made,
        // is sampled without smoothing: smoothing it costs a frame.
        if (m_pictures.levels.empty())
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setWorldTransform(toScreen);
        painter.drawImage(QRectF(-s->crop.x() * sourceW, -s->crop.y() * sourceH, sourceW, sourceH), *picture);
        painter.resetTransform();
    }

    // The box's corners in screen coordinates.
    const QPolygonF box = toScreen.map(QPolygonF(QRectF(0, 0, s->box.width(), s->box.height())));
    QPainterPath outside;
    outside.addRect(QRectF(painter.device() ? QRectF(0, 0, painter.device()->width(), painter.device()->height())
                                            : QRectF()));
    QPainterPath inside;
    inside.addPolygon(box);
    // Half-transparent black covers the device outside the box, including the part of the source
    // drawn past it.
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 128));

    const QColor accent = Theme::color(QStringLiteral("--accent-primary"));
    const QColor secondary = Theme::color(QStringLiteral("--accent-secondary"));
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(box);

    // Handles are sized in screen pixels, so they keep their size at any zoom, and they are turned
    // with the box.
    const auto handle = [&](QPointF at, QSizeF size, const QColor& fill) {
        painter.save();
        painter.translate(at);
        painter.rotate(s->rotation);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), 2, 2);
        painter.restore();
    };
    const double w = s->box.width(), h = s->box.height();
    // The wide shape goes on the north and south sides, the tall one on the west and east.
    const QSizeF across(SIDE_HANDLE_LENGTH, SIDE_HANDLE_THICKNESS), along(SIDE_HANDLE_THICKNESS, SIDE_HANDLE_LENGTH);
    handle(toScreen.map(QPointF(w / 2, 0)), across, secondary);
    handle(toScreen.map(QPointF(w / 2, h)), across, secondary);
    handle(toScreen.map(QPointF(0, h / 2)), along, secondary);
    handle(toScreen.map(QPointF(w, h / 2)), along, secondary);
    for (const QPointF corner : {QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)})
        handle(toScreen.map(corner), QSizeF(CORNER_HANDLE, CORNER_HANDLE), accent);
    painter.restore();
}

} // namespace vellumo

#include "moc_CropTool.cpp"
