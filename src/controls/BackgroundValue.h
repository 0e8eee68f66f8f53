#pragma once

// A background as the background controls hand it to their callers: the
// four fields {backgroundColor, backgroundGradient, backgroundFond,
// backgroundFill}. A field left empty is not touched; a field holding JSON
// null is removed from the record. Callers that store a background under
// other names (an image's overlay) give their own names.

#include "core/Json.h"
#include "document/Patch.h"
#include "document/Record.h"

#include <optional>
#include <string>

namespace vellumo {

struct BackgroundNames
{
    std::string color = "backgroundColor";
    std::string gradient = "backgroundGradient";
    std::string fond = "backgroundFond";
    std::string fill = "backgroundFill";
};

struct BackgroundValue
{
    std::optional<Json> backgroundColor;
    std::optional<Json> backgroundGradient;
    std::optional<Json> backgroundFond;
    std::optional<Json> backgroundFill;

    bool operator==(const BackgroundValue&) const = default;
};

// What a background editor shows: the stored fields, as read.
struct BackgroundState
{
    std::string backgroundColor;            // as stored ("" when absent)
    std::optional<Json> backgroundGradient; // an object, else absent
    std::optional<Json> backgroundFond;     // an object, else absent
    std::optional<std::string> backgroundFill;

    static BackgroundState fromRecord(const Record& record, const BackgroundNames& names = {});
};

// The patch writing `value` under `names`.
Patch backgroundPatch(const BackgroundValue& value, const BackgroundNames& names = {});

} // namespace vellumo
