#pragma once

// How the stage paints with the renderer's painters, so that it shows what
// renders show: the paint context of the document with the stage's own
// looks (zone numbers and outline, hover, preview photos), element rasters,
// the canvas background, the stacking order.

#include "document/Template.h"
#include "editor/canvas/ElementRasters.h"
#include "render/TextLayout.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellumo {

class EmojiMeasures;
class ImageCompositions;
class StageImages;
struct StagePaintInputs;

// What the stage's looks depend on beyond the document.
struct StageLooks
{
    bool showPreviews = true;
    std::string hoveredZone;
    QString previewBadge;
    // Goes up when faces or texts change: every look is new.
    std::uint64_t generation = 0;
};

// Made on the interface thread (faces are looked up there), then shared
// read-only with raster builds on the pool.
// `emoji` keeps the measures of colour emoji from one set of inputs to the next.
std::shared_ptr<const StagePaintInputs> makeStagePaintInputs(const Template& layout, const FontFamilyResolver& families,
                                                             std::shared_ptr<StageImages> images,
                                                             std::shared_ptr<ImageCompositions> compositions,
                                                             std::shared_ptr<EmojiMeasures> emoji,
                                                             const StageLooks& looks);
std::shared_ptr<ImageCompositions> makeImageCompositions();

// What an element's picture depends on beyond its record.
std::uint64_t stageLookOf(const StagePaintInputs& inputs, const Element& element);
// The faces the inputs resolve families with (safe on any thread).
const FontFamilyResolver& stageFamilies(const StagePaintInputs& inputs);
// The colour of a text without one of its own, against the canvas.
QColor stageDefaultTextColor(const StagePaintInputs& inputs);

// Paints one element's raster (any thread): pictures come from the image
// cache without waiting; a missing one leaves the raster incomplete.
ElementRasters::Painter stageRasterPainter(std::shared_ptr<const StagePaintInputs> inputs);
// Paints a run of elements of the stack into one picture, bottom first, as
// renders paint them (any thread, pictures as above).
ElementRasters::Painter stageStackPainter(std::shared_ptr<const StagePaintInputs> inputs, ElementRasters::Stack stack);

// The visible elements bottom first, as renders draw them.
std::vector<const Element*> stagePaintOrder(const Template& layout);

// The canvas background over `covered` (device pixels of the canvas at
// `scale`), a texture background as `texture` when it is loaded.
QImage paintCanvasRaster(const Canvas& canvas, double scale, const QRect& covered, const QImage& texture);

} // namespace vellumo
