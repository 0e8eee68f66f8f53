#pragma once

// One element of a layout: a photo zone, an image, a text, a shape or an
// emoji. An immutable record (see Record) with typed readers for the fields
// every part of the program uses; a reader answers the field's documented
// default when the record has no such key, while the record itself never
// gains a key it did not have.

#include "document/Enums.h"
#include "document/Record.h"

#include <QRectF>

#include <optional>
#include <string>

namespace vellumo {

class Element : public Record
{
public:
    Element() = default;
    explicit Element(Json fields) : Record(std::move(fields)) {}
    explicit Element(Record record) : Record(std::move(record)) {}
    // An entry of a file's element list, kept as read even when it is not an
    // object (see Record::asRead); the editor form keeps such entries apart
    // (Template::foreignElements).
    static Element asRead(Json value) { return Element(Record::asRead(std::move(value))); }

    Element with(const Patch& patch) const { return Element(Record::with(patch)); }

    std::string id() const { return stringOr("id", ""); }
    std::string typeText() const { return stringOr("type", ""); }
    // Empty for a type this program does not know (the record is still kept).
    std::optional<ElementType> type() const { return fromString<ElementType>(typeText()); }
    bool is(ElementType t) const { return type() == t; }

    double x() const { return numberOr("x", 0); }
    double y() const { return numberOr("y", 0); }
    double width() const { return numberOr("width", 0); }
    double height() const { return numberOr("height", 0); }
    double zIndex() const { return numberOr("zIndex", 0); }
    double rotation() const { return numberOr("rotation", 0); }
    double opacity() const { return numberOr("opacity", 1); }
    bool flipH() const { return isTrue("flipH"); }
    bool flipV() const { return isTrue("flipV"); }
    bool hidden() const { return isTrue("hidden"); }
    bool locked() const { return isTrue("locked"); }
    // The folder id as stored; whether it names a folder is the caller's question.
    std::optional<std::string> folderId() const { return string("folderId"); }
    // Default: true for images and emoji, false for the other kinds.
    bool lockAspectRatio() const;

    bool shadowEnabled() const { return isTrue("shadowEnabled"); }
    double shadowOffsetX() const { return numberOr("shadowOffsetX", 4); }
    double shadowOffsetY() const { return numberOr("shadowOffsetY", 4); }
    double shadowBlur() const { return numberOr("shadowBlur", 8); }
    std::string shadowColor() const { return stringOr("shadowColor", "rgba(0,0,0,0.5)"); }
    double borderWidth() const { return numberOr("borderWidth", 0); }
    std::string borderColor() const { return stringOr("borderColor", "#ffffff"); }
    // "solid" when absent or unknown.
    BorderStyle borderStyle() const;

    // Images: the source (a data URL, or an unresolved "asset://" reference).
    ImageSourcePtr src() const { return source("src"); }
    // Photo zones: the preview photo.
    ImageSourcePtr previewImage() const { return source("previewImage"); }
    // Images: objectFit, else fit, else "fill".
    ObjectFit effectiveFit() const;
    // Images: the part of the source shown, in fractions of its width and
    // height; empty when `crop` is absent or not an object. A member that is
    // missing or not a number reads as the whole image does on that side
    // (x and y 0, width and height 1): the one rule the stage, the renders and
    // the crop and trim operations share, so what they compute is what shows.
    std::optional<QRectF> crop() const;
    bool isBackground() const { return isTrue("isBackground"); }
};

} // namespace vellumo
