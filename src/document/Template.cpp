/*
 * Looks up a Template's elements and folders by id with linear scans, returning pointers into the
 * Template's own vectors, and compares two Templates member by member.
 */
#include "document/Template.h"

namespace vellumo {

const Element* Template::findElement(std::string_view elementId) const
{
    for (const Element& e : elements)
        if (e.id() == elementId)
            return &e;
    return nullptr;
}

const Folder* Template::findFolder(std::string_view folderId) const
{
    if (!folders)
        return nullptr;
    for (const Folder& f : *folders)
        if (f.id() == folderId)
            return &f;
    return nullptr;
}

const std::vector<Folder>& Template::folderList() const
{
    // One function-local empty list stands in for an absent folder list, so callers always get a
    // reference they can iterate.
    static const std::vector<Folder> empty;
    return folders ? *folders : empty;
}

bool Template::operator==(const Template& other) const
{
    // An absent folder list and an empty one compare unequal here, since the two optionals differ.
    return id == other.id && name == other.name && contentType == other.contentType
        && canvas == other.canvas && elements == other.elements && folders == other.folders
        && foreignElements == other.foreignElements;
}

} // namespace vellumo
