#pragma once

// The rules of the screen and video page of the new-project dialog: its
// choices, what a choice changes, the size of the project and what the
// create button asks for. Where the page stands (source, open collection,
// creating, error) is its GalleryFlow's.

#include "newproject/gallery/GalleryRules.h"
#include "newproject/gallery/GallerySeries.h"

#include <QSize>

namespace vellumo {

struct DigitalGalleryState
{
    DigitalCanvasKind kind = DigitalCanvasKind::Screen;
    // A variant of the open collection.
    std::optional<QString> variantKey;
    // A format of the table: "screen-landscape", "video-story", ...
    std::string format;
    // A built-in video layout; none is the empty format.
    std::optional<std::string> videoLayoutId;
    BlankCanvas canvas;
    // The variant last chosen in each collection.
    QHash<QString, QString> memory;
};

// A page started afresh for `kind`.
DigitalGalleryState freshDigitalState(DigitalCanvasKind kind);

void selectVariant(DigitalGalleryState& state, const DigitalVariant& variant);
// The remembered variant when the collection still has it, else its cover.
void openDigitalCollection(DigitalGalleryState& state, const DigitalCollectionSeries& series);
void chooseFormat(DigitalGalleryState& state, const std::string& formatId);
void chooseVideoLayout(DigitalGalleryState& state, std::optional<std::string> layoutId);
// The collection closed: its variant goes.
void resetDigitalToBlank(DigitalGalleryState& state);

// The built-in video layouts of one video format.
std::vector<TemplateCatalogEntry> videoLayoutsOf(const std::vector<TemplateCatalogEntry>& entries, const std::string& format);

// `series`: the collection open in the page, if any.
// The canvas for "canvas"; else the variant's size, else the chosen video
// layout's, else the chosen format's.
QSize digitalProjectSize(const DigitalGalleryState& state, GallerySource source, const DigitalCollectionSeries* series,
    const std::vector<TemplateCatalogEntry>& videoLayouts);

bool canCreateDigital(const DigitalGalleryState& state, GallerySource source, const DigitalCollectionSeries* series);

GalleryCreation digitalCreation(const DigitalGalleryState& state, GallerySource source,
    const DigitalCollectionSeries* series, const std::vector<TemplateCatalogEntry>& videoLayouts);

} // namespace vellumo
