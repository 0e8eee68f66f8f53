#pragma once

// One element of a layout: a photo zone, an image, a text, a shape or an
// emoji. An immutable record (see Record) with typed readers for the fields
// every part of the program uses; a reader answers the field's documented
// default when the record has no such key, while the record itself never
// gains a key it did not have.
//
// The fields the editor reads for every element of every frame (identity,
// kind, box, stacking, visibility, shadow and border) are read from the JSON
// once per record, as it is made, and kept beside it: a layout of thousands
// of elements is walked at each step of a gesture. A record that only moved
// (a patch of x and y) copies them from the record it came from and keeps
// its appearance, so that the stage knows its picture is the one before,
// moved.

#include "document/Enums.h"
#include "document/Record.h"

#include <QRectF>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vellumo {

class Element : public Record
{
public:
    Element();
    explicit Element(Json fields);
    explicit Element(Record record);
    // An entry of a file's element list, kept as read even when it is not an
    // object (see Record::asRead); the editor form keeps such entries apart
    // (Template::foreignElements).
    static Element asRead(Json value) { return Element(Record::asRead(std::move(value))); }

    Element with(const Patch& patch) const;

    const std::string& id() const { return m_values->id; }
    std::string typeText() const { return stringOr("type", ""); }
    // Empty for a type this program does not know (the record is still kept).
    std::optional<ElementType> type() const { return m_values->type; }
    bool is(ElementType t) const { return m_values->type == t; }

    double x() const { return m_values->x; }
    double y() const { return m_values->y; }
    double width() const { return m_values->width; }
    double height() const { return m_values->height; }
    double zIndex() const { return m_values->zIndex; }
    double rotation() const { return m_values->rotation; }
    double opacity() const { return m_values->opacity; }
    bool flipH() const { return m_values->flipH; }
    bool flipV() const { return m_values->flipV; }
    bool hidden() const { return m_values->hidden; }
    bool locked() const { return m_values->locked; }
    // The folder id as stored; whether it names a folder is the caller's question.
    const std::optional<std::string>& folderId() const { return m_values->folderId; }
    // Default: true for images and emoji, false for the other kinds.
    bool lockAspectRatio() const { return m_values->lockAspectRatio; }

    bool shadowEnabled() const { return m_values->shadowEnabled; }
    double shadowOffsetX() const { return m_values->shadowOffsetX; }
    double shadowOffsetY() const { return m_values->shadowOffsetY; }
    double shadowBlur() const { return m_values->shadowBlur; }
    std::string shadowColor() const { return m_values->shadowColor; }
    double borderWidth() const { return m_values->borderWidth; }
    std::string borderColor() const { return m_values->borderColor; }
    // "solid" when absent or unknown.
    BorderStyle borderStyle() const { return m_values->borderStyle; }

    // Records of one appearance differ at most by their position: the same
    // value for a record and the records moved from it (and back), a new one
    // for any other change.
    std::uint64_t appearance() const { return m_values->appearance; }
    // Whether `other` is this record moved, and nothing else changed.
    bool sameAppearance(const Element& other) const { return m_values->appearance == other.m_values->appearance; }
    // How many records had their values read from their JSON, since the
    // program started (a record only moved copies them).
    static std::uint64_t valuesPrepared();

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

private:
    struct Values
    {
        std::string id;
        std::optional<ElementType> type;
        double x = 0, y = 0, width = 0, height = 0, zIndex = 0, rotation = 0, opacity = 1;
        bool flipH = false, flipV = false, hidden = false, locked = false, lockAspectRatio = false;
        std::optional<std::string> folderId;
        bool shadowEnabled = false;
        double shadowOffsetX = 4, shadowOffsetY = 4, shadowBlur = 8, borderWidth = 0;
        std::string shadowColor, borderColor;
        BorderStyle borderStyle = BorderStyle::Solid;
        std::uint64_t appearance = 0;
    };
    static std::shared_ptr<const Values> prepare(const Record& record);
    Element(Record record, std::shared_ptr<const Values> values)
        : Record(std::move(record)), m_values(std::move(values))
    {
    }

    std::shared_ptr<const Values> m_values;
};

} // namespace vellumo
