#pragma once

// The editor form of a layout document. A value: every edit builds a new
// Template, sharing the unchanged records with the previous one.

#include "document/Canvas.h"
#include "document/Element.h"
#include "document/Enums.h"
#include "document/Folder.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

// An entry of a file's element list that is not an object (null, a number,
// a list: foreign or hand-edited files), with its place in that list.
struct ForeignElement
{
    size_t index = 0;
    Element entry;  // a foreign record (Record::isForeign)

    bool operator==(const ForeignElement& other) const { return index == other.index && entry == other.entry; }
};

struct Template
{
    std::string id;
    std::string name;
    ContentType contentType = ContentType::Layout;
    Canvas canvas;
    std::vector<Element> elements;
    // Absent and empty mean the same to every reader; the difference is kept
    // only so that a file read with "folders": [] converts back the same.
    std::optional<std::vector<Folder>> folders;
    // In list order. Kept apart from `elements`, so that no screen shows
    // them and no operation meets them; saving puts them back at their
    // places.
    std::vector<ForeignElement> foreignElements;

    const Element* findElement(std::string_view elementId) const;
    const Folder* findFolder(std::string_view folderId) const;
    const std::vector<Folder>& folderList() const;

    bool operator==(const Template& other) const;
};

} // namespace vellumo
