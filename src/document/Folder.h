#pragma once

// A layers folder: a name, a place in the stacking order, and hidden and
// locked states that apply to its elements.

#include "document/Record.h"

#include <string>

namespace vellumo {

class Folder : public Record
{
public:
    Folder() = default;
    explicit Folder(Json fields) : Record(std::move(fields)) {}
    explicit Folder(Record record) : Record(std::move(record)) {}

    Folder with(const Patch& patch) const { return Folder(Record::with(patch)); }

    std::string id() const { return stringOr("id", ""); }
    std::string name() const { return stringOr("name", ""); }
    double zIndex() const { return numberOr("zIndex", 0); }
    bool hidden() const { return isTrue("hidden"); }
    bool locked() const { return isTrue("locked"); }
    bool collapsed() const { return isTrue("collapsed"); }
};

} // namespace vellumo
