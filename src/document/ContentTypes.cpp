/*
 * Maps a stored type text onto the three content kinds, with layout as the default. It also gives
 * the photo-zone cap for each kind as a double, so the unlimited case can be infinity.
 */
#include "document/ContentTypes.h"

#include <limits>

namespace vellumo {

ContentType normalizeContentType(std::string_view value)
{
    if (value == "screen")
        return ContentType::Screen;
    if (value == "video")
        return ContentType::Video;
    return ContentType::Layout;
}

ContentType normalizeContentType(const Json* value)
{
    // A non-string JSON value, such as a number or null, counts as a layout, just like an absent
    // one.
    if (!value || !value->is_string())
        return ContentType::Layout;
    return normalizeContentType(value->get_ref<const std::string&>());
}

double maxPhotoZones(ContentType type)
{
    switch (type) {
    case ContentType::Screen:
        return 0;
    case ContentType::Video:
        return 1;
    case ContentType::Layout:
        break;
    }
    // Reached only for Layout. Any finite zone count stays below infinity.
    return std::numeric_limits<double>::infinity();
}

double maxPhotoZones(std::string_view value)
{
    return maxPhotoZones(normalizeContentType(value));
}

} // namespace vellumo
