/*
 * Builds the starting document: a fresh id from newUuid, the given name, and a canvas object
 * holding the header's width, height and background colour.
 */
#include "application/root/InitialDocument.h"

#include "core/Ids.h"

namespace vellumo {

Template makeInitialDocument(const QString& name)
{
    Template document;
    document.id = newUuid();
    document.name = name.toStdString();
    Json canvas = Json::object();
    canvas["width"] = INITIAL_CANVAS_WIDTH;
    canvas["height"] = INITIAL_CANVAS_HEIGHT;
    canvas["backgroundColor"] = INITIAL_BACKGROUND;
    document.canvas = Canvas(std::move(canvas));
    return document;
}

} // namespace vellumo
