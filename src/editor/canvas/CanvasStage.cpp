#include "editor/canvas/CanvasStage.h"

#include "core/Timeouts.h"
#include "document/LayerModel.h"
#include "document/PrintFormats.h"
#include "editor/canvas/CanvasDecorations.h"
#include "editor/canvas/CropTool.h"
#include "editor/canvas/HitTesting.h"
#include "editor/canvas/Snapping.h"
#include "editor/canvas/StageImages.h"
#include "editor/canvas/StagePainting.h"
#include "editor/canvas/StageTextEditor.h"
#include "editor/canvas/StageTool.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "fonts/FontFaceSet.h"
#include "frame/base/I18n.h"
#include "frame/base/Theme.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageDecoder.h"
#include "imaging/QtColor.h"
#include "render/DuotoneTexture.h"
#include "render/PaintExtent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <unordered_set>

namespace vellumo {

// Where the canvas lies this frame. "Canvas device" pixels are canvas
// pixels times the device scale, the canvas's corner at 0, 0.
struct CanvasStage::FrameAreas
{
    StageTransform view;
    double scale = 1;
    double dpr = 1;
    QPoint origin;          // the canvas's corner in the widget's device pixels
    QRect canvas;           // canvas device pixels
    QRect visible;          // the shown part of the canvas
    QRect work;             // the shown part where elements are drawn
    std::optional<QRect> copy;   // the shown part of a mirror copy
    QPoint shift;           // from the work half to the copy
    QRectF shownCanvas;     // the shown part in canvas pixels

    // What of an element drawn `offset` away from its place can show.
    QRect reach(QPoint offset) const
    {
        QRect r = work;
        if (copy)
            r |= copy->translated(-shift);
        return r.translated(-offset);
    }
};

namespace {

QRect scaledOut(const QRectF& rect, double scale)
{
    if (rect.isEmpty())
        return {};
    return QRectF(rect.topLeft() * scale, rect.size() * scale).toAlignedRect();
}

QRect grown(const QRect& rect, int by)
{
    return rect.isEmpty() ? rect : rect.adjusted(-by, -by, by, by);
}

bool sameGeometry(const Element& a, const Element& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height()
        && a.rotation() == b.rotation();
}

// A raster drawn `offset` device pixels from its place, at the frame's scale.
void blit(QPainter& painter, const QImage& image, const QRect& covered, double rasterScale, double scale, QPoint at)
{
    if (image.isNull())
        return;
    if (rasterScale == scale) {
        painter.drawImage(at + covered.topLeft(), image);
        return;
    }
    // Another zoom's raster while this zoom's is built.
    const double f = scale / rasterScale;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(at) + QPointF(covered.topLeft()) * f, QSizeF(covered.size()) * f), image);
    painter.restore();
}

// Whether a picture covering `covered` at `from` can stand in for one at
// `to` during a zoom gesture: not enlarged beyond `maxEnlargement`, and
// covering `needed` (device pixels at `to`) but for the edge pixel that
// rounding leaves.
bool scaledCovers(const QRect& covered, double from, const QRect& needed, double to,
                  double maxEnlargement = CanvasStage::MAX_GESTURE_ENLARGEMENT)
{
    if (covered.isEmpty() || !(from > 0) || to > from * maxEnlargement)
        return false;
    const double f = to / from;
    const QRectF scaled(QPointF(covered.topLeft()) * f, QSizeF(covered.size()) * f);
    return scaled.adjusted(-2, -2, 2, 2).contains(QRectF(needed));
}

// The stage's raster builds and picture decodes. Qt's own image scaling and
// transformed fills on the interface thread hand their pieces to the global
// pool and wait for them: with the stage's builds filling that pool, a frame
// of a zoom gesture waited for builds to end.
QThreadPool* stageWorkers()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("stageWorkers"));
        pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    }
    return pool;
}

} // namespace

CanvasStage::CanvasStage(TemplateModel& templates, SelectionModel& selection, CropModeModel& crop, QWidget* parent)
    : CanvasStage(templates, selection, crop, Dependencies{}, parent)
{
}

CanvasStage::CanvasStage(TemplateModel& templates, SelectionModel& selection, CropModeModel& crop,
                         Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_templates(templates), m_selection(selection), m_crop(crop), m_deps(std::move(dependencies)),
      m_gestures(templates, selection)
{
    setObjectName(QStringLiteral("canvasStage"));
    setProperty("class", QStringLiteral("canvas-stage"));
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);

    if (!m_deps.pool)
        m_deps.pool = stageWorkers();
    if (!m_deps.fontFamilies) {
        if (FontFaceSet* faces = m_deps.faces)
            m_deps.fontFamilies = [faces](const QString& family) { return faces->qtFamilies(family); };
        else
            m_deps.fontFamilies = defaultQtFamilies;
    }
    if (!m_deps.loadTexture)
        m_deps.loadTexture = [](const QString&, const QString&, int) { return QtFuture::makeReadyFuture(QImage()); };
    if (!m_deps.reportFondUnavailable)
        m_deps.reportFondUnavailable = [](const QString&, const QString&) {};

    if (m_deps.images) {
        m_images = std::make_shared<StageImages>(*m_deps.images);
    } else {
        // A cache of the stage's own, kept while its pictures are in use.
        auto own = std::make_shared<ImageCache>();
        m_deps.images = own.get();
        m_images = std::shared_ptr<StageImages>(new StageImages(*own), [own](StageImages* images) { delete images; });
    }
    m_compositions = makeImageCompositions();
    m_rasters = new ElementRasters(this);
    m_rasters->setPool(m_deps.pool);
    m_rasters->setCapacityBytes(m_deps.rasterCapacityBytes);
    m_background = new StageBackground(m_deps.loadTexture, m_deps.reportFondUnavailable, this);
    m_zoomSettle = new QTimer(this);
    m_zoomSettle->setSingleShot(true);
    m_zoomSettle->setInterval(ZOOM_SETTLE_MS);
    connect(m_zoomSettle, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // A timer rather than a posted update: the window answers its input
    // between one frame's share of a large layout and the next.
    m_measureMore = new QTimer(this);
    m_measureMore->setSingleShot(true);
    m_measureMore->setInterval(0);
    connect(m_measureMore, &QTimer::timeout, this, qOverload<>(&QWidget::update));

    m_gestures.setDisabled([this](const std::string& id) { return isDisabled(id); });
    m_gestures.setChanged([this] { update(); });
    m_gestures.setDoubleClicked([this](const std::string& id) { elementDoubleClicked(id); });
    m_gestures.setSnapping(makeDragSnap(m_templates, m_selection), makeResizeSnap(m_templates, m_selection));
    m_cropTool = new CropTool(m_templates, m_selection, m_crop, *m_deps.images, this);
    addTool(m_cropTool);

    connect(&m_templates, &TemplateModel::templateChanged, this, &CanvasStage::documentChanged);
    connect(&m_selection, &SelectionModel::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(&m_selection, &SelectionModel::dragDeltaChanged, this, qOverload<>(&QWidget::update));
    connect(&m_selection, &SelectionModel::resizeGroupStateChanged, this, qOverload<>(&QWidget::update));
    connect(&m_crop, &CropModeModel::croppingElementIdChanged, this, [this] {
        leaveCropModeIfGone();
        update();
    });
    connect(m_rasters, &ElementRasters::rasterReady, this, qOverload<>(&QWidget::update));
    connect(m_background, &StageBackground::textureChanged, this, qOverload<>(&QWidget::update));
    if (m_deps.faces)
        connect(m_deps.faces, &FontFaceSet::facesChanged, this, &CanvasStage::invalidateLooks);
    Theme::onChanged(this, [this] { update(); });
    I18n::bind(this, [this] {
        m_workLabel = I18n::t(QStringLiteral("canvas.mirrorZone"));
        m_copyLabel = I18n::t(QStringLiteral("canvas.mirrorCopy"));
        m_previewBadge = I18n::t(QStringLiteral("photozone.previewBadge"));
        invalidateLooks();
    });

    // The snapping reports its guides here; the latest report is drawn with
    // the next frame.
    m_selection.setSnapOverlayUpdater(this, [this](const std::vector<SnapLine>& lines, const std::vector<GapGuide>& guides) {
        m_snapLines = lines;
        m_gapGuides = guides;
        update();
    });

    m_background->follow(m_templates.currentTemplate().canvas);
    resize(sizeHint());
}

CanvasStage::~CanvasStage()
{
    m_gestures.cancel();
    // A field still open keeps its text, as leaving it would, and goes now:
    // left to the widget teardown, its focus leaving would reach this stage
    // after its members are gone.
    if (StageTextEditor* editor = m_editor) {
        m_editor = nullptr;
        editor->disconnect(this);
        const std::string id = editor->elementId();
        const QString text = editor->toPlainText();
        const bool changed = text != editor->original();
        delete editor;
        disconnect(&m_templates, nullptr, this, nullptr);
        if (changed && m_templates.currentTemplate().findElement(id))
            m_templates.updateElement(id, Patch().set("content", text.toStdString()));
    }
}

// ------------------------------------------------------------------ view

void CanvasStage::setZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    zoom = std::clamp(zoom, 0.1, 3.0);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    m_zoomSettle->start();
    viewChanged();
}

bool CanvasStage::isZooming() const
{
    return m_zoomSettle->isActive();
}

void CanvasStage::setShowPreviews(bool show)
{
    if (show == m_showPreviews)
        return;
    m_showPreviews = show;
    m_inputs.reset();
    update();
}

QSize CanvasStage::sizeHint() const
{
    const Canvas& canvas = m_templates.currentTemplate().canvas;
    const double w = std::isfinite(canvas.width()) ? std::max(0.0, canvas.width()) : 0;
    const double h = std::isfinite(canvas.height()) ? std::max(0.0, canvas.height()) : 0;
    const auto side = [&](double v) { return int(std::min(1e6, std::ceil(v * m_zoom))) + 2 * CANVAS_MARGIN; };
    return QSize(side(w), side(h));
}

StageTransform CanvasStage::view() const
{
    StageTransform v;
    v.zoom = m_zoom;
    v.devicePixelRatio = devicePixelRatioF();
    const QSize content = sizeHint();
    const double ox = std::max<double>(CANVAS_MARGIN, CANVAS_MARGIN + (width() - content.width()) / 2.0);
    const double oy = std::max<double>(CANVAS_MARGIN, CANVAS_MARGIN + (height() - content.height()) / 2.0);
    // On a whole device pixel, so that rasters are laid pixel for pixel.
    const double dpr = v.devicePixelRatio;
    v.origin = QPointF(std::round(ox * dpr) / dpr, std::round(oy * dpr) / dpr);
    return v;
}

void CanvasStage::viewChanged()
{
    updateGeometry();
    if (!parentWidget() || !parentWidget()->layout())
        resize(sizeHint());
    if (m_editor)
        if (const Element* e = m_templates.currentTemplate().findElement(m_editor->elementId()))
            m_editor->place(*e, view(), stageDefaultTextColor(*paintInputs()));
    update();
}

void CanvasStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_editor)
        if (const Element* e = m_templates.currentTemplate().findElement(m_editor->elementId()))
            m_editor->place(*e, view(), stageDefaultTextColor(*paintInputs()));
}

void CanvasStage::addTool(StageTool* tool)
{
    if (tool && std::find(m_tools.begin(), m_tools.end(), tool) == m_tools.end())
        m_tools.push_back(tool);
    update();
}

void CanvasStage::removeTool(StageTool* tool)
{
    m_tools.erase(std::remove(m_tools.begin(), m_tools.end(), tool), m_tools.end());
    update();
}

bool CanvasStage::toolTakes(QMouseEvent* event, bool (StageTool::*handler)(QMouseEvent*, const StageTransform&),
                            const StageTransform& view)
{
    for (StageTool* tool : activeTools())
        if ((tool->*handler)(event, view)) {
            event->accept();
            return true;
        }
    return false;
}

std::vector<StageTool*> CanvasStage::activeTools() const
{
    std::vector<StageTool*> tools;
    for (auto it = m_tools.rbegin(); it != m_tools.rend(); ++it)
        if ((*it)->isActive())
            tools.push_back(*it);
    return tools;
}

// -------------------------------------------------------------- document

void CanvasStage::documentChanged()
{
    const Template& doc = m_templates.currentTemplate();
    m_gestures.documentChanged();
    leaveCropModeIfGone();
    m_inputs.reset();

    std::unordered_set<std::string> ids;
    for (const Element& e : doc.elements)
        ids.insert(e.id());
    m_rasters->keepOnly(ids);
    for (auto it = m_live.begin(); it != m_live.end();)
        it = ids.count(it->first) ? std::next(it) : m_live.erase(it);
    for (auto it = m_extents.begin(); it != m_extents.end();)
        it = ids.count(it->first) ? std::next(it) : m_extents.erase(it);
    if (m_hoveredZone.size() && !ids.count(m_hoveredZone))
        m_hoveredZone.clear();

    if (m_editor) {
        const Element* e = doc.findElement(m_editor->elementId());
        if (!e || !e->is(ElementType::Text) || !isElementVisible(*e, doc.folderList()))
            closeTextEditor();
        else
            m_editor->place(*e, view(), stageDefaultTextColor(*paintInputs()));
    }
    m_background->follow(doc.canvas);
    setProperty("class", doc.canvas.showZoneOutline() ? QStringLiteral("canvas-stage")
                                                      : QStringLiteral("canvas-stage hide-zone-outline"));
    if (sizeHint() != size())
        viewChanged();
    update();
}

void CanvasStage::invalidateLooks()
{
    ++m_generation;
    m_inputs.reset();
    update();
}

void CanvasStage::leaveCropModeIfGone()
{
    const auto& id = m_crop.croppingElementId();
    if (!id)
        return;
    const Template& doc = m_templates.currentTemplate();
    const Element* e = doc.findElement(*id);
    if (!e || !isElementVisible(*e, doc.folderList()))
        m_crop.setCroppingElementId(std::nullopt);
}

bool CanvasStage::isDisabled(const std::string& id) const
{
    if (m_editor && m_editor->elementId() == id)
        return true;
    if (m_crop.croppingElementId() == id)
        return true;
    return std::any_of(m_tools.begin(), m_tools.end(), [&](StageTool* t) { return t->isActive() && t->holdsElement(id); });
}

const std::shared_ptr<const StagePaintInputs>& CanvasStage::paintInputs()
{
    if (!m_inputs) {
        StageLooks looks;
        looks.showPreviews = m_showPreviews;
        looks.hoveredZone = m_hoveredZone;
        looks.previewBadge = m_previewBadge;
        looks.generation = m_generation;
        m_inputs = makeStagePaintInputs(m_templates.currentTemplate(), m_deps.fontFamilies, m_images, m_compositions, looks);
    }
    return m_inputs;
}

std::uint64_t CanvasStage::lookOf(const Element& element)
{
    return stageLookOf(*paintInputs(), element);
}

// --------------------------------------------------------------- editing

StageTextEditor* CanvasStage::textEditor() const
{
    return m_editor;
}

std::optional<std::string> CanvasStage::editedTextId() const
{
    if (m_editor)
        return m_editor->elementId();
    return std::nullopt;
}

void CanvasStage::editText(const std::string& id)
{
    const Template& doc = m_templates.currentTemplate();
    const Element* e = doc.findElement(id);
    if (!e || !e->is(ElementType::Text) || !isElementVisible(*e, doc.folderList())
        || !isElementEditable(*e, doc.folderList()) || !drawableBox(*e))
        return;
    closeTextEditor();
    auto* editor = new StageTextEditor(*e, m_deps.fontFamilies, this);
    m_editor = editor;
    editor->show();
    editor->place(*e, view(), stageDefaultTextColor(*paintInputs()));
    connect(editor, &StageTextEditor::committed, this, [this, editor](const QString& text) {
        const std::string id = editor->elementId();
        closeTextEditor();
        m_templates.updateElement(id, Patch().set("content", text.toStdString()));
    });
    connect(editor, &StageTextEditor::closed, this, [this, editor] {
        if (m_editor == editor)
            closeTextEditor();
    });
    editor->setFocus(Qt::OtherFocusReason);
    update();
}

void CanvasStage::closeTextEditor()
{
    if (!m_editor)
        return;
    StageTextEditor* editor = m_editor;
    m_editor = nullptr;
    // Dropped here, the field's own closing (its focus leaving as it hides)
    // must not store anything.
    editor->disconnect(this);
    // Closing may come from the editor's own focus or key handler.
    editor->hide();
    editor->deleteLater();
    update();
}

void CanvasStage::elementDoubleClicked(const std::string& id)
{
    const Template& doc = m_templates.currentTemplate();
    const Element* e = doc.findElement(id);
    if (!e || !isElementEditable(*e, doc.folderList()))
        return;
    for (auto it = m_tools.rbegin(); it != m_tools.rend(); ++it)
        if ((*it)->elementDoubleClicked(*e))
            return;
    if (e->is(ElementType::Text) && !isDisabled(id))
        editText(id);
}

// ----------------------------------------------------------------- mouse

void CanvasStage::mousePressEvent(QMouseEvent* event)
{
    const StageTransform v = view();
    if (toolTakes(event, &StageTool::mousePress, v))
        return;
    if (event->button() != Qt::LeftButton)
        return;
    m_gestures.setView(v);
    m_shiftHeld = event->modifiers() & Qt::ShiftModifier;
    m_gestures.press({event->position(), event->modifiers()});
    updateCursor(event->position());
}

void CanvasStage::mouseDoubleClickEvent(QMouseEvent* event)
{
    const StageTransform v = view();
    if (toolTakes(event, &StageTool::mousePress, v))
        return;
    if (event->button() != Qt::LeftButton)
        return;
    m_gestures.setView(v);
    m_gestures.doublePress({event->position(), event->modifiers()});
    updateCursor(event->position());
}

void CanvasStage::mouseMoveEvent(QMouseEvent* event)
{
    const StageTransform v = view();
    if (toolTakes(event, &StageTool::mouseMove, v))
        return;
    m_shiftHeld = event->modifiers() & Qt::ShiftModifier;
    if (m_gestures.inGesture()) {
        m_gestures.setView(v);
        m_gestures.move({event->position(), event->modifiers()});
    } else {
        updateHover(event->position());
    }
    updateCursor(event->position());
}

void CanvasStage::mouseReleaseEvent(QMouseEvent* event)
{
    const StageTransform v = view();
    if (toolTakes(event, &StageTool::mouseRelease, v))
        return;
    if (event->button() != Qt::LeftButton)
        return;
    m_gestures.setView(v);
    m_shiftHeld = event->modifiers() & Qt::ShiftModifier;
    m_gestures.release({event->position(), event->modifiers()});
    updateCursor(event->position());
}

bool CanvasStage::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        m_gestures.setView(view());
        for (const StageGestures::Frame& f : m_gestures.selectionFrames()) {
            const auto part = f.frame.partAt(help->pos(), m_gestures.view());
            if (part && part->isRotate()) {
                QToolTip::showText(help->globalPos(), I18n::t(QStringLiteral("canvas.rotateHandleTooltip")), this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void CanvasStage::wheelEvent(QWheelEvent* event)
{
    const StageTransform v = view();
    for (StageTool* tool : activeTools())
        if (tool->wheel(event, v)) {
            event->accept();
            return;
        }
    event->ignore();   // the viewport scrolls or zooms
}

void CanvasStage::keyPressEvent(QKeyEvent* event)
{
    for (StageTool* tool : activeTools())
        if (tool->keyPress(event)) {
            event->accept();
            return;
        }
    if (event->key() == Qt::Key_Shift) {
        m_shiftHeld = true;
        update();   // the "1:1" badge follows Shift
    }
    event->ignore();
}

void CanvasStage::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift) {
        m_shiftHeld = false;
        update();
    }
    event->ignore();
}

void CanvasStage::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_hoveredZone.empty()) {
        m_hoveredZone.clear();
        m_inputs.reset();
        update();
    }
}

void CanvasStage::updateHover(QPointF position)
{
    const Template& doc = m_templates.currentTemplate();
    const Element* e = elementAt(doc, view().toCanvas(position));
    const std::string zone = e && e->is(ElementType::PhotoZone) ? e->id() : std::string();
    if (zone == m_hoveredZone)
        return;
    m_hoveredZone = zone;
    m_inputs.reset();
    update();
}

void CanvasStage::updateCursor(QPointF position)
{
    if (m_gestures.isDragging()) {
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (m_gestures.inGesture())
        return;
    m_gestures.setView(view());
    setCursor(m_gestures.cursorAt(position));
}

// --------------------------------------------------------------- decoding

void CanvasStage::startDecodes()
{
    for (StageImages::Request& request : m_images->takeRequests()) {
        const bool under = std::any_of(m_decoding.begin(), m_decoding.end(), [&](const Decoding& d) {
            return d.source->sameText(*request.source) && d.drawnSize == request.drawnSize;
        });
        if (under)
            continue;
        QFuture<ImagePtr> future = m_images->cache().decodeAsync(request.source, request.drawnSize, m_deps.pool);
        m_decoding.push_back(Decoding{request.source, request.drawnSize, future});
        const ImageSourcePtr source = request.source;
        const QSize size = request.drawnSize;
        whenSettled(future, this, [this, source, size](ImagePtr image) { decoded(source, size, image); },
                    [this, source, size](std::exception_ptr) { decoded(source, size, nullptr); });
    }
}

void CanvasStage::decoded(const ImageSourcePtr& source, QSize drawnSize, const ImagePtr& image)
{
    const auto it = std::find_if(m_decoding.begin(), m_decoding.end(), [&](const Decoding& d) {
        return d.source == source && d.drawnSize == drawnSize;
    });
    if (it == m_decoding.end())
        return;   // already applied by settle()
    m_decoding.erase(it);
    if ((!image || image->isNull()) && m_images->markBroken(source))
        explainRefusal(source);
    // Whatever was painted without a picture is painted again.
    m_rasters->dropIncomplete();
    update();
}

void CanvasStage::explainRefusal(const ImageSourcePtr& source)
{
    // The header is read again off the interface thread: the source may be
    // a data URL of many megabytes.
    QThreadPool* pool = m_deps.pool ? m_deps.pool : QThreadPool::globalInstance();
    whenSettled(QtConcurrent::run(pool, [source] { return imageDecodeFailure(*source); }), this,
        [this](const ImageDecodeFailure& failure) {
            if (failure.kind == ImageDecodeFailure::Kind::TooLarge)
                qWarning().noquote() << "[canvas] image refusée : trop grande" << failure.size.width() << "x"
                                     << failure.size.height();
            else
                qWarning().noquote() << "[canvas] image refusée : illisible";
            emit imageRefused(failure);
        },
        [](std::exception_ptr) {});
}

bool CanvasStage::isSettled() const
{
    return !isZooming() && m_decoding.empty() && !m_rasters->isBuildingAny() && !m_measureDeferred;
}

void CanvasStage::settle()
{
    m_zoomSettle->stop();
    m_measureMore->stop();
    const bool wasSettling = std::exchange(m_settling, true);
    const auto restore = qScopeGuard([this, wasSettling] { m_settling = wasSettling; });
    for (int round = 0; round < 16; ++round) {
        const std::uint64_t pictures = m_rasters->pictureArrivals();
        grab();   // builds what this frame needs and notes the pictures to decode
        // A picture already decoded arrives during the frame, dropping what
        // was painted without it: one more frame then.
        if (m_decoding.empty() && !m_rasters->isBuildingAny() && pictures == m_rasters->pictureArrivals())
            return;
        while (!m_decoding.empty()) {
            Decoding d = m_decoding.front();
            ImagePtr image;
            try {
                image = d.future.result();
            } catch (...) {
            }
            decoded(d.source, d.drawnSize, image);
        }
        m_rasters->waitForBuilds();
    }
}

// -------------------------------------------------------------- painting

CanvasStage::FrameAreas CanvasStage::frameAreas(const StageTransform& view, const Template& doc) const
{
    FrameAreas a;
    a.view = view;
    a.dpr = view.devicePixelRatio;
    a.scale = view.deviceScale();
    a.origin = (view.origin * a.dpr).toPoint();
    const double w = std::isfinite(doc.canvas.width()) ? std::max(0.0, doc.canvas.width()) : 0;
    const double h = std::isfinite(doc.canvas.height()) ? std::max(0.0, doc.canvas.height()) : 0;
    a.canvas = QRect(0, 0, int(std::ceil(w * a.scale)), int(std::ceil(h * a.scale)));

    QRect shown = visibleRegion().boundingRect();
    if (shown.isEmpty())
        shown = rect();   // grabbed while hidden
    const QRectF shownDevice(QPointF(shown.topLeft()) * a.dpr - QPointF(a.origin), QSizeF(shown.size()) * a.dpr);
    a.visible = shownDevice.toAlignedRect() & a.canvas;
    a.shownCanvas = QRectF(QPointF(a.visible.topLeft()) / a.scale, QSizeF(a.visible.size()) / a.scale);

    if (const auto mirroring = twoCutMirroring(doc.canvas)) {
        const bool vertical = mirroring->firstHalf.width() < w;
        if (vertical) {
            const int split = int(std::lround(mirroring->secondHalf.left() * a.scale));
            a.work = QRect(0, 0, split, a.canvas.height()) & a.visible;
            a.copy = QRect(split, 0, a.canvas.width() - split, a.canvas.height()) & a.visible;
        } else {
            const int split = int(std::lround(mirroring->secondHalf.top() * a.scale));
            a.work = QRect(0, 0, a.canvas.width(), split) & a.visible;
            a.copy = QRect(0, split, a.canvas.width(), a.canvas.height() - split) & a.visible;
        }
        a.shift = (mirroring->shift * a.scale).toPoint();
    } else {
        a.work = a.visible;
    }
    return a;
}

QRectF CanvasStage::extentOf(const Element& record, double scale)
{
    // Measured once a record (text lines are laid out for it); a zoom only
    // widens it by a pixel and the shadow's blur at the new scale.
    const std::string id = record.id();
    auto it = m_extents.find(id);
    if (it == m_extents.end() || !it->second.record.identical(record)) {
        Extent fresh{record, paintReach(record, stageFamilies(*paintInputs())), 0, {}};
        it = m_extents.insert_or_assign(id, std::move(fresh)).first;
    }
    Extent& e = it->second;
    if (e.scale != scale) {
        e.scale = scale;
        e.extent = paintExtentFromReach(record, e.reach, scale);
    }
    return e.extent;
}

const Element& CanvasStage::liveRecord(const Element& element, const LiveBox& box)
{
    const std::string id = element.id();
    const auto it = m_live.find(id);
    if (it != m_live.end() && it->second.box.box == box.box && it->second.box.rotation == box.rotation)
        return it->second.record;
    Patch patch;
    patch.set("x", box.box.x()).set("y", box.box.y()).set("width", box.box.width()).set("height", box.box.height());
    if (box.rotation != element.rotation())
        patch.set("rotation", box.rotation);
    LiveRecord live{box, element.with(patch)};
    return (m_live[id] = std::move(live)).record;
}

const Element& CanvasStage::editedBox(const Element& text)
{
    if (!m_editedBox || !m_editedBox->first.identical(text))
        m_editedBox.emplace(text, text.with(Patch().set("content", "")));
    return m_editedBox->second;
}

const ElementRasters::Raster* CanvasStage::rasterFor(const Element& shown, const FrameAreas& areas, QPoint offset,
                                                     bool active)
{
    const QRectF extent = extentOf(shown, areas.scale);
    if (extent.isEmpty())
        return nullptr;
    const QRect extentDevice = scaledOut(extent, areas.scale);
    const QRect reach = areas.reach(offset);
    const QRect needed = extentDevice & reach;
    if (needed.isEmpty())
        return nullptr;

    const std::string id = shown.id();
    const std::uint64_t look = lookOf(shown);
    const ElementRasters::Raster* kept = m_rasters->kept(id);
    if (kept && kept->shows(shown, areas.scale, look) && kept->covered.contains(needed))
        return kept;

    // Built a little beyond what shows, more for what moves, so that small
    // scrolls and drags reuse it; a box being resized or turned is painted
    // anew each frame, only where it shows.
    const bool live = m_live.count(id) && m_live.at(id).record.identical(shown);
    const int side = std::max(areas.visible.width(), areas.visible.height());
    const int pad = live ? 0 : active ? side / 2 : side / 4;
    const QRect wanted = (extentDevice & grown(reach, pad)) | needed;
    const bool sameRecord = kept && kept->record.identical(shown);
    // An edited element is redrawn in the frame that shows the edit, within
    // the frame's budget. One never drawn yet (a layout opening, a part
    // scrolled into view) comes from the pool: one large picture built here
    // would hold the interface for a long while.
    const bool edited = kept && !sameRecord;
    if (active || (edited && m_buildBudgetLeftMs > 0)) {
        QElapsedTimer timer;
        timer.start();
        const ElementRasters::Raster* built = m_rasters->build(id, shown, areas.scale, look, wanted, stageRasterPainter(paintInputs()));
        m_buildBudgetLeftMs -= double(timer.nsecsElapsed()) / 1e6;
        return built;
    }
    // While a zoom gesture goes on, the picture of the zoom before stands
    // in, scaled, wherever it covers what shows: painting each element at
    // every step would only be thrown away at the next.
    if (kept && sameRecord && kept->look == look && isZooming()
        && scaledCovers(kept->covered, kept->scale, needed, areas.scale))
        return kept;
    // Started once the frame is drawn: builds running on the pool while
    // the frame still lays out other elements would contend with it for
    // the font and image caches.
    m_poolBuilds.push_back(PoolBuild{id, shown, areas.scale, look, wanted});
    // Meanwhile the old picture, when it still shows the element where it is.
    if (kept && (sameRecord || sameGeometry(kept->record, shown)))
        return kept;
    return nullptr;
}

namespace {

// The canvas's drop shadow: layers spreading 2 to 16 pixels, 6 pixels low.
void paintFrameShadowLayers(QPainter& painter, const QRectF& canvas, bool light)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 8; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, light ? 6 : 14));
        const double spread = i * 2.0;
        painter.drawRoundedRect(canvas.translated(0, 6).adjusted(-spread, -spread, spread, spread), 4 + spread,
                                4 + spread);
    }
}

// Room the shadow takes around the canvas, and the part of the canvas's
// edge its corners shape.
constexpr int SHADOW_MARGIN = 24;
constexpr int SHADOW_CORNER = 24;

} // namespace

void CanvasStage::paintCanvasFrame(QPainter& painter, const QRectF& canvasScreen)
{
    // Outside the canvas only: the canvas covers the rest, and filling the
    // shadow's layers under it would cost most of a frame.
    const QRect c = canvasScreen.toRect();
    painter.save();
    painter.setClipRegion(QRegion(c.adjusted(-SHADOW_MARGIN, -SHADOW_MARGIN, SHADOW_MARGIN, SHADOW_MARGIN))
                              .subtracted(QRegion(c)));
    const bool light = Theme::current() == QLatin1String(Theme::LIGHT);
    constexpr int m = SHADOW_MARGIN, k = SHADOW_CORNER, a = SHADOW_MARGIN + SHADOW_CORNER;
    if (c.width() < 2 * k || c.height() < 2 * k) {
        paintFrameShadowLayers(painter, canvasScreen, light);
        painter.restore();
        return;
    }
    // Drawn once around a square of 2k + 1 pixels, then laid around the
    // canvas in nine parts (its middle stays under the canvas).
    const double dpr = devicePixelRatioF();
    FrameShadow& shadow = m_frameShadow;
    if (shadow.image.isNull() || shadow.light != light || shadow.dpr != dpr) {
        const int side = 2 * a + 1;
        shadow.image = QImage(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
        shadow.image.setDevicePixelRatio(dpr);
        shadow.image.fill(Qt::transparent);
        QPainter p(&shadow.image);
        paintFrameShadowLayers(p, QRectF(m, m, 2 * k + 1, 2 * k + 1), light);
        p.end();
        shadow.light = light;
        shadow.dpr = dpr;
    }
    const QImage& image = shadow.image;
    const auto part = [&](const QRect& target, const QRect& source) {
        painter.drawImage(target, image, QRectF(QRectF(source).topLeft() * dpr, QRectF(source).size() * dpr));
    };
    const int left = c.left() - m, top = c.top() - m;
    const int right = c.right() + 1 + m, bottom = c.bottom() + 1 + m;   // past the last pixel
    const int midW = c.width() - 2 * k, midH = c.height() - 2 * k;
    part(QRect(left, top, a, a), QRect(0, 0, a, a));
    part(QRect(right - a, top, a, a), QRect(a + 1, 0, a, a));
    part(QRect(left, bottom - a, a, a), QRect(0, a + 1, a, a));
    part(QRect(right - a, bottom - a, a, a), QRect(a + 1, a + 1, a, a));
    part(QRect(left + a, top, midW, a), QRect(a, 0, 1, a));
    part(QRect(left + a, bottom - a, midW, a), QRect(a, a + 1, 1, a));
    part(QRect(left, top + a, a, midH), QRect(0, a, a, 1));
    part(QRect(right - a, top + a, a, midH), QRect(a + 1, a, a, 1));
    painter.restore();
}

void CanvasStage::paintBackground(QPainter& painter, const FrameAreas& areas)
{
    const Canvas& canvas = m_templates.currentTemplate().canvas;
    const QImage& texture = m_background->texture();
    BackgroundRaster& bg = m_backgroundRaster;
    if (areas.visible.isEmpty())
        return;
    const bool same = bg.canvas.identical(canvas) && bg.texture == texture.cacheKey();
    // The picture of the zoom before serves, scaled, until a zoom gesture
    // rests, however far the gesture goes: it is painted here, and a new
    // one at each step would cost the interface a fresh picture each time.
    const bool covers = bg.scale == areas.scale
        ? bg.covered.contains(areas.visible)
        : isZooming()
            && scaledCovers(bg.covered, bg.scale, areas.visible, areas.scale, std::numeric_limits<double>::infinity());
    if (!same || !covers) {
        const int pad = std::max(areas.visible.width(), areas.visible.height()) / 4;
        bg.canvas = canvas;
        bg.scale = areas.scale;
        bg.texture = texture.cacheKey();
        bg.covered = grown(areas.visible, pad) & areas.canvas;
        bg.image = paintCanvasRaster(canvas, areas.scale, bg.covered, texture);
    }
    blit(painter, bg.image, bg.covered, bg.scale, areas.scale, areas.origin);
}

void CanvasStage::setKeepFrame(bool keep)
{
    if (keep == m_kept.wanted)
        return;
    m_kept = KeptFrame{};
    m_kept.wanted = keep;
}

void CanvasStage::markUnchanged(const QRegion& region)
{
    if (m_kept.wanted)
        m_kept.unchanged += region;
}

bool CanvasStage::paintFromKeptFrame(QPainter& painter, const QRegion& asked)
{
    const KeptFrame& k = m_kept;
    if (k.image.isNull() || k.dpr != devicePixelRatioF() || !k.rect.contains(asked.boundingRect()))
        return false;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : asked)
        painter.drawImage(QRectF(r), k.image,
                          QRectF(QPointF(r.topLeft() - k.rect.topLeft()) * k.dpr, QSizeF(r.size()) * k.dpr));
    return true;
}

void CanvasStage::paintEvent(QPaintEvent* event)
{
    const QRegion unchanged = std::exchange(m_kept.unchanged, QRegion());
    QPainter painter(this);
    // A tool draws straight onto the stage.
    if (!m_kept.wanted || !activeTools().empty()) {
        m_kept.image = QImage();
        paintFrame(painter, event->rect());
        return;
    }
    QRect shown = visibleRegion().boundingRect();
    if (shown.isEmpty())
        shown = rect();
    // Only what the widget over the stage marked, and never the whole stage:
    // a change of the stage asks for all of it.
    const QRegion& asked = event->region();
    if (asked.subtracted(unchanged).isEmpty() && !QRegion(shown).subtracted(unchanged).isEmpty()
        && paintFromKeptFrame(painter, asked))
        return;
    // Painted over the picture of the frame before when it has the size:
    // fresh memory for each frame costs more than the painting.
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(shown.size()) * dpr).toSize();
    if (m_kept.image.size() != pixels || m_kept.dpr != dpr) {
        m_kept.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_kept.image.setDevicePixelRatio(dpr);
    }
    m_kept.rect = shown;
    m_kept.dpr = dpr;
    if (m_kept.image.isNull()) {
        paintFrame(painter, event->rect());
        return;
    }
    QPainter kept(&m_kept.image);
    kept.translate(-shown.topLeft());
    paintFrame(kept, shown);
    kept.end();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(shown.topLeft(), m_kept.image);
}

void CanvasStage::paintFrame(QPainter& painter, const QRect& rect)
{
    const Template& doc = m_templates.currentTemplate();
    const StageTransform v = view();
    m_gestures.setView(v);
    // What the painter maps the widget's pixels with (a kept frame is
    // painted shifted).
    const QTransform base = painter.worldTransform();
    painter.fillRect(rect, Theme::color(QStringLiteral("--bg-canvas")));

    const FrameAreas areas = frameAreas(v, doc);
    const QRectF canvasScreen(v.origin, QSizeF(areas.canvas.size()) / areas.dpr);
    if (canvasScreen.isEmpty())
        return;
    paintCanvasFrame(painter, canvasScreen);

    m_rasters->beginFrame();
    m_buildBudgetLeftMs = FRAME_BUILD_BUDGET_MS;

    // What each visible element shows this frame, in stacking order.
    struct Drawn
    {
        QImage image;
        QRect covered;
        double scale;
        QPoint offset;
        double zIndex;
    };
    std::vector<Drawn> drawn;
    const std::optional<std::string> edited = editedTextId();
    const std::vector<StageTool*> tools = activeTools();
    const auto drawnByTool = [&](const std::string& id) {
        return std::any_of(tools.begin(), tools.end(), [&](StageTool* t) { return t->drawsElement(id); });
    };
    // Elements never measured yet are taken while the frame's budget lasts;
    // the rest have no picture to show yet and wait for the next frame.
    QElapsedTimer passClock;
    passClock.start();
    qint64 measuringNs = 0;
    bool measureLeft = false;
    for (const Element* e : stagePaintOrder(doc)) {
        const std::string id = e->id();
        if (!drawableBox(*e) || drawnByTool(id))
            continue;
        const bool unseen = !m_settling && !m_extents.count(id) && !m_rasters->kept(id) && !m_gestures.isActive(*e)
            && !m_gestures.liveBox(*e) && !(edited && id == *edited);
        if (unseen && (measureLeft || measuringNs >= qint64(FRAME_MEASURE_BUDGET_MS) * 1000000)) {
            measureLeft = true;
            continue;
        }
        const qint64 startedNs = unseen ? passClock.nsecsElapsed() : 0;
        const auto measured = qScopeGuard([&] {
            if (unseen)
                measuringNs += passClock.nsecsElapsed() - startedNs;
        });
        if (edited && id == *edited) {
            // The field writes the text; its box (background, border) stays.
            if (const ElementRasters::Raster* r = rasterFor(editedBox(*e), areas, QPoint(), false))
                drawn.push_back(Drawn{r->image, r->covered, r->scale, QPoint(), e->zIndex()});
            continue;
        }
        const Element* shown = e;
        QPoint offset;
        if (const auto live = m_gestures.liveBox(*e)) {
            const QRectF stored(e->x(), e->y(), e->width(), e->height());
            if (live->box.size() == stored.size() && live->rotation == e->rotation())
                offset = ((live->box.topLeft() - stored.topLeft()) * areas.scale).toPoint();
            else
                shown = &liveRecord(*e, *live);
        }
        const bool active = m_gestures.isActive(*e);
        if (const ElementRasters::Raster* r = rasterFor(*shown, areas, offset, active))
            drawn.push_back(Drawn{r->image, r->covered, r->scale, offset, e->zIndex()});
    }

    // Device pixels from here on, so that rasters land pixel for pixel.
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / areas.dpr, 1 / areas.dpr) * base);
    painter.setClipRect(areas.canvas.translated(areas.origin));
    paintBackground(painter, areas);

    if (areas.copy && !areas.copy->isEmpty()) {
        // The mirror copy as one layer, so that overlapping elements fade together.
        QImage layer(areas.copy->size(), QImage::Format_ARGB32_Premultiplied);
        if (!layer.isNull()) {
            layer.fill(Qt::transparent);
            QPainter lp(&layer);
            const QPoint at = areas.shift - areas.copy->topLeft();
            for (const Drawn& d : drawn)
                blit(lp, d.image, d.covered, d.scale, areas.scale, at + d.offset);
            lp.end();
            painter.setOpacity(MIRROR_OPACITY);
            painter.drawImage(areas.origin + areas.copy->topLeft(), layer);
            painter.setOpacity(1);
        }
    }

    const auto paintGridLayer = [&] {
        painter.save();
        painter.setTransform(v.canvasToScreen() * base, false);
        paintGrid(painter, doc.canvas, areas.shownCanvas);
        painter.restore();
    };
    painter.save();
    if (areas.copy)
        painter.setClipRect(areas.work.translated(areas.origin), Qt::IntersectClip);
    bool gridDone = false;
    for (const Drawn& d : drawn) {
        if (!gridDone && d.zIndex > 9990) {
            paintGridLayer();
            gridDone = true;
        }
        blit(painter, d.image, d.covered, d.scale, areas.scale, areas.origin + d.offset);
    }
    painter.restore();
    if (!gridDone)
        paintGridLayer();
    painter.restore();

    // The canvas's own decorations over the elements.
    painter.save();
    painter.setClipRect(canvasScreen);
    if (const auto marquee = m_gestures.marquee())
        paintMarquee(painter, v, *marquee);
    painter.save();
    painter.setTransform(v.canvasToScreen(), true);
    paintMargins(painter, doc.canvas);
    painter.restore();
    paintSnapGuides(painter, v, doc.canvas, m_snapLines, m_gapGuides);
    painter.save();
    painter.setTransform(v.canvasToScreen(), true);
    paintCutLayer(painter, doc.canvas, m_workLabel, m_copyLabel, stageFamilies(*paintInputs())(QStringLiteral("sans-serif")));
    painter.restore();
    painter.restore();

    // Rounded corners of the canvas.
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRect(canvasScreen);
        QPainterPath rounded;
        rounded.addRoundedRect(canvasScreen, 4, 4);
        painter.fillPath(corners.subtracted(rounded), Theme::color(QStringLiteral("--bg-canvas")));
        painter.restore();
    }

    paintChrome(painter, v, doc);
    for (auto it = m_tools.begin(); it != m_tools.end(); ++it)
        if ((*it)->isActive())
            (*it)->paint(painter, v);
    const std::vector<PoolBuild> builds = std::exchange(m_poolBuilds, {});
    for (const PoolBuild& b : builds)
        m_rasters->buildLater(b.id, b.record, b.scale, b.look, b.covered, stageRasterPainter(paintInputs()));
    startDecodes();
    m_measureDeferred = measureLeft;
    if (measureLeft)
        m_measureMore->start();
}

void CanvasStage::paintChrome(QPainter& painter, const StageTransform& view, const Template& doc)
{
    const FrameColours colours{Theme::color(QStringLiteral("--accent-primary")),
                               Theme::color(QStringLiteral("--accent-muted"))};
    // Rings only while something moves: no walk over every element of a
    // crowded layout in each frame otherwise.
    const bool moving = m_gestures.inGesture() || m_selection.dragDelta() || m_selection.resizeGroupState();
    for (const Element* e : moving ? stagePaintOrder(doc) : std::vector<const Element*>()) {
        if (!drawableBox(*e) || !m_gestures.isActive(*e))
            continue;
        const auto live = m_gestures.liveBox(*e);
        const QRectF box = live ? live->box : QRectF(e->x(), e->y(), e->width(), e->height());
        SelectionFrame::paintRings(painter, view.toScreen(box), live ? live->rotation : e->rotation(), colours);
    }
    for (const StageGestures::Frame& f : m_gestures.selectionFrames())
        f.frame.paint(painter, view, colours);
    // The stage's own events know Shift even when the application's
    // keyboard state lags behind them.
    const bool shift = m_shiftHeld || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    if (const auto id = m_gestures.ratioBadgeElement(shift))
        if (const Element* e = doc.findElement(*id))
            if (const auto live = m_gestures.liveBox(*e))
                SelectionFrame::paintRatioBadge(painter, view.toScreen(live->box), live->rotation, colours);
}

} // namespace vellumo
