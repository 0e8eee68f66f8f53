/*
 * Builds panel changes as Patch values or derived values and never writes the document; callers
 * commit what comes back. Replacing an image first fits the new piece's visible ratio inside the
 * old box, then writes source, size and box in one patch and clears the old image's crop and
 * colour settings. Making an image the background asks makeRoomForBackground for its stack rank
 * and returns one patch for the image plus one for each other element whose zIndex changes. The
 * other rules (corners, decorations, font list, upload size, overlay) are small mappings from a
 * current value to a new one.
 */
#include "editor/panels/ElementRules.h"

#include "document/LayerModel.h"
#include "document/PrintFormats.h"
#include "editor/state/NewElements.h"
#include "fonts/BuiltinFonts.h"

#include <cmath>

namespace vellumo {

namespace {

bool positiveFinite(double v)
{
    // NaN and infinities fail here as well as zero and negatives, so no such value reaches a
    // division or a box.
    return std::isfinite(v) && v > 0;
}

Json number(double v)
{
    return jsonNumberValue(v);
}

} // namespace

QRectF replacementBox(const QRectF& oldBox, const ImageOptions& piece)
{
    // The visible size is the original size multiplied by the crop's width and height, so the
    // ratio that is kept is the cropped part's.
    double w = piece.originalWidth;
    double h = piece.originalHeight;
    if (piece.crop) {
        w *= piece.crop->width();
        h *= piece.crop->height();
    }
    if (!positiveFinite(w) || !positiveFinite(h))
        return oldBox;
    // The smaller ratio makes the box fit on both axes. Example: oldBox 200×100 and piece 400×400
    // give 0.5 and 0.25; 0.25 yields a 100×100 box, 50 in from the old left edge.
    const double scale = std::min(oldBox.width() / w, oldBox.height() / h);
    // An empty oldBox gives a zero scale, so the old box is returned unchanged.
    if (!positiveFinite(scale))
        return oldBox;
    const double nw = w * scale;
    const double nh = h * scale;
    return {oldBox.center().x() - nw / 2, oldBox.center().y() - nh / 2, nw, nh};
}

Patch replacementPatch(const Element& image, const ImageOptions& piece)
{
    const QRectF box = replacementBox(QRectF(image.x(), image.y(), image.width(), image.height()), piece);
    Patch p;
    p.setSource("src", piece.src);
    p.set("originalWidth", number(piece.originalWidth));
    p.set("originalHeight", number(piece.originalHeight));
    p.set("x", number(box.x()));
    p.set("y", number(box.y()));
    p.set("width", number(box.width()));
    p.set("height", number(box.height()));
    // Without a crop the key is removed, so the previous image's crop never applies to the new
    // one.
    if (piece.crop)
        p.set("crop", cropJson(*piece.crop));
    else
        p.unset("crop");
    p.unset("colorAdjust");
    if (piece.catalogElementId)
        p.set("catalogElementId", *piece.catalogElementId);
    else
        p.unset("catalogElementId");
    // Only an explicit false is stored; any other value removes the field.
    if (piece.tintable == false)
        p.set("tintable", false);
    else
        p.unset("tintable");
    return p;
}

std::vector<std::pair<std::string, Patch>> backgroundImageChanges(const Template& document, const std::string& imageId)
{
    const Element* image = document.findElement(imageId);
    if (!image)
        return {};
    // Document order is kept, because room.autres is paired with this list index by index below.
    std::vector<Element> others;
    for (const Element& e : document.elements)
        if (e.id() != imageId)
            others.push_back(e);
    const BackgroundRoom room = makeRoomForBackground(others);
    // The image takes the canvas's work area and is drawn with cover, out of any folder and
    // without a crop.
    const QRectF area = twoCutWorkArea(document.canvas);

    std::vector<std::pair<std::string, Patch>> changes;
    Patch own;
    own.set("x", number(area.x()));
    own.set("y", number(area.y()));
    own.set("width", number(area.width()));
    own.set("height", number(area.height()));
    own.set("zIndex", number(room.rangDuFond));
    own.set("isBackground", true);
    own.set("objectFit", "cover");
    own.unset("folderId");
    own.unset("crop");
    changes.emplace_back(imageId, std::move(own));
    // Only elements whose zIndex actually changed get a patch; the loop stops at the shorter of
    // the two lists.
    for (size_t i = 0; i < others.size() && i < room.autres.size(); ++i) {
        if (room.autres[i].zIndex() != others[i].zIndex())
            changes.emplace_back(others[i].id(), Patch().set("zIndex", number(room.autres[i].zIndex())));
    }
    return changes;
}

Patch linkedRadiusPatch(double radius)
{
    Patch p;
    for (const char* key : {"borderRadius", "borderRadiusTopLeft", "borderRadiusTopRight", "borderRadiusBottomLeft",
             "borderRadiusBottomRight"})
        p.set(key, number(radius));
    return p;
}

Patch relinkCornersPatch(const Element& zone)
{
    // A missing borderRadius counts as 0. The corners and the link flag go into the same patch, so
    // they commit together.
    return linkedRadiusPatch(zone.numberOr("borderRadius", 0)).set("borderRadiusLinked", true);
}

bool hasDecoration(const std::string& stored, const std::string& decoration)
{
    return stored.find(decoration) != std::string::npos;
}

std::string toggledDecoration(const std::string& stored, const std::string& decoration)
{
    // Both flags are read before either is switched, so the other decoration is kept. Example:
    // "underline" with "line-through" toggled gives "underline line-through"; toggling "underline"
    // alone gives "none".
    bool underline = hasDecoration(stored, "underline");
    bool lineThrough = hasDecoration(stored, "line-through");
    if (decoration == "underline")
        underline = !underline;
    else if (decoration == "line-through")
        lineThrough = !lineThrough;
    if (underline && lineThrough)
        return "underline line-through";
    if (underline)
        return "underline";
    if (lineThrough)
        return "line-through";
    return "none";
}

QStringList fontWheelFamilies(const QStringList& imported)
{
    QStringList families;
    for (const FontCategoryGroup& group : FONTS_BY_CATEGORY)
        for (const BuiltinFont& font : group.fonts)
            families << QString::fromUtf8(font.family.data(), qsizetype(font.family.size()));
    // Imported families are appended after all built-in ones, exactly as given.
    families << imported;
    return families;
}

QSize previewUploadSize(QSize source)
{
    const int longer = std::max(source.width(), source.height());
    // Sizes with no positive side are also returned as they are.
    if (longer <= PREVIEW_UPLOAD_MAX_SIDE || longer <= 0)
        return source;
    const double scale = double(PREVIEW_UPLOAD_MAX_SIDE) / longer;
    // Example: 4000×3000 gives scale 0.4 and 1600×1200. std::max keeps a thin side, such as 4000×1
    // rounding to 0, at 1 px.
    return {std::max(1, int(std::lround(source.width() * scale))), std::max(1, int(std::lround(source.height() * scale)))};
}

Patch overlayOnPatch(const Element& image)
{
    Patch p;
    p.set("overlayFill", "solid");
    // A stored colour is kept, with #ff3366 as the fallback; opacity falls back to 0.5.
    p.set("overlayColor", image.stringOr("overlayColor", "#ff3366"));
    if (const auto opacity = image.number("overlayOpacity"))
        p.set("overlayOpacity", number(*opacity));
    else
        p.set("overlayOpacity", 0.5);
    return p;
}

Patch overlayOffPatch()
{
    Patch p;
    // The gradient is cleared too, so switching off removes every overlay field.
    p.unset("overlayFill").unset("overlayColor").unset("overlayGradient").unset("overlayOpacity");
    return p;
}

} // namespace vellumo
