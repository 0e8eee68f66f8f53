#pragma once

// Drop shadows as a 2D canvas casts them, for QPainter, which has none: the
// alpha of what is drawn, blurred by a Gaussian of sigma = blur / 2, tinted
// with the shadow colour, moved by the offset and laid under the drawing.
//
// Offsets and blur are canvas pixels; under a scaling transform (the editor
// stage's zoom) they scale with it, so a shadow keeps its look at any zoom.
// Callers that rotate pass an offset already turned by the rotation
// (shadowOffsetFor), as the 2D context ignores its transform for shadows.

#include "render/StyleFunctions.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <optional>

namespace vellumo {

// Blurs an 8-bit alpha image (Format_Alpha8) in place by a Gaussian of
// `sigma` pixels, approximated by three box blurs. Pixels outside the image
// count as transparent.
void gaussianBlurAlpha(QImage& alpha, double sigma);

// How far a shadow reaches beyond its caster: the offset plus the blur's
// spread (three sigma), in device pixels.
double shadowReach(const ShadowStyle& shadow, double scale = 1);

// A layer that collects what casts one shadow. Paint through painter() (same
// transform as the target); finish() (or the destructor) lays the shadow,
// then the painting, onto the target with the target's opacity and clip.
// With no visible shadow, painter() is the target itself.
class ShadowLayer
{
public:
    // `bounds`: where the painting may reach, in the target's current
    // coordinates (before its transform).
    ShadowLayer(QPainter& target, const QRectF& bounds, const std::optional<ShadowStyle>& shadow);
    ~ShadowLayer();
    ShadowLayer(const ShadowLayer&) = delete;
    ShadowLayer& operator=(const ShadowLayer&) = delete;

    QPainter& painter();
    void finish();

private:
    QPainter& m_target;
    std::optional<ShadowStyle> m_shadow;
    QImage m_layer;
    QPoint m_origin;
    std::unique_ptr<QPainter> m_painter;
    bool m_finished = false;
};

// The shadow `shape` casts, outside the shape only: what lies inside stays
// untouched, so a transparent window is never darkened by its own shadow.
// The shape is in the painter's current coordinates.
void drawOuterShadow(QPainter& painter, const QPainterPath& shape, const ShadowStyle& shadow);

// The scale of the painter's transform (1 for renders).
double deviceScale(const QPainter& painter);

// The part of the painter's device that drawing can still change: the
// device's rectangle cut to the clip, in device pixels (the painter's world
// transform applied). Empty when everything is clipped away.
QRectF visibleDeviceRect(const QPainter& painter);

// The shadow `layer` (premultiplied pixels) casts at `scale` device pixels
// per canvas pixel: its alpha blurred and tinted, ready to lay at `at`
// (relative to the layer's top-left corner, offset included). Null when
// memory runs out.
QImage castLayerShadow(const QImage& layer, const ShadowStyle& shadow, double scale, QPoint& at);

} // namespace vellumo
