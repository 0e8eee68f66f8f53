#pragma once

// An immutable JSON record (an element, the canvas, a folder) shared by
// pointer between document states. Keys keep their order; unknown keys are
// kept in place; nothing is filled in that was not read.
//
// String values of the source keys ("src", "previewImage") are held apart as
// shared ImageSources: fields() shows a null placeholder at their place and
// source() gives the source. write() streams them back in place; toJson()
// and string() make their text (a picture's data URL: for small uses).

#include "core/Json.h"
#include "core/ImageSource.h"
#include "document/Patch.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

class JsonWriter;

class Record
{
public:
    // The keys whose string values are held as ImageSources.
    static bool isSourceKey(std::string_view key);

    Record();                      // {}
    explicit Record(Json fields);  // must be an object; anything else gives {}
    // An entry read from a file where a record belongs: a value that is not
    // an object (null, a number, a list) is kept as read, so that it is
    // written back unchanged. Such a foreign record has no keys and ignores
    // patches.
    static Record asRead(Json value);
    bool isForeign() const { return !m_d->fields.is_object(); }

    // The record with source placeholders (null) at their places.
    const Json& fields() const { return m_d->fields; }
    // The full record, sources inlined (their text made).
    Json toJson() const;
    // Writes the full record; sources are streamed from where they are.
    void write(JsonWriter& writer) const;

    bool has(std::string_view key) const;
    // The raw member; for a source key, the placeholder.
    const Json* get(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    double numberOr(std::string_view key, double fallback) const;
    std::optional<std::string> string(std::string_view key) const; // sources included, their text made
    std::string stringOr(std::string_view key, std::string_view fallback) const;
    std::optional<bool> boolean(std::string_view key) const;
    bool isTrue(std::string_view key) const;   // exactly true
    bool isFalse(std::string_view key) const;  // exactly false
    ImageSourcePtr source(std::string_view key) const;
    // Keys in order (source keys included).
    std::vector<std::string> keys() const;

    // A new record with the patch applied; this one is unchanged.
    Record with(const Patch& patch) const;

    // Same shared data (no comparison of contents).
    bool identical(const Record& other) const { return m_d == other.m_d; }
    // Same contents, sources compared by text.
    bool operator==(const Record& other) const;

private:
    struct Data
    {
        Json fields;
        std::vector<std::pair<std::string, ImageSourcePtr>> sources;
    };
    explicit Record(std::shared_ptr<const Data> d) : m_d(std::move(d)) {}
    static std::shared_ptr<const Data> hoist(Json fields, bool keepForeign);

    std::shared_ptr<const Data> m_d;
};

} // namespace vellumo
