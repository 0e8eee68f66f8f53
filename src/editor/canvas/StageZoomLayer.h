#pragma once

// One picture of the canvas's content (background, mirror-free elements and
// the grid among them) held while a zoom gesture goes on. Each step of the
// gesture lays it scaled, once, instead of laying the background and every
// element's picture scaled, and starts no build: on two cores the step then
// costs one scaled copy of what shows. It is painted anew when a step no
// longer finds in it what shows (beyond its margin, or enlarged past the
// gesture's limit), when what it was painted with changes (the document,
// the looks), and forgotten when the stage asks (a picture arrived, the
// gesture rested).

#include "editor/canvas/StageFrameAreas.h"

#include <QImage>
#include <QRect>
#include <QTransform>

#include <functional>
#include <memory>

class QPainter;

namespace vellumo {

struct StagePaintInputs;

class StageZoomLayer
{
public:
    // Paints the canvas's content with the painter's device pixels mapped
    // from the widget's by `base` (the painter's world transform, as the
    // frame's painter has it).
    using Content = std::function<void(QPainter& painter, const QTransform& base)>;

    // Whether the held picture can stand for the content of a frame showing
    // `areas`, painted with `inputs`.
    bool serves(const StageFrameAreas& areas, const std::shared_ptr<const StagePaintInputs>& inputs) const;
    // Paints a new picture of `content` covering what `areas` shows and a
    // margin around it; false when there is no memory for it.
    bool paint(const StageFrameAreas& areas, std::shared_ptr<const StagePaintInputs> inputs, const Content& content);
    // Lays the held picture in a painter working in the widget's device
    // pixels, clipped to the canvas.
    void lay(QPainter& painter, const StageFrameAreas& areas) const;
    void forget();
    bool isHeld() const { return !m_image.isNull(); }

private:
    QImage m_image;
    QRect m_covered;   // canvas device pixels at m_scale
    double m_scale = 0;
    double m_dpr = 0;
    // Held, not only compared: a new set of inputs cannot take the address
    // of one still held.
    std::shared_ptr<const StagePaintInputs> m_inputs;
};

} // namespace vellumo
