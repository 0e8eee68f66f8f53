#pragma once

// The canvas of a layout: size, background and the editor's aids. Written
// back exactly as read, unknown fields included.

#include "document/Enums.h"
#include "document/Record.h"

#include <optional>
#include <string>

namespace vellumo {

class Canvas : public Record
{
public:
    Canvas() = default;
    explicit Canvas(Json fields) : Record(std::move(fields)) {}
    explicit Canvas(Record record) : Record(std::move(record)) {}

    Canvas with(const Patch& patch) const { return Canvas(Record::with(patch)); }

    double width() const { return numberOr("width", 0); }
    double height() const { return numberOr("height", 0); }
    std::optional<std::string> backgroundColor() const { return string("backgroundColor"); }
    // The stored value, else "gradient" when a gradient is present, else "solid".
    BackgroundFill backgroundFill() const;
    const Json* backgroundGradient() const { return get("backgroundGradient"); }
    const Json* backgroundFond() const { return get("backgroundFond"); }
    std::optional<std::string> printFormat() const { return string("printFormat"); }
    bool twoCutEnabled() const { return isTrue("twoCutEnabled"); }
    // Absent is not false: callers read it through the two-cut rules.
    std::optional<bool> twoCutMirror() const { return boolean("twoCutMirror"); }
    double marginSize() const { return numberOr("marginSize", 10); }
    bool showZoneOutline() const { return !isFalse("showZoneOutline"); }
};

} // namespace vellumo
