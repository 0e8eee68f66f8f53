#pragma once

// How the two autosave settings are read.

#include <QString>

#include <optional>

namespace vellumo {

inline constexpr const char* AUTO_SAVE_KEY = "auto_save";
inline constexpr const char* AUTO_SAVE_INTERVAL_KEY = "auto_save_interval";

inline constexpr int DEFAULT_AUTO_SAVE_SECONDS = 300;
inline constexpr int MAX_AUTO_SAVE_SECONDS = 24 * 60 * 60;

// Autosave runs only when auto_save is exactly "true".
bool autoSaveActif(const std::optional<QString>& value);

// The period in milliseconds of auto_save_interval: its leading digits read
// as base-10 seconds (blanks and a "+" before them allowed); no digits, 0 or
// a negative value give 300 s; longer than a day gives a day.
int periodeAutoSaveMs(const std::optional<QString>& value);

} // namespace vellumo
