#pragma once

// The colour pipette over the editor while a colour field has armed it:
// the layout is rendered as exports draw it (photo zones as placeholders),
// the pointer over the canvas reads that render's pixel under it through a
// magnifying loupe, and a click hands the colour to the field.
//
// The overlay covers the window (an OverlayHost overlay): the canvas is the
// capture layer (crosshair), the rest of the window is darkened and a press
// there, or Escape, puts the pipette down without touching the selection.
// The render runs on the worker pool, again whenever the document changes;
// a late render of an older document is dropped, a failed one disarms.

#include "render/Renderer.h"

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace vellumo {

class CanvasStage;
class PipetteModel;
class TemplateModel;

inline constexpr int LOUPE_SIZE = 132;
inline constexpr int LOUPE_PIXELS = 11;
inline constexpr int LOUPE_OFFSET = 22;
// Room kept under the loupe for its swatch and code.
inline constexpr int LOUPE_READING = 30;

// The layout pixel under `point` when the canvas shows on `canvasRect` and
// the render is `layout` pixels; none outside the rectangle.
std::optional<QPoint> pipettePixel(QPointF point, const QRectF& canvasRect, QSize layout);
// "#rrggbb", or none for a fully transparent pixel or one outside the image.
std::optional<std::string> pipetteColour(const QImage& render, QPoint pixel);
// The loupe's top-left corner for the pointer at `pointer`: right of and
// below it, flipped left or up where it would leave the window.
QPointF loupePosition(QPointF pointer, QSizeF window);
// The loupe at `topLeft`: the 11 x 11 pixels around `pixel`, enlarged
// without smoothing over a checkerboard, the centre pixel framed, and below
// it the swatch and the code in capitals, or "—".
void paintLoupe(QPainter& painter, QPointF topLeft, const QImage& render, QPoint pixel,
                const std::optional<std::string>& colour);

struct PipetteSample
{
    QPointF client;   // in the overlay's pixels
    QPoint pixel;
    std::optional<std::string> couleur;
};

class PipetteOverlay : public QWidget
{
    Q_OBJECT
public:
    using Render = std::function<QFuture<QImage>(const Template&, const RenderOptions&)>;

    // Shown over `stage`'s window by StagePipette; `render` is the
    // program's LayoutRenderer::renderToCanvas (nothing to sample without).
    PipetteOverlay(CanvasStage& stage, PipetteModel& pipette, const TemplateModel& templates, Render render);
    ~PipetteOverlay() override;

    bool isReady() const { return !m_render.isNull(); }
    const std::optional<PipetteSample>& sample() const { return m_sample; }
    // The canvas on this overlay, in its pixels.
    QRectF canvasRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startRender();
    void sampleAt(QPointF point);
    // Where the loupe of the current sample is painted, reading included.
    QRect loupeArea() const;
    void updateLoupe(const QRect& before);
    void updateBanner();

    QPointer<CanvasStage> m_stage;
    PipetteModel& m_pipette;
    const TemplateModel& m_templates;
    Render m_renderFn;
    std::uint64_t m_generation = 0;
    QImage m_render;
    std::optional<PipetteSample> m_sample;
    bool m_pressedOnCanvas = false;
    QLabel* m_banner = nullptr;
};

// Opens the pipette overlay over `stage`'s window whenever `pipette` is
// armed and takes it away when it is put down.
class StagePipette : public QObject
{
    Q_OBJECT
public:
    StagePipette(CanvasStage& stage, PipetteModel& pipette, const TemplateModel& templates,
                 PipetteOverlay::Render render);
    ~StagePipette() override;

    PipetteOverlay* overlay() const { return m_overlay; }

private:
    void follow();

    CanvasStage& m_stage;
    PipetteModel& m_pipette;
    const TemplateModel& m_templates;
    PipetteOverlay::Render m_render;
    QPointer<PipetteOverlay> m_overlay;
};

} // namespace vellumo
