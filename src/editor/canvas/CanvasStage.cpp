#include "editor/canvas/CanvasStage.h"

#include "core/Timeouts.h"
#include "document/LayerModel.h"
#include "editor/canvas/CanvasDecorations.h"
#include "editor/canvas/CropTool.h"
#include "editor/canvas/HitTesting.h"
#include "editor/canvas/Snapping.h"
#include "editor/canvas/StageDecodes.h"
#include "editor/canvas/StageImages.h"
#include "editor/canvas/StagePainting.h"
#include "editor/canvas/StageTextEditing.h"
#include "editor/canvas/StageTextEditor.h"
#include "editor/canvas/StageTool.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "fonts/FontFaceSet.h"
#include "kit/I18n.h"
#include "kit/Theme.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageDecoder.h"
#include "render/DuotoneTexture.h"
#include "render/ElementPainter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vellumo {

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

    if (!m_deps.pool) {
        // The stage's raster builds and picture decodes. Qt's own image
        // scaling and transformed fills on the interface thread hand their
        // pieces to the global pool and wait for them: with the stage's builds
        // filling that pool, a frame of a zoom gesture waited for builds to
        // end. Given no pool, the stage keeps one of its own, waited for as
        // the stage goes.
        auto* own = new QThreadPool(this);
        own->setObjectName(QStringLiteral("stageWorkers"));
        own->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        m_deps.pool = own;
    }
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
    m_emoji = std::make_shared<EmojiMeasures>();
    m_rasters = new ElementRasters(this);
    m_rasters->setPool(m_deps.pool);
    m_rasters->setCapacityBytes(m_deps.rasterCapacityBytes);
    m_pass.emplace(*m_rasters, m_extents);
    m_background = new StageBackground(m_deps.loadTexture, m_deps.reportFondUnavailable, this);
    m_decodes = new StageDecodes(m_images, m_deps.pool, this);
    connect(m_decodes, &StageDecodes::arrived, this, &CanvasStage::pictureArrived);
    connect(m_decodes, &StageDecodes::imageRefused, this, &CanvasStage::imageRefused);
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
    m_editing = new StageTextEditing(m_templates, m_deps.fontFamilies, this);
    m_editing->setParent(this);
    connect(m_editing, &StageTextEditing::changed, this, qOverload<>(&QWidget::update));
    m_cropTool = new CropTool(m_templates, m_selection, m_crop, *m_deps.images, m_deps.pool, this);
    addTool(m_cropTool);

    connect(&m_templates, &TemplateModel::templateChanged, this, &CanvasStage::documentChanged);
    connect(&m_selection, &SelectionModel::selectionChanged, this, [this] {
        ++m_ringsKey;
        m_leftByGroupDrop = false;
        update();
    });
    connect(&m_selection, &SelectionModel::dragDeltaChanged, this, qOverload<>(&QWidget::update));
    connect(&m_selection, &SelectionModel::resizeGroupStateChanged, this, qOverload<>(&QWidget::update));
    connect(&m_crop, &CropModeModel::croppingElementIdChanged, this, [this] {
        leaveCropModeIfGone();
        update();
    });
    // What arrives during a zoom gesture shows at its next step. After it,
    // the picture of the zoom before stands in, scaled, until every picture
    // of the new zoom is in: they show together, in one frame.
    connect(m_rasters, &ElementRasters::rasterReady, this, [this] {
        if (m_zoomLayer.isHeld() && m_pass->standsIn() && !isZooming() && m_rasters->isBuildingAny())
            return;
        contentChanged();
    });
    connect(m_background, &StageBackground::textureChanged, this, &CanvasStage::contentChanged);
    if (m_deps.faces)
        connect(m_deps.faces, &FontFaceSet::facesChanged, this, &CanvasStage::invalidateLooks);
    Theme::onChanged(this, [this] {
        ++m_ringsKey;
        contentChanged();
    });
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

    m_documentNumber = m_templates.lireNumeroDocument();
    m_background->follow(m_templates.currentTemplate().canvas);
    resize(sizeHint());
}

CanvasStage::~CanvasStage()
{
    m_gestures.cancel();
    // A field still open keeps its text, as leaving it would, and goes now:
    // left to the widget teardown, its focus leaving would reach this stage
    // after its members are gone.
    if (m_editing->editor()) {
        const auto written = m_editing->takeChangedText();
        disconnect(&m_templates, nullptr, this, nullptr);
        if (written && m_templates.currentTemplate().findElement(written->first))
            m_templates.updateElement(written->first, Patch().set("content", written->second.toStdString()));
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
    ++m_ringsKey;
    updateGeometry();
    if (!parentWidget() || !parentWidget()->layout())
        resize(sizeHint());
    if (m_editing->editor())
        m_editing->place(view(), stageDefaultTextColor(*paintInputs()));
    update();
}

void CanvasStage::resizeEvent(QResizeEvent* event)
{
    ++m_ringsKey;
    QWidget::resizeEvent(event);
    if (m_editing->editor())
        m_editing->place(view(), stageDefaultTextColor(*paintInputs()));
}

void CanvasStage::addTool(StageTool* tool)
{
    m_tools.add(tool);
    update();
}

void CanvasStage::removeTool(StageTool* tool)
{
    m_tools.remove(tool);
    update();
}

// -------------------------------------------------------------- document

void CanvasStage::documentChanged()
{
    ++m_ringsKey;
    const Template& doc = m_templates.currentTemplate();
    m_gestures.documentChanged();
    leaveCropModeIfGone();
    m_inputs.reset();

    if (m_templates.lireNumeroDocument() != m_documentNumber) {
        // Another document: its ids may name other elements than the ones
        // drawn, measured and cut into runs before.
        m_documentNumber = m_templates.lireNumeroDocument();
        m_rasters->clear();
        m_extents = StageExtents();
        m_pass->forget();
        m_zoomLayer.forget();
    }
    std::unordered_set<std::string> ids;
    for (const Element& e : doc.elements)
        ids.insert(e.id());
    m_rasters->keepOnly(ids);
    m_extents.keepOnly(ids);
    m_pass->keepOnly(ids);
    if (m_hoveredZone.size() && !ids.count(m_hoveredZone))
        m_hoveredZone.clear();

    if (m_editing->editor())
        m_editing->followDocument(view(), stageDefaultTextColor(*paintInputs()));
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
    if (m_editing->editedId() == id)
        return true;
    if (m_crop.croppingElementId() == id)
        return true;
    return m_tools.holds(id);
}

const std::shared_ptr<const StagePaintInputs>& CanvasStage::paintInputs()
{
    if (!m_inputs) {
        StageLooks looks;
        looks.showPreviews = m_showPreviews;
        looks.hoveredZone = m_hoveredZone;
        looks.previewBadge = m_previewBadge;
        looks.generation = m_generation;
        m_inputs = makeStagePaintInputs(m_templates.currentTemplate(), m_deps.fontFamilies, m_images, m_compositions,
                                        m_emoji, looks);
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
    return m_editing->editor();
}

std::optional<std::string> CanvasStage::editedTextId() const
{
    return m_editing->editedId();
}

void CanvasStage::editText(const std::string& id)
{
    const Template& doc = m_templates.currentTemplate();
    const Element* e = doc.findElement(id);
    if (!e || !e->is(ElementType::Text) || !isElementVisible(*e, doc.folderList())
        || !isElementEditable(*e, doc.folderList()) || !drawableBox(*e))
        return;
    m_editing->open(*e, view(), stageDefaultTextColor(*paintInputs()));
}

void CanvasStage::elementDoubleClicked(const std::string& id)
{
    const Template& doc = m_templates.currentTemplate();
    const Element* e = doc.findElement(id);
    if (!e || !isElementEditable(*e, doc.folderList()))
        return;
    if (m_tools.takesDoubleClick(*e))
        return;
    if (e->is(ElementType::Text) && !isDisabled(id))
        editText(id);
}

// ----------------------------------------------------------------- mouse

void CanvasStage::mousePressEvent(QMouseEvent* event)
{
    const StageTransform v = view();
    if (m_tools.takesMouse(event, &StageTool::mousePress, v))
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
    if (m_tools.takesMouse(event, &StageTool::mousePress, v))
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
    if (m_tools.takesMouse(event, &StageTool::mouseMove, v))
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
    if (m_tools.takesMouse(event, &StageTool::mouseRelease, v))
        return;
    if (event->button() != Qt::LeftButton)
        return;
    m_gestures.setView(v);
    m_shiftHeld = event->modifiers() & Qt::ShiftModifier;
    const bool groupDrop = m_gestures.isDragging() && m_selection.selectedElementIds().size() > 1;
    m_gestures.release({event->position(), event->modifiers()});
    m_leftByGroupDrop = groupDrop && m_selection.selectedElementIds().size() == 1;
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
    if (m_tools.takesWheel(event, view()))
        return;
    event->ignore();   // the viewport scrolls or zooms
}

void CanvasStage::keyPressEvent(QKeyEvent* event)
{
    if (m_tools.takesKey(event))
        return;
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

void CanvasStage::pictureArrived()
{
    // Whatever was painted without a picture is painted again.
    m_rasters->dropIncomplete();
    contentChanged();
}

void CanvasStage::contentChanged()
{
    m_zoomLayer.forget();
    update();
}

bool CanvasStage::isSettled() const
{
    return !isZooming() && !m_decodes->isDecoding() && !m_rasters->isBuildingAny() && !m_pass->leftUnmeasured();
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
        if (!m_decodes->isDecoding() && !m_rasters->isBuildingAny() && pictures == m_rasters->pictureArrivals())
            return;
        m_decodes->finishAll();
        m_rasters->waitForBuilds();
    }
}

// -------------------------------------------------------------- painting

QRect CanvasStage::shownRect() const
{
    const QRect shown = visibleRegion().boundingRect();
    return shown.isEmpty() ? rect() : shown;   // grabbed while hidden
}

void CanvasStage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // A tool draws straight onto the stage.
    if (!m_frames.isWanted() || m_tools.anyActive()) {
        m_frames.forget();
        paintFrame(painter, event->rect());
        return;
    }
    const QRect shown = shownRect();
    const double dpr = devicePixelRatioF();
    if (m_frames.paintKept(painter, event->region(), shown, dpr))
        return;
    QImage* frame = m_frames.frameFor(shown, dpr);
    if (!frame) {
        paintFrame(painter, event->rect());
        return;
    }
    QPainter kept(frame);
    kept.translate(-shown.topLeft());
    paintFrame(kept, shown);
    kept.end();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(shown.topLeft(), *frame);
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

    const StageFrameAreas areas = stageFrameAreas(v, doc.canvas, shownRect());
    const QRectF canvasScreen(v.origin, QSizeF(areas.canvas.size()) / areas.dpr);
    if (canvasScreen.isEmpty())
        return;
    m_chrome.paintShadow(painter, canvasScreen, devicePixelRatioF());

    const std::shared_ptr<const StagePaintInputs> inputs = paintInputs();
    // A zoom gesture lays one picture of the content, scaled, at each step;
    // so does each frame after it while the pictures of the new zoom are
    // built, instead of laying each picture of the zoom before scaled.
    const bool quiet = !m_gestures.inGesture() && !m_tools.anyActive() && !editedTextId() && !areas.copy;
    bool fromLayer = quiet && isZooming() && m_zoomLayer.serves(areas, inputs);
    std::vector<StageRasterPass::Drawn> drawn;
    if (!fromLayer) {
        // The element selected alone: a drag would move it by itself, so
        // the pictures around it are made ready before. The one a drag of
        // several leaves selected waits for its press: that drop has just
        // laid the stack anew, and a drag of it alone seldom follows.
        const std::vector<std::string>& selected = m_selection.selectedElementIds();
        std::optional<std::string> alone;
        if (selected.size() == 1 && !isDisabled(selected.front()) && (!m_leftByGroupDrop || m_gestures.isDragging()))
            alone = selected.front();
        drawn = m_pass->merged(m_pass->run({doc, areas, m_gestures, m_tools, inputs, editedTextId(), isZooming(),
                                            m_settling, alone, !selected.empty()}),
                               areas.scale);
    }
    const bool layered = quiet && (isZooming() || m_pass->standsIn());
    if (!layered)
        m_zoomLayer.forget();
    else if (!fromLayer)
        fromLayer = m_zoomLayer.serves(areas, inputs);

    // The background, the elements and the grid among them, painted with
    // `base` mapping the widget's pixels to the painter's device.
    const auto content = [&](QPainter& painter, const QTransform& base, const StageFrameAreas& areas) {
        const StageTransform& v = areas.view;
        // Device pixels from here on, so that rasters land pixel for pixel.
        painter.save();
        painter.setWorldTransform(QTransform::fromScale(1 / areas.dpr, 1 / areas.dpr) * base);
        painter.setClipRect(areas.canvas.translated(areas.origin));
        m_chrome.paintBackground(painter, doc.canvas, m_background->texture(), areas, isZooming());

        if (areas.copy && !areas.copy->isEmpty()) {
            // The mirror copy as one layer, so that overlapping elements fade together.
            QImage layer(areas.copy->size(), QImage::Format_ARGB32_Premultiplied);
            if (!layer.isNull()) {
                layer.fill(Qt::transparent);
                QPainter lp(&layer);
                const QPoint at = areas.shift - areas.copy->topLeft();
                for (const StageRasterPass::Drawn& d : drawn)
                    StageRasterPass::blit(lp, d, areas.scale, at);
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
        for (const StageRasterPass::Drawn& d : drawn) {
            if (!gridDone && d.zIndex > 9990) {
                paintGridLayer();
                gridDone = true;
            }
            StageRasterPass::blit(painter, d, areas.scale, areas.origin);
        }
        painter.restore();
        if (!gridDone)
            paintGridLayer();
        painter.restore();
    };
    // Painted at the scale of the pictures at hand (the zoom the gesture
    // started from): each is laid as it is, and the picture once, scaled.
    const auto layerContent = [&] {
        const double scale = drawn.empty() ? areas.scale : drawn.front().scale;
        const bool oneScale = std::all_of(drawn.begin(), drawn.end(), [&](const StageRasterPass::Drawn& d) {
            return d.scale == scale && !d.stretchedTo && d.offset.isNull() && !d.cutOut;
        });
        const StageFrameAreas at = oneScale ? stageFrameAreasAt(areas, doc.canvas, scale) : areas;
        return m_zoomLayer.paint(at, inputs, [&](QPainter& painter, const QTransform& base) { content(painter, base, at); });
    };
    if (layered && (fromLayer || layerContent())) {
        painter.save();
        painter.setWorldTransform(QTransform::fromScale(1 / areas.dpr, 1 / areas.dpr) * base);
        m_zoomLayer.lay(painter, areas);
        painter.restore();
    } else {
        content(painter, base, areas);
    }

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

    m_chrome.paintCorners(painter, canvasScreen);

    paintChrome(painter, v, doc);
    m_tools.paint(painter, v);
    m_pass->startBuilds(inputs);
    m_decodes->start();
    if (m_pass->leftUnmeasured() || m_pass->wantsAnotherFrame())
        m_measureMore->start();
}

void CanvasStage::layRings(QPainter& painter, const std::function<std::vector<SelectionFrame::Ringed>()>& boxesOf,
                           std::size_t count, QPointF offset, const FrameColours& colours)
{
    if (count < RING_LAYER_FROM) {
        std::vector<SelectionFrame::Ringed> moved = boxesOf();
        for (SelectionFrame::Ringed& b : moved)
            b.screenBox.translate(offset);
        SelectionFrame::paintRings(painter, moved, colours);
        return;
    }
    // The picture covers what shows and a margin around it for the drag;
    // beyond the margin it is painted again where the rings now are.
    const QRect shown = shownRect();
    const int margin = std::max(shown.width(), shown.height()) / 4;
    const QPointF moved = offset - m_ringLayer.laidAt;
    const bool fresh = m_ringLayer.key == m_ringsKey && !m_ringLayer.image.isNull()
        && m_ringLayer.area.contains(shown) && std::abs(moved.x()) <= margin && std::abs(moved.y()) <= margin;
    if (!fresh) {
        const double dpr = devicePixelRatioF();
        m_ringLayer.area = shown.adjusted(-margin, -margin, margin, margin);
        m_ringLayer.laidAt = offset;
        m_ringLayer.key = m_ringsKey;
        m_ringLayer.image = QImage(m_ringLayer.area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        if (m_ringLayer.image.isNull())
            return;
        m_ringLayer.image.setDevicePixelRatio(dpr);
        m_ringLayer.image.fill(Qt::transparent);
        QPainter layer(&m_ringLayer.image);
        layer.translate(-m_ringLayer.area.topLeft() + offset);
        const QRectF reach = QRectF(m_ringLayer.area).translated(-offset).adjusted(-20, -20, 20, 20);
        const std::vector<SelectionFrame::Ringed> boxes = boxesOf();
        std::vector<SelectionFrame::Ringed> inside;
        inside.reserve(boxes.size());
        for (const SelectionFrame::Ringed& b : boxes)
            if (b.screenBox.intersects(reach) || b.rotation != 0)
                inside.push_back(b);
        SelectionFrame::paintRings(layer, inside, colours);
    }
    // Whole pixels: a drag moves by whole pixels of the screen.
    const QPointF at = QPointF(m_ringLayer.area.topLeft()) + QPointF((offset - m_ringLayer.laidAt).toPoint());
    painter.drawImage(at, m_ringLayer.image);
}

void CanvasStage::paintChrome(QPainter& painter, const StageTransform& view, const Template& doc)
{
    const FrameColours colours{Theme::color(QStringLiteral("--accent-primary")),
                               Theme::color(QStringLiteral("--accent-muted"))};
    // Rings only while something moves: no walk over every element of a
    // crowded layout in each frame otherwise.
    const bool moving = m_gestures.inGesture() || m_selection.dragDelta() || m_selection.resizeGroupState();
    // A group drag moves every ring by its delta, where the shared pictures
    // of the elements show them (before each is kept on the canvas): they
    // are laid as one picture, made once for the gesture.
    const auto groupDrag = moving ? m_gestures.groupDragDelta() : std::nullopt;
    const auto ringsOf = [&](bool grouped) {
        std::vector<SelectionFrame::Ringed> boxes;
        for (const Element* e : stagePaintOrder(doc)) {
            if (!drawableBox(*e) || !m_gestures.isActive(*e))
                continue;
            const QRectF stored(e->x(), e->y(), e->width(), e->height());
            if (grouped) {
                boxes.push_back({view.toScreen(stored), e->rotation()});
                continue;
            }
            const auto live = m_gestures.liveBox(*e);
            boxes.push_back({view.toScreen(live ? live->box : stored), live ? live->rotation : e->rotation()});
        }
        return boxes;
    };
    if (groupDrag)
        layRings(painter, [&] { return ringsOf(true); }, m_selection.selectedElementIds().size(),
                 QPointF(groupDrag->x() * view.zoom, groupDrag->y() * view.zoom), colours);
    else if (moving)
        SelectionFrame::paintRings(painter, ringsOf(false), colours);
    const std::vector<StageGestures::Frame> frames = m_gestures.selectionFrames();
    if (frames.size() >= RING_LAYER_FROM) {
        std::vector<SelectionFrame::Ringed> boxes;
        boxes.reserve(frames.size());
        for (const StageGestures::Frame& f : frames)
            boxes.push_back({view.toScreen(f.frame.box()), f.frame.rotation()});
        layRings(painter, [&] { return boxes; }, boxes.size(), QPointF(), colours);
        for (const StageGestures::Frame& f : frames)
            f.frame.paintHandles(painter, view, colours);
    } else {
        for (const StageGestures::Frame& f : frames)
            f.frame.paint(painter, view, colours);
    }
    // The stage's own events know Shift even when the application's
    // keyboard state lags behind them.
    const bool shift = m_shiftHeld || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    if (const auto id = m_gestures.ratioBadgeElement(shift))
        if (const Element* e = doc.findElement(*id))
            if (const auto live = m_gestures.liveBox(*e))
                SelectionFrame::paintRatioBadge(painter, view.toScreen(live->box), live->rotation, colours);
}

} // namespace vellumo

#include "moc_CanvasStage.cpp"
