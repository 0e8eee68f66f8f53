/*
 * Hosts the stage in a scroll area and lays the zoom controls and the invitation over it. The
 * content under the scroll area is the stage, sized to at least the view, plus a reserve band
 * below it when the stage is taller than the view. The zoom controls and a Ctrl or Meta wheel over
 * the view drive the ZoomModel. Its zoomChanged runs applyZoom at the wheel's position, or else at
 * the view's centre, so that the canvas point under that spot stays put. Document edits, resizes
 * of the view and overlay changes re-run the layout and give the model the room left for fitting.
 */
#include "editor/canvas/CanvasViewport.h"

#include "editor/canvas/FondIAInvitation.h"
#include "editor/canvas/ZoomControls.h"
#include "editor/canvas/ZoomModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vellumo {

// The scrolled area: the stage, then the band. A press that reaches it was
// outside the stage.
class CanvasViewport::Content : public QWidget
{
public:
    Content(SelectionModel& selection, QWidget* parent)
        : QWidget(parent)
        , m_selection(selection)
    {
        setObjectName(QStringLiteral("canvasViewportInner"));
    }

protected:
    // Only the left button clears the selection, but every press is accepted, so none goes on to
    // the scroll area behind.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_selection.clearSelection();
        event->accept();
    }

private:
    SelectionModel& m_selection;
};

namespace {

QSizeF canvasSizeOf(const TemplateModel& document)
{
    const Canvas& canvas = document.currentTemplate().canvas;
    return QSizeF(canvas.width(), canvas.height());
}

} // namespace

CanvasViewport::CanvasViewport(TemplateModel& document, SelectionModel& selection, CropModeModel& crop,
    Options options, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("CanvasViewport"));
    setAttribute(Qt::WA_StyledBackground);

    m_zoom = new ZoomModel(this);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("canvasViewportScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_content = new Content(selection, m_scroll);
    m_stage = new CanvasStage(document, selection, crop, std::move(options.stage), m_content);
    m_band = new QWidget(m_content);
    m_band->setObjectName(QStringLiteral("canvas-viewport-reserve"));
    // Presses on the band fall through to Content, so they clear the selection as presses around
    // the stage do.
    m_band->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scroll->setWidget(m_content);
    // The filter sees the view's resizes and wheel events before the scroll area scrolls.
    m_scroll->viewport()->installEventFilter(this);

    m_invitation = new FondIAInvitation(document, std::move(options.openFondIA), options.fondIaEnabled, this);
    m_invitation->setVisible(m_invitation->wanted());
    connect(m_invitation, &FondIAInvitation::wantedChanged, this, [this](bool wanted) {
        m_invitation->setVisible(wanted);
        placeOverlays();
    });
    connect(m_invitation, &FondIAInvitation::textChanged, this, &CanvasViewport::placeOverlays);

    m_controls = new ZoomControls(this);
    connect(m_controls, &ZoomControls::fitToViewRequested, m_zoom, &ZoomModel::fitToView);
    connect(m_controls, &ZoomControls::resetZoomRequested, m_zoom, &ZoomModel::resetZoom);
    connect(m_controls, &ZoomControls::zoomInRequested, m_zoom, &ZoomModel::zoomIn);
    connect(m_controls, &ZoomControls::zoomOutRequested, m_zoom, &ZoomModel::zoomOut);
    connect(m_controls, &ZoomControls::zoomRequested, m_zoom, &ZoomModel::setZoom);

    // The anchor is used once: a change that the controls ask for finds it empty and zooms about
    // the view's centre.
    connect(m_zoom, &ZoomModel::zoomChanged, this, [this] {
        const QPointF anchor = m_anchor.value_or(viewCentre());
        m_anchor.reset();
        applyZoom(anchor);
    });
    connect(&document, &TemplateModel::templateChanged, this, &CanvasViewport::canvasMaybeResized);

    // The stage gets the zoom before layoutContent, because its sizeHint follows the zoom.
    m_stage->setZoom(m_zoom->zoomLevel());
    // Recording the canvas size lets canvasMaybeResized pass only real size changes on to the
    // model.
    m_canvas = canvasSizeOf(document);
    m_zoom->setCanvasSize(m_canvas);
    m_controls->showZoom(m_zoom->zoomLevel(), m_zoom->zoomPercentage());
    layoutContent();
}

CanvasViewport::~CanvasViewport() = default;

QPointF CanvasViewport::viewCentre() const
{
    const QSize view = m_scroll->viewport()->size();
    return QPointF(view.width() / 2.0, view.height() / 2.0);
}

QPointF CanvasViewport::canvasPointAt(QPointF viewPoint) const
{
    const QPointF onStage = m_stage->mapFrom(m_scroll->viewport(), viewPoint);
    return m_stage->view().toCanvas(onStage);
}

// The room that fitting may fill is the scroll area less a strip at top and bottom. If covered
// were 60, OVERLAY_GAP 8 and FIT_MARGIN 40, extra would be 48, and a 700-pixel-high area would
// leave 604.
QSizeF CanvasViewport::fitRoom() const
{
    const QSize area = m_scroll->size();
    // A fitted canvas is centred with half the fit margin above and below
    // it; each bar takes its inset and height from one end. The canvas
    // gives up at both ends what the larger of the two needs beyond that.
    int covered = OVERLAY_INSET + m_controls->sizeHint().height();
    if (!m_invitation->isHidden())
        covered = std::max(covered, OVERLAY_INSET + m_invitation->height());
    const int extra = std::max(0, covered + OVERLAY_GAP - int(ZoomModel::FIT_MARGIN / 2));
    return QSizeF(area.width(), std::max(0, area.height() - 2 * extra));
}

void CanvasViewport::applyZoom(QPointF anchor)
{
    // This canvas point is taken at the old zoom, before the stage changes, so it can be found
    // again at the new one.
    const QPointF canvasPoint = canvasPointAt(anchor);
    m_stage->setZoom(m_zoom->zoomLevel());
    m_controls->showZoom(m_zoom->zoomLevel(), m_zoom->zoomPercentage());
    layoutContent();

    // Scroll so that the same canvas point sits under the anchor again.
    const QPointF onContent = m_stage->mapTo(m_content, m_stage->view().toScreen(canvasPoint));
    const QSize view = m_scroll->viewport()->size();
    QScrollBar* h = m_scroll->horizontalScrollBar();
    QScrollBar* v = m_scroll->verticalScrollBar();
    // The ranges are set by hand so that the values set next are not clamped to the ranges for the
    // content's previous size.
    h->setRange(0, std::max(0, m_content->width() - view.width()));
    v->setRange(0, std::max(0, m_content->height() - view.height()));
    // Content position minus anchor puts the point back under the anchor. Near the edges the
    // scroll bar clamps the value, so the point may drift there.
    h->setValue(int(std::lround(onContent.x() - anchor.x())));
    v->setValue(int(std::lround(onContent.y() - anchor.y())));
}

void CanvasViewport::layoutContent()
{
    const QSize view = m_scroll->viewport()->size();
    const QSize stage = m_stage->sizeHint();   // the zoomed canvas and 40 px on each side
    const int width = std::max(view.width(), stage.width());
    const int height = std::max(view.height(), stage.height());
    // The band appears only when the stage is taller than the view by more than one pixel, which
    // tolerates rounding at a fitted zoom.
    const int band = stage.height() > view.height() + 1 ? RESERVE_BAND : 0;
    // The stage fills at least the whole view so that it can centre the canvas in the spare room.
    m_stage->setGeometry(0, 0, width, height);
    m_band->setGeometry(0, height, width, band);
    m_content->resize(width, height + band);
}

// This runs on every template change, even when the size stayed the same.
void CanvasViewport::canvasMaybeResized()
{
    const QSizeF canvas = canvasSizeOf(m_document);
    if (canvas != m_canvas) {
        m_canvas = canvas;
        m_zoom->setCanvasSize(canvas);
    }
    // After an edit the stage shrinks itself to the canvas (it does so when
    // its parent has no layout); here it fills the scrolled area again
    // before anything is painted.
    layoutContent();
}

// The invitation is centred at the top and the controls at the bottom, each raised above the
// scroll area. Their heights change the fit room, so the model is told again.
void CanvasViewport::placeOverlays()
{
    const QRect area = m_scroll->geometry();
    if (!m_invitation->isHidden()) {
        const QSize size = m_invitation->sizeFor(area.width() - 2 * OVERLAY_INSET);
        m_invitation->setGeometry(area.left() + (area.width() - size.width()) / 2, area.top() + OVERLAY_INSET,
            size.width(), size.height());
        m_invitation->raise();
    }
    const QSize size = m_controls->sizeHint();
    m_controls->setGeometry(area.left() + (area.width() - size.width()) / 2,
        area.bottom() + 1 - OVERLAY_INSET - size.height(), size.width(), size.height());
    m_controls->raise();
    m_zoom->setContainerSize(fitRoom());
}

void CanvasViewport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    placeOverlays();
}

bool CanvasViewport::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_scroll->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Resize) {
        // Scroll bars coming and going change the view, not the fit.
        m_zoom->setContainerSize(fitRoom());
        layoutContent();
    } else if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A wheel without Ctrl or Meta is left to the scroll area, which scrolls.
        if (!(wheel->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        const QPoint delta = wheel->angleDelta();
        m_anchor = wheel->position();
        // A horizontal-only wheel zooms by its x delta. When the model ignores the step, the
        // anchor is cleared so that a later zoom change does not use a stale position.
        if (!m_zoom->wheel(delta.y() != 0 ? delta.y() : delta.x()))
            m_anchor.reset();
        wheel->accept();
        // Returning true keeps the scroll area from also scrolling on a zoom wheel.
        return true;
    }
    return false;
}

} // namespace vellumo

#include "moc_CanvasViewport.cpp"
