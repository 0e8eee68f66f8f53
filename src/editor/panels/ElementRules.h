#pragma once

// The rules behind the properties panel's controls that are more than a
// field written as shown: replacing an image, making it the background,
// relinking corners, text decorations, the font wheel's list and the size
// of an uploaded preview photo. Pure functions over the document.

#include "document/Patch.h"
#include "document/Template.h"
#include "editor/state/NewElements.h"

#include <QRectF>
#include <QSize>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumo {


// The largest box of the piece's visible ratio inside `oldBox`, centred in
// it; `oldBox` itself when the piece's size is zero, negative or not finite.
QRectF replacementBox(const QRectF& oldBox, const ImageOptions& piece);
// The one commit of a replacement.
Patch replacementPatch(const Element& image, const ImageOptions& piece);

// The changes that make `imageId` the background: one entry (the image)
// when no other element moves in the stack, else the image and every
// shifted element. Empty when the id names no element.
std::vector<std::pair<std::string, Patch>> backgroundImageChanges(const Template& document, const std::string& imageId);

// Ticking "link all corners": the common radius on the five fields, then
// the link, in one patch.
Patch relinkCornersPatch(const Element& zone);
// One radius on the linked zone: the common field and the four corners.
Patch linkedRadiusPatch(double radius);

// The stored textDecoration with `decoration` ("underline" or
// "line-through") switched, the other kept.
std::string toggledDecoration(const std::string& stored, const std::string& decoration);
bool hasDecoration(const std::string& stored, const std::string& decoration);

// The font wheel's families in order: the built-in ones by category, then
// the imported ones.
QStringList fontWheelFamilies(const QStringList& imported);

// An uploaded preview photo's size: its longer side at most 1,600 px,
// never enlarged, each side rounded.
inline constexpr int PREVIEW_UPLOAD_MAX_SIDE = 1600;
QSize previewUploadSize(QSize source);

// Overlay switched on: solid, keeping a stored colour and opacity.
Patch overlayOnPatch(const Element& image);
Patch overlayOffPatch();

} // namespace vellumo
