#pragma once

// What the layers panel shows and how a click selects, as plain values:
// the rows of a document (top of the stack first), the visible order that
// range selection walks, the selection a click makes, and whether a drop
// would change anything. No widgets here; the panel only draws these.

#include "core/ImageSource.h"
#include "document/LayerModel.h"
#include "document/Template.h"

#include <QString>
#include <QtCore/qnamespace.h>

#include <optional>
#include <string>
#include <vector>

namespace vellumo {

enum class LayerMarker { Picture, Glyph, Square };

struct LayerRowView
{
    LayerHandle handle;
    bool inFolder = false;        // drawn indented under its folder
    // Element rows.
    LayerMarker marker = LayerMarker::Square;
    QString glyph;                // the marker's text (Glyph)
    std::string markerColour;     // CSS colour of the glyph or the square
    ImageSourcePtr picture;       // an image's own picture (Picture)
    QString nameKey;              // translation key of the row's name
    int photoIndex = 0;           // photo zones: from 1, in document order
    bool canHide = true;          // photo zones have no visibility button
    bool editable = true;         // neither it nor its folder is locked
    // Both.
    bool hidden = false;
    bool locked = false;
    // Folder rows.
    std::string folderName;
    bool collapsed = false;

    bool operator==(const LayerRowView& other) const;
};

// Every row in display order: each entry of the layer tree, a folder followed
// by its elements unless it is folded.
std::vector<LayerRowView> layerRows(const Template& document);

// Element ids in display order, the elements of folded folders left out.
std::vector<std::string> visibleOrder(const std::vector<LayerEntry>& tree);

enum class SelectMode { Simple, Bascule, Plage };
// Shift gives a range, else Ctrl or Meta a toggle, else a simple selection.
SelectMode selectModeFor(Qt::KeyboardModifiers modifiers);

struct ClickSelection
{
    std::vector<std::string> ids;
    std::string anchor;  // the stored anchor after the click
};

// The selection after a click on `clicked`.
ClickSelection selectionAfterClick(SelectMode mode, const std::string& clicked,
    const std::vector<std::string>& selection, const std::string& anchor, const std::vector<std::string>& visible);

// Whether dropping `dragged` on `target` changes the stacking order or the
// folders; a drop that changes neither must record nothing.
bool dropChangesLayers(const Template& document, const LayerHandle& dragged, const LayerHandle& target);

} // namespace vellumo
