/*
 * Reads events, masks and upload answers from the engine's JSON through jsonString and jsonFind.
 * An entry is rejected when its id is missing or empty; the other fields fall back to empty text
 * or nothing. MaskCounts maps each capture mode to its position in LIVE_CAPTURE_MODES, so any mode
 * outside that list is ignored by both count and add.
 */
#include "live/LiveRecords.h"

#include <algorithm>

namespace vellumo {

namespace {

std::optional<QString> text(const Json& object, std::string_view key)
{
    if (const auto s = jsonString(object, key))
        return QString::fromStdString(*s);
    return std::nullopt;
}

// A mode outside the list yields LIVE_CAPTURE_MODES.size() (6), which count and add then treat as
// out of range.
size_t modeIndex(CaptureMode mode)
{
    return size_t(std::find(LIVE_CAPTURE_MODES.begin(), LIVE_CAPTURE_MODES.end(), mode) - LIVE_CAPTURE_MODES.begin());
}

} // namespace

QString captureModeText(CaptureMode mode)
{
    const std::string_view t = toString(mode);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

std::optional<QString> jsonNonEmptyText(const Json& object, std::string_view key)
{
    auto value = text(object, key);
    // An empty string is folded into absence, so an entry whose id is "" is rejected by the
    // fromJson readers just as one with no id.
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<LiveEvent> LiveEvent::fromJson(const Json& value)
{
    const auto id = jsonNonEmptyText(value, "id");
    if (!id)
        return std::nullopt;
    LiveEvent event;
    event.id = *id;
    event.name = text(value, "name").value_or(QString());
    event.client = text(value, "client");
    event.eventCode = text(value, "event_code");
    event.status = text(value, "status").value_or(QString());
    event.isBundled = jsonIsTrue(value, "is_bundled");
    event.startDate = text(value, "start_date");
    return event;
}

std::optional<CaptureMode> LiveMask::captureMode() const
{
    return fromString<CaptureMode>(mode.toStdString());
}

std::optional<LiveMask> LiveMask::fromJson(const Json& value)
{
    const auto id = jsonNonEmptyText(value, "id");
    if (!id)
        return std::nullopt;
    LiveMask mask;
    mask.id = *id;
    const Json* mode = jsonFind(value, "mode");
    // Absent, null and "" all mean the default mode; any other value goes through text(), so a
    // number gives "" rather than the default.
    if (!mode || mode->is_null() || (mode->is_string() && mode->get_ref<const std::string&>().empty()))
        mask.mode = captureModeText(DEFAULT_MASK_MODE);
    else
        mask.mode = text(value, "mode").value_or(QString());
    return mask;
}

MaskUploadAnswer MaskUploadAnswer::fromJson(Json body)
{
    MaskUploadAnswer answer;
    // maskId stays absent when the body has no mask member; the whole body is kept either way.
    if (const Json* mask = jsonFind(body, "mask"))
        answer.maskId = jsonNonEmptyText(*mask, "id");
    answer.body = std::move(body);
    return answer;
}

int MaskCounts::count(CaptureMode mode) const
{
    const size_t i = modeIndex(mode);
    // An unknown mode reads as 0 rather than indexing past the array.
    return i < counts.size() ? counts[i] : 0;
}

void MaskCounts::add(CaptureMode mode)
{
    const size_t i = modeIndex(mode);
    if (i < counts.size())
        ++counts[i];
}

} // namespace vellumo
