#pragma once

// The layers model: stacking order, visibility and editability through
// folders, the layer tree the layers panel shows, and the operations that
// reorder elements and folders. Pure functions over immutable records: every
// result shares the records it did not change, and a changed record keeps
// its other fields (unknown ones included) in place.

#include "document/Element.h"
#include "document/Folder.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumo {

// Indices of `elements` bottom first: ascending zIndex, equal values in list
// order (the later one is drawn on top).
std::vector<size_t> stackingOrder(const std::vector<Element>& elements);

// The field is exactly true.
bool isHidden(const Record& elementOrFolder);
bool isLocked(const Record& elementOrFolder);

// The folder `element` belongs to, or nullptr when it has no folderId or the
// id names no folder.
const Folder* folderOf(const Element& element, const std::vector<Folder>& folders);

// Neither the element nor its folder is hidden.
bool isElementVisible(const Element& element, const std::vector<Folder>& folders);
// Neither the element nor its folder is locked.
bool isElementEditable(const Element& element, const std::vector<Folder>& folders);

enum class LayerGenre { Calque, Dossier };
std::string_view toString(LayerGenre genre);  // "calque", "dossier"

// One line of the layers panel: an element outside any folder, or a folder
// with its elements (top first).
struct LayerEntry
{
    LayerGenre genre = LayerGenre::Calque;
    Element calque;                // genre Calque
    Folder dossier;                // genre Dossier
    std::vector<Element> calques;  // genre Dossier

    // zIndex of the element, of the folder's top element, or of an empty folder.
    double level() const;
};

// What a drag in the layers panel names: an element or a folder, by id.
struct LayerHandle
{
    LayerGenre genre = LayerGenre::Calque;
    std::string id;

    bool operator==(const LayerHandle&) const = default;
};

struct LayerLists
{
    std::vector<Element> elements;
    std::vector<Folder> folders;
};

// The layers top first. A folder stands where its topmost element stands and
// gathers all its elements; an empty folder is placed by its own zIndex.
std::vector<LayerEntry> buildLayerTree(const std::vector<Element>& elements, const std::vector<Folder>& folders);

// Moves the dragged element or folder to the target's place. An element
// dropped on a folder line becomes that folder's top element; dropped on an
// element it joins that element's folder (or leaves its own). Both lists come
// back renumbered contiguously and bottom first; a handle that names nothing
// leaves the order as it was.
LayerLists moveLayerEntry(const std::vector<Element>& elements, const std::vector<Folder>& folders,
    const LayerHandle& dragged, const LayerHandle& target);

// Removes the folder; its elements leave it and keep their places.
LayerLists removeFolder(const std::vector<Element>& elements, const std::vector<Folder>& folders,
    std::string_view folderId);

// Puts each new element right above its anchor (an element id), appends those
// whose anchor is missing on top in the given order, and renumbers 0, 1, 2…
// The result is in stacking order.
std::vector<Element> insertAfterAnchors(const std::vector<Element>& elements,
    const std::vector<std::pair<std::string, Element>>& newElementByAnchor);

struct BackgroundRoom
{
    double rangDuFond = 1;        // the zIndex for the new background
    std::vector<Element> autres;  // the other elements, shifted when needed
};
// A background goes under everything, at a level of at least 1.
BackgroundRoom makeRoomForBackground(const std::vector<Element>& elements);

} // namespace vellumo
