#pragma once

// The records exchanged with Orlane's live engine, read from its JSON
// answers. Readers are lenient about what they do not need and strict about
// what the program acts on: an entry without a text `id` is no event and no
// mask.

#include "core/Json.h"
#include "document/Enums.h"

#include <QString>

#include <array>
#include <optional>

namespace vellumo {

// The capture modes the engine knows, as their wire texts.
inline constexpr std::array<CaptureMode, 6> LIVE_CAPTURE_MODES{CaptureMode::PhotoNoAi, CaptureMode::PhotoIa,
    CaptureMode::Gif, CaptureMode::Boomerang, CaptureMode::Video, CaptureMode::VideoHd};

// The mode of a mask that names none.
inline constexpr CaptureMode DEFAULT_MASK_MODE = CaptureMode::PhotoIa;

// One event of the engine.
struct LiveEvent
{
    QString id;
    QString name;
    std::optional<QString> client;
    std::optional<QString> eventCode; // `event_code`, six digits
    QString status;                   // "active", "ready", "in_progress", "archived" or another
    bool isBundled = false;           // comes with the engine itself
    std::optional<QString> startDate; // "YYYY-MM-DD", maybe followed by a time

    // Nothing when `value` is not an object with a non-empty text `id`.
    static std::optional<LiveEvent> fromJson(const Json& value);
    friend bool operator==(const LiveEvent&, const LiveEvent&) = default;
};

// One mask of an event.
struct LiveMask
{
    QString id;
    // The wire text; "photo_ia" when the engine gave none (or null, or ""),
    // "" when it gave something that is not text.
    QString mode;

    // The mode when it is one the program knows.
    std::optional<CaptureMode> captureMode() const;

    static std::optional<LiveMask> fromJson(const Json& value);
    friend bool operator==(const LiveMask&, const LiveMask&) = default;
};

// The engine's answer to a mask upload.
struct MaskUploadAnswer
{
    // `mask.id`; absent when the answer names no non-empty text id.
    std::optional<QString> maskId;
    Json body;

    static MaskUploadAnswer fromJson(Json body);
};

// Masks counted per capture mode, every mode present (0 when none).
struct MaskCounts
{
    std::array<int, LIVE_CAPTURE_MODES.size()> counts{};

    int count(CaptureMode mode) const;
    void add(CaptureMode mode);
    friend bool operator==(const MaskCounts&, const MaskCounts&) = default;
};

QString captureModeText(CaptureMode mode);

// A non-empty text member, or nothing.
std::optional<QString> jsonNonEmptyText(const Json& object, std::string_view key);

} // namespace vellumo
