#pragma once

// The middle of the editor page: the stage in a scrolling area, zoomed by
// its ZoomModel, with the AI background invitation above it (16 px from the
// top) and the zoom bar under it (16 px from the bottom), both centred.
//
// The scrolled area is the zoomed canvas plus 80 px, or the visible area
// when that is larger, with the stage centred in it. The fit leaves the
// canvas clear of the two bars, and gives the same zoom for the same window
// whether scroll bars showed before it or not. When the zoomed canvas
// is taller than the visible area, an empty 60 px band follows it, so that
// its bottom edge can be scrolled clear of the zoom bar. A press in the area
// outside the canvas clears the selection.
//
// Zooming with the buttons and the slider keeps the canvas point at the
// middle of the view where it was; Ctrl+wheel (or Meta+wheel) keeps the one
// under the pointer. A wheel without those keys scrolls.

#include "editor/canvas/CanvasStage.h"

#include <QWidget>

#include <functional>

class QScrollArea;

namespace vellumo {

class CropModeModel;
class FondIAInvitation;
class SelectionModel;
class TemplateModel;
class ZoomControls;
class ZoomModel;

class CanvasViewport : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RESERVE_BAND = 60;
    static constexpr int OVERLAY_INSET = 16;
    // Kept free between a fitted canvas and the floating bars.
    static constexpr int OVERLAY_GAP = 8;

    struct Options
    {
        CanvasStage::Dependencies stage;
        // Opens the AI background dialog; without it there is no invitation.
        std::function<void()> openFondIA;
        bool fondIaEnabled = true;
    };

    CanvasViewport(TemplateModel& document, SelectionModel& selection, CropModeModel& crop, Options options,
        QWidget* parent = nullptr);
    ~CanvasViewport() override;

    ZoomModel& zoom() const { return *m_zoom; }
    CanvasStage* stage() const { return m_stage; }
    QScrollArea* scrollArea() const { return m_scroll; }
    ZoomControls* zoomControls() const { return m_controls; }
    FondIAInvitation* invitation() const { return m_invitation; }
    // The empty band under a canvas taller than the view ("canvas-viewport-reserve").
    QWidget* reserveBand() const { return m_band; }

    // The canvas point at `viewPoint` (scroll area viewport pixels) now.
    QPointF canvasPointAt(QPointF viewPoint) const;
    // The room the zoom fits the canvas to: the whole scrolling area,
    // scroll bars or not, less what the floating bars cover at both ends.
    QSizeF fitRoom() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Content;

    void layoutContent();
    void placeOverlays();
    void canvasMaybeResized();
    // Applies the model's zoom to the stage, keeping the canvas point under
    // `anchor` (viewport pixels) where it is.
    void applyZoom(QPointF anchor);
    QPointF viewCentre() const;

    TemplateModel& m_document;
    SelectionModel& m_selection;
    ZoomModel* m_zoom = nullptr;
    QScrollArea* m_scroll = nullptr;
    Content* m_content = nullptr;
    CanvasStage* m_stage = nullptr;
    QWidget* m_band = nullptr;
    ZoomControls* m_controls = nullptr;
    FondIAInvitation* m_invitation = nullptr;
    // Where the next zoom change is anchored; the view's middle unless a
    // wheel turn set it.
    std::optional<QPointF> m_anchor;
    QSizeF m_canvas;
};

} // namespace vellumo
