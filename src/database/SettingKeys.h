#pragma once

#include "config/ConfigRecord.h"

#include <QProcessEnvironment>
#include <QString>

#include <array>
#include <optional>

namespace vellumo {

// Keys of the settings table.
inline constexpr char SETTING_PROJECTS_DIRECTORY[] = "projects_directory";
inline constexpr char SETTING_LANGUAGE[] = "language";
inline constexpr char SETTING_THEME[] = "theme";
inline constexpr char SETTING_AUTO_SAVE[] = "auto_save";
inline constexpr char SETTING_AUTO_SAVE_INTERVAL[] = "auto_save_interval";
inline constexpr char SETTING_RECENT_FILES_MAX[] = "recent_files_max";
inline constexpr char SETTING_USE_ORLANE[] = "use_orlane";
inline constexpr char SETTING_CATALOG_BASE_URL[] = "catalog_base_url";
inline constexpr char SETTING_SCHEMA_VERSION[] = "schema_version";
inline constexpr char SETTING_INSTALLATION_ID[] = "installation_id";
inline constexpr char SETTING_TELEMETRY_ENABLED[] = "telemetry_enabled";
inline constexpr char SETTING_TELEMETRY_UPLOAD_CURSOR[] = "telemetry_upload_cursor";
inline constexpr char SETTING_CATALOG_CONTENT_KEYS[] = "catalog.contentKeys";
inline constexpr char SETTING_CATALOG_COLLECTION_META[] = "catalog.collectionMeta";

// The catalogue base URL older versions seeded catalog_base_url with: a host
// outside the URL scope, so a row still holding it is given the configured
// one at start.
inline constexpr char LEGACY_CATALOG_BASE_URL_SEED[] = "https://catalogue.kestrane.example/prod/";

// The seed of catalog_base_url: the configured catalogue endpoint (the
// built-in one when an override is malformed, which start-up refuses
// anyway).
inline QString configuredCatalogBaseUrl()
{
    try {
        return ConfigRecord::fromEnvironment(QProcessEnvironment::systemEnvironment()).endpoints.catalogue;
    } catch (const ConfigError&) {
        return ConfigRecord::defaults().endpoints.catalogue;
    }
}

struct DefaultSetting
{
    const char* key;
    const char* value; // null: the value comes from the configuration

    QString seed() const { return value ? QString::fromUtf8(value) : configuredCatalogBaseUrl(); }
};

// Seeded at every start with INSERT OR IGNORE, in this order: a value the
// user changed is never overwritten, and a default added in a later
// version appears at the next start.
inline constexpr std::array<DefaultSetting, 8> DEFAULT_SETTINGS { {
    { SETTING_PROJECTS_DIRECTORY, "Documents\\Vellumo\\projects" },
    { SETTING_LANGUAGE, "fr" },
    { SETTING_THEME, "dark" },
    { SETTING_AUTO_SAVE, "true" },
    { SETTING_AUTO_SAVE_INTERVAL, "300" },
    { SETTING_RECENT_FILES_MAX, "20" },
    { SETTING_USE_ORLANE, "true" },
    { SETTING_CATALOG_BASE_URL, nullptr }, // configuredCatalogBaseUrl()
} };

// Each reader keeps its own fallback for an absent value (a database that
// could not be loaded reads every key as absent).
// Autosave is on only for exactly "true".
inline bool isAutoSaveOn(const std::optional<QString>& value)
{
    return value && *value == QLatin1String("true");
}
// Publishing to the live engine is on unless the value is exactly "false".
inline bool isUseOrlaneOn(const std::optional<QString>& value)
{
    return !(value && *value == QLatin1String("false"));
}

} // namespace vellumo
