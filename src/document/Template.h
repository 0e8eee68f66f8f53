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

    const Element* findElement(std::string_view elementId) const;
    const Folder* findFolder(std::string_view folderId) const;
    const std::vector<Folder>& folderList() const;

    bool operator==(const Template& other) const;
};

} // namespace vellumo
