#pragma once

// The editor's stage: the document under edit drawn at the zoom it is given,
// as one widget. Layers, bottom first: the canvas background (a texture
// background loaded 1,024 pixels wide), the mirror copy of a two-cut sheet
// (paler, never pressed), the visible elements in stacking order (in the
// work half when mirrored) with the grid at its place among them, the
// marquee, the margins and snapping guides, the cut layer; then, in screen
// pixels over everything, the selection frames, the rings of the elements a
// gesture moves, the "1:1" badge, and the active tool (crop, pipette).
//
// Elements are painted by the renderer's painters through the paint context
// renders use, so the stage shows what exports show; each one is kept as a
// raster per record, zoom and device pixel ratio (ElementRasters), measured
// once per record (StageExtents) and picked for each frame by
// StageRasterPass. The pictures a frame lacked are decoded by StageDecodes;
// the shadow, background and corners of the canvas are painted by
// StageChromePainter; a frame under a widget lying over the stage is kept
// by StageFrameCache; the steps of a zoom gesture lay one picture of the
// content, scaled (StageZoomLayer). Input goes first to the tools laid
// over the stage (StageToolStack), then to StageGestures; the document
// changes only when a gesture ends. A text is edited in place by StageTextEditing.
//
// The widget is the canvas at the zoom plus CANVAS_MARGIN on each side, for
// the handles; given more room it centres the canvas. Presses around the
// canvas clear the selection as the viewport around it does.

#include "editor/canvas/ElementRasters.h"
#include "editor/canvas/StageBackground.h"
#include "editor/canvas/StageChromePainter.h"
#include "editor/canvas/StageExtents.h"
#include "editor/canvas/StageFrameAreas.h"
#include "editor/canvas/StageFrameCache.h"
#include "editor/canvas/StageGestures.h"
#include "editor/canvas/StageRasterPass.h"
#include "editor/canvas/StageToolStack.h"
#include "editor/canvas/StageTransform.h"
#include "editor/canvas/StageZoomLayer.h"
#include "editor/state/SnapOverlay.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageDecoder.h"
#include "render/TextLayout.h"

#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;
class QTimer;

namespace vellumo {

class CropModeModel;
class CropTool;
class EmojiMeasures;
class FontFaceSet;
class ImageCache;
class ImageCompositions;
class SelectionModel;
class StageDecodes;
class StageImages;
struct StagePaintInputs;
class StageTextEditing;
class StageTextEditor;
class StageTool;
class TemplateModel;

class CanvasStage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double zoom READ zoom WRITE setZoom)
    Q_PROPERTY(bool showPreviews READ showPreviews WRITE setShowPreviews)

public:
    // Room around the canvas for the selection frames' handles.
    static constexpr int CANVAS_MARGIN = 40;
    // From this many rings on (a selection of everything), they are laid
    // from one picture.
    static constexpr std::size_t RING_LAYER_FROM = 64;
    // The mirror copy of a two-cut sheet shows at this opacity.
    static constexpr double MIRROR_OPACITY = 0.85;
    // Zoom changes closer together than this are one gesture (wheel notches,
    // a slider dragged): meanwhile the pictures of the zoom before are shown
    // scaled (StageRasterPass says how far), and the elements are painted
    // anew at the zoom the gesture rests on.
    static constexpr int ZOOM_SETTLE_MS = 150;

    struct Dependencies
    {
        // The page's image cache; a cache of the stage's own when absent.
        ImageCache* images = nullptr;
        // The added faces: the stage draws with them and looks again when
        // they change. None: system faces only.
        FontFaceSet* faces = nullptr;
        // The faces' families when absent.
        FontFamilyResolver fontFamilies;
        // Absent: texture backgrounds show their flat tint, unreported.
        StageBackground::TextureLoader loadTexture;
        StageBackground::UnavailableReport reportFondUnavailable;
        // The stage's own pool when absent (not Qt's global one).
        QThreadPool* pool = nullptr;
        qsizetype rasterCapacityBytes = ElementRasters::DEFAULT_CAPACITY_BYTES;
    };

    // The models outlive the stage. A text field still open when the stage
    // goes stores its changed text, as leaving the field would.
    CanvasStage(TemplateModel& templates, SelectionModel& selection, CropModeModel& crop, QWidget* parent = nullptr);
    CanvasStage(TemplateModel& templates, SelectionModel& selection, CropModeModel& crop, Dependencies dependencies,
                QWidget* parent = nullptr);
    ~CanvasStage() override;

    double zoom() const { return m_zoom; }
    // Clamped to 0.1 .. 3, as the viewport's zoom is.
    void setZoom(double zoom);
    // The preview photos of photo zones (the toolbar's switch).
    bool showPreviews() const { return m_showPreviews; }
    void setShowPreviews(bool show);

    QSize sizeHint() const override;
    // Canvas pixels to widget pixels now.
    StageTransform view() const;

    // Tools see events before the stage's gestures, the last added first.
    // The stage does not own them.
    void addTool(StageTool* tool);
    void removeTool(StageTool* tool);
    void setSnapping(DragSnap drag, ResizeSnap resize) { m_gestures.setSnapping(std::move(drag), std::move(resize)); }
    // The crop mode of images (double-click, C), always added.
    CropTool& cropTool() const { return *m_cropTool; }

    // The text being edited in place, if any.
    std::optional<std::string> editedTextId() const;
    StageTextEditor* textEditor() const;
    // Opens the in-place editor on an editable, visible text.
    void editText(const std::string& id);

    const StageGestures& gestures() const { return m_gestures; }
    ElementRasters& rasters() { return *m_rasters; }
    // The last frame drew the layout in shared pictures of runs of the stack.
    bool drawsShared() const { return m_pass->drawsShared(); }
    // A zoom gesture has not rested yet.
    bool isZooming() const;
    // No zoom gesture, raster build nor picture decode under way.
    bool isSettled() const;
    // Ends a zoom gesture, waits for the rasters and decodes under way and
    // applies them (benchmarks and tests).
    void settle();

    // While a widget lies over the stage (the pipette's scene), each frame
    // is kept, so that what that widget repaints of itself does not paint
    // the stage again under it.
    void setKeepFrame(bool keep) { m_frames.setWanted(keep); }
    // The next paint of `region` (the stage's pixels) is asked for by a
    // widget over the stage repainting itself, not by a change of the
    // stage: it is copied from the kept frame when there is one. A paint
    // reaching beyond what was marked paints the stage anew.
    void markUnchanged(const QRegion& region) { m_frames.markUnchanged(region); }

signals:
    // A picture of the document cannot be shown, and why; once per source.
    void imageRefused(const vellumo::ImageDecodeFailure& failure);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void documentChanged();
    void viewChanged();
    void invalidateLooks();
    const std::shared_ptr<const StagePaintInputs>& paintInputs();
    std::uint64_t lookOf(const Element& element);
    bool isDisabled(const std::string& id) const;
    void leaveCropModeIfGone();
    void elementDoubleClicked(const std::string& id);
    void updateHover(QPointF position);
    void updateCursor(QPointF position);
    void pictureArrived();
    // Something the canvas shows changed outside the document: painted anew.
    void contentChanged();

    // Painting.
    QRect shownRect() const;
    void paintFrame(QPainter& painter, const QRect& rect);
    void paintChrome(QPainter& painter, const StageTransform& view, const Template& doc);
    // Lays the rings of the `count` boxes `boxesOf` answers (screen pixels,
    // without the rings' own offset), moved by `offset`: painted once into a
    // picture while neither the rings nor the view change, so that a frame
    // of a drag of thousands lays one picture and walks no element.
    void layRings(QPainter& painter, const std::function<std::vector<SelectionFrame::Ringed>()>& boxesOf,
                  std::size_t count, QPointF offset, const FrameColours& colours);

    TemplateModel& m_templates;
    SelectionModel& m_selection;
    CropModeModel& m_crop;
    Dependencies m_deps;
    StageGestures m_gestures;
    std::shared_ptr<StageImages> m_images;
    std::shared_ptr<ImageCompositions> m_compositions;
    std::shared_ptr<EmojiMeasures> m_emoji;
    ElementRasters* m_rasters;
    StageBackground* m_background;
    StageDecodes* m_decodes = nullptr;
    StageToolStack m_tools;
    StageExtents m_extents;
    std::optional<StageRasterPass> m_pass;   // over m_rasters and m_extents
    StageChromePainter m_chrome;
    StageFrameCache m_frames;
    StageZoomLayer m_zoomLayer;
    CropTool* m_cropTool = nullptr;
    StageTextEditing* m_editing = nullptr;

    double m_zoom = 1;
    QTimer* m_zoomSettle = nullptr;
    bool m_showPreviews = true;
    bool m_shiftHeld = false;   // as the latest mouse or Shift key event had it
    // The element selected alone is the one a drag of several left selected.
    bool m_leftByGroupDrop = false;
    std::string m_hoveredZone;
    std::uint64_t m_generation = 0;
    std::uint64_t m_documentNumber = 0;   // of the document drawn
    std::shared_ptr<const StagePaintInputs> m_inputs;
    std::vector<SnapLine> m_snapLines;
    std::vector<GapGuide> m_gapGuides;
    QString m_workLabel;
    QString m_copyLabel;
    QString m_previewBadge;
    // Elements left unmeasured by the frame before are asked for by the
    // next; settle() measures everything in one frame.
    bool m_settling = false;
    QTimer* m_measureMore = nullptr;
    // The picture of many rings, and what it shows: the rings change with
    // the document, the selection, the view and the theme.
    struct RingLayer
    {
        QImage image;
        QRect area;             // widget pixels it covers
        QPointF laidAt;         // the offset it was painted with
        std::uint64_t key = 0;
    };
    RingLayer m_ringLayer;
    std::uint64_t m_ringsKey = 1;
};

} // namespace vellumo
