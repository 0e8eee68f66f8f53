/*
 * Builds a read-only StagePaintInputs snapshot of a layout, with its font faces resolved and its
 * photo zone looks set. It then turns that snapshot into painters that draw one element, or a
 * stack of elements, into a transparent raster of device pixels. The painters share the snapshot
 * through a shared pointer. They report a raster incomplete when a picture was not yet decoded.
 * stageLookOf folds the parts of the snapshot that change an element's look into one key.
 */
#include "editor/canvas/StagePainting.h"

#include "editor/canvas/StageImages.h"
#include "editor/canvas/ZoneNumbers.h"
#include "render/ElementPainter.h"
#include "render/ImageDrawing.h"
#include "render/PaintExtent.h"
#include "render/Renderer.h"

#include <QPainter>

#include <cmath>
#include <map>
#include <unordered_map>

namespace vellumo {

// Read-only once made: the painters capture it as a shared pointer to const.
struct StagePaintInputs
{
    ElementPaintContext base;
    std::shared_ptr<StageImages> images;
    std::shared_ptr<ImageCompositions> compositions;
    std::shared_ptr<EmojiMeasures> emoji;
    // Keyed by photo zone id; a zone not listed paints with a default StageZoneLook.
    std::unordered_map<std::string, StageZoneLook> zones;
    bool showPreviews = true;
    std::uint64_t generation = 0;
};

namespace {

std::uint64_t mix(std::uint64_t seed, std::uint64_t value)
{
    // Folds `value` into `seed`; the result depends on the order of the folds.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

std::shared_ptr<const StagePaintInputs> makeStagePaintInputs(const Template& layout, const FontFamilyResolver& families,
                                                             std::shared_ptr<StageImages> images,
                                                             std::shared_ptr<ImageCompositions> compositions,
                                                             std::shared_ptr<EmojiMeasures> emoji,
                                                             const StageLooks& looks)
{
    auto inputs = std::make_shared<StagePaintInputs>();
    // The font set lives on the interface thread: the faces of every family
    // the layout names are looked up now, for builds on the pool.
    std::map<QString, QStringList> faces;
    // Each family is resolved once; without a resolver, defaultQtFamilies answers.
    const auto resolve = [&](const QString& family) {
        if (!faces.count(family))
            faces[family] = families ? families(family) : defaultQtFamilies(family);
    };
    // sans-serif is always resolved, since the zone badges take their faces from it below.
    resolve(QStringLiteral("sans-serif"));
    for (const Element& e : layout.elements)
        if (e.is(ElementType::Text))
            resolve(QString::fromStdString(e.stringOr("fontFamily", "Arial")));
    // Must come before `faces` is moved into the resolver below.
    const QStringList interfaceFaces = faces[QStringLiteral("sans-serif")];

    RenderResources resources;
    // The resolver answers from the faces found now, and answers any family not looked up here
    // through defaultQtFamilies.
    resources.fontFamilies = [faces = std::move(faces)](const QString& family) {
        const auto it = faces.find(family);
        return it != faces.end() ? it->second : defaultQtFamilies(family);
    };
    inputs->base = makePaintContext(layout, resources);
    inputs->images = std::move(images);
    inputs->compositions = std::move(compositions);
    inputs->emoji = std::move(emoji);
    inputs->showPreviews = looks.showPreviews;
    inputs->generation = looks.generation;

    const bool outline = layout.canvas.showZoneOutline();
    // Every zone shares the canvas's outline setting, the preview badge and the interface faces;
    // only the zone whose id equals hoveredZone is hovered.
    for (const auto& [id, number] : photoZoneNumbers(layout)) {
        StageZoneLook look;
        look.number = number;
        look.outline = outline;
        look.hovered = id == looks.hoveredZone;
        look.previewBadge = looks.previewBadge;
        look.families = interfaceFaces;
        inputs->zones.emplace(id, std::move(look));
    }
    return inputs;
}

std::shared_ptr<ImageCompositions> makeImageCompositions()
{
    return std::make_shared<ImageCompositions>();
}

std::uint64_t stageLookOf(const StagePaintInputs& inputs, const Element& element)
{
    // Elements other than photo zones and texts change their key only with the generation.
    std::uint64_t look = inputs.generation;
    if (element.is(ElementType::PhotoZone)) {
        if (const auto it = inputs.zones.find(element.id()); it != inputs.zones.end()) {
            // Each flag mixes one of two distinct values, so that turning it changes the key.
            // showPreviews is mixed even for a zone missing from the map.
            look = mix(look, std::uint64_t(it->second.number));
            look = mix(look, it->second.outline ? 1 : 2);
            look = mix(look, it->second.hovered ? 3 : 4);
        }
        look = mix(look, inputs.showPreviews ? 5 : 6);
    } else if (element.is(ElementType::Text)) {
        look = mix(look, inputs.base.defaultTextColor.rgba());
    }
    return look;
}

const FontFamilyResolver& stageFamilies(const StagePaintInputs& inputs)
{
    return inputs.base.fontFamilies;
}

QColor stageDefaultTextColor(const StagePaintInputs& inputs)
{
    return inputs.base.defaultTextColor;
}

namespace {

// The device pixels `covered` of the canvas at `scale`, painted by `paint`
// in canvas units; null when there is no memory for it.
QImage paintedRaster(const QRect& covered, double scale, const std::function<void(QPainter&)>& paint)
{
    QImage image(covered.size(), QImage::Format_ARGB32_Premultiplied);
    // Null when the allocation fails; the caller gets it unpainted.
    if (image.isNull())
        return image;
    // Filled transparent, so that the parts no element paints stay see-through in the
    // premultiplied raster.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The zoom goes in the world transform, so that every painter sees the
    // scale it draws at (shadows, compositions, waves).
    painter.translate(-covered.topLeft());
    // Example: covered at (200, 100) with scale 2 puts canvas point (150, 60) at raster pixel
    // (100, 20).
    painter.scale(scale, scale);
    paint(painter);
    painter.end();
    return image;
}

// The paint context of the inputs for a raster at `scale`: pictures come
// from the image cache without waiting, and `missed` tells when one lacked.
ElementPaintContext rasterContext(const std::shared_ptr<const StagePaintInputs>& inputs, double scale, bool& missed)
{
    StageImages* images = inputs->images.get();
    ElementPaintContext context = inputs->base;
    context.images = &images->cache();
    // Pictures go through StageImages::lookup, which never waits for a decode and sets `missed`
    // when one may still come. `missed` is captured by reference, so the context must not outlive
    // it.
    context.loadImage = [images, &missed](const ImageSourcePtr& source, const ImageNeed& need) {
        return images->lookup(source, need, &missed);
    };
    context.previewPhoto = [inputs, images, scale, &missed](const Element& zone) -> ImagePtr {
        if (!inputs->showPreviews)
            return nullptr;
        // The zone's box at the raster's scale, at least one pixel each way: a zone 100.2 wide at
        // scale 2 asks for 201.
        const QSize drawn(std::max(1, int(std::ceil(zone.width() * scale))),
                          std::max(1, int(std::ceil(zone.height() * scale))));
        return images->lookup(zone.previewImage(), drawn, &missed);
    };
    context.stageZoneLook = [inputs](const Element& zone) {
        const auto it = inputs->zones.find(zone.id());
        return it != inputs->zones.end() ? it->second : StageZoneLook{};
    };
    context.imageCompositions = inputs->compositions.get();
    context.emojiMeasures = inputs->emoji.get();
    return context;
}

} // namespace

ElementRasters::Painter stageRasterPainter(std::shared_ptr<const StagePaintInputs> inputs)
{
    return [inputs = std::move(inputs)](const Element& record, double scale, const QRect& covered, bool* complete) {
        // Starts false for each raster, so that `complete` reports only this raster's lookups.
        bool missed = false;
        const ElementPaintContext context = rasterContext(inputs, scale, missed);
        QImage image = paintedRaster(covered, scale, [&](QPainter& painter) { paintElement(painter, record, context); });
        if (complete)
            *complete = !missed;
        return image;
    };
}

ElementRasters::Painter stageStackPainter(std::shared_ptr<const StagePaintInputs> inputs, ElementRasters::Stack stack)
{
    // The element passed in is ignored; the captured stack is painted instead.
    return [inputs = std::move(inputs), stack = std::move(stack)](const Element&, double scale, const QRect& covered,
                                                                  bool* complete) {
        bool missed = false;
        const ElementPaintContext context = rasterContext(inputs, scale, missed);
        // The covered device pixels in canvas units: covered (200, 100, 400 x 300) at scale 2
        // gives (100, 50, 200 x 150).
        const QRectF area(QPointF(covered.topLeft()) / scale, QSizeF(covered.size()) / scale);
        QImage image = paintedRaster(covered, scale, [&](QPainter& painter) {
            // Painted in order into one picture, as renders paint them into
            // theirs; those that cannot reach the picture are not laid out.
            for (const Element& record : *stack)
                if (paintExtent(record, scale, context.fontFamilies).intersects(area))
                    paintElement(painter, record, context);
        });
        if (complete)
            *complete = !missed;
        return image;
    };
}

std::vector<const Element*> stagePaintOrder(const Template& layout)
{
    return paintOrder(layout);
}

QImage paintCanvasRaster(const Canvas& canvas, double scale, const QRect& covered, const QImage& texture)
{
    // The background is laid over the whole canvas; the raster keeps only `covered`.
    const QSize size = canvasPixelSize(canvas);
    return paintedRaster(covered, scale, [&](QPainter& painter) {
        paintCanvasBackground(painter, canvas, QRectF(0, 0, size.width(), size.height()), texture);
    });
}

} // namespace vellumo
