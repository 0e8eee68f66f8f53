/*
 * Reads the background fields of a Record under the keys given by BackgroundNames, and turns a
 * BackgroundValue back into a Patch on the same keys.
 */
#include "controls/BackgroundValue.h"

namespace vellumo {

namespace {

std::optional<Json> objectAt(const Record& record, const std::string& key)
{
    const Json* value = record.get(key);
    // A value that is not a JSON object counts as absent.
    if (!value || !value->is_object())
        return std::nullopt;
    return *value;
}

void write(Patch& patch, const std::string& key, const std::optional<Json>& value)
{
    // An unset field leaves the key alone, JSON null removes it, and any other value is written.
    if (!value)
        return;
    if (value->is_null())
        patch.unset(key);
    else
        patch.set(key, *value);
}

} // namespace

BackgroundState BackgroundState::fromRecord(const Record& record, const BackgroundNames& names)
{
    BackgroundState state;
    // A missing colour reads as an empty string.
    state.backgroundColor = record.stringOr(names.color, "");
    state.backgroundGradient = objectAt(record, names.gradient);
    state.backgroundFond = objectAt(record, names.fond);
    state.backgroundFill = record.string(names.fill);
    return state;
}

Patch backgroundPatch(const BackgroundValue& value, const BackgroundNames& names)
{
    Patch patch;
    write(patch, names.color, value.backgroundColor);
    write(patch, names.gradient, value.backgroundGradient);
    write(patch, names.fond, value.backgroundFond);
    write(patch, names.fill, value.backgroundFill);
    return patch;
}

} // namespace vellumo
