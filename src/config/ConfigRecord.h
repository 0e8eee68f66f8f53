#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vellumo {

// The one window of the program, created at start.
struct WindowConfig
{
    QString label = QStringLiteral("main");
    QString url = QStringLiteral("index.html");
    QString title = QStringLiteral("Vellumo");
    int width = 1400;
    int height = 900;
    // Files dropped on the window reach the interface's own drop handlers only.
    bool nativeDragDrop = false;
    bool createdAtStart = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focused = true;
    bool visible = true;
    bool decorated = true;
    bool centred = false;
    bool fullScreen = false;
    bool maximised = false;
    bool transparent = false;
    bool alwaysOnTop = false;
    bool skipTaskbar = false;
    bool privateBrowsing = false;
    bool zoomKeys = false;
};

// Where the program's network peers live. The maker's servers default to
// placeholders under the reserved ".example" domain until real hosts exist;
// every field can be overridden from the environment (see ConfigRecord).
struct Endpoints
{
    QString liveEngine;       // Orlane's engine on this machine
    QString catalogue;        // catalogue base URL, path ending in "/prod/"
    QString update;           // update server base URL
    QString cloudApi;         // image-generation service base URL
    QString telemetry;        // telemetry server base URL
    QString googleFontsCss;   // Google Fonts style sheets
    QString googleFontsFiles; // Google Fonts font files
};

struct UpdaterConfig
{
    QStringList endpoints;
    // A minisign public-key file (comment line and key line) encoded as base64.
    QString pubkey;
    QString windowsInstallMode = QStringLiteral("passive");
};

// A malformed endpoint override: the context cannot be built.
class ConfigError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The program's build-time configuration. Nothing in it changes at run time.
struct ConfigRecord
{
    // Environment variables that override the endpoints.
    static constexpr const char* LIVE_ENGINE_URL_VARIABLE = "VELLUMO_LIVE_ENGINE_URL";
    static constexpr const char* CATALOGUE_URL_VARIABLE = "VELLUMO_CATALOGUE_URL";
    static constexpr const char* UPDATE_URL_VARIABLE = "VELLUMO_UPDATE_URL";
    static constexpr const char* CLOUD_API_URL_VARIABLE = "VELLUMO_CLOUD_API_URL";
    static constexpr const char* TELEMETRY_URL_VARIABLE = "VELLUMO_TELEMETRY_URL";
    static constexpr const char* GOOGLE_FONTS_CSS_URL_VARIABLE = "VELLUMO_GOOGLE_FONTS_CSS_URL";
    static constexpr const char* GOOGLE_FONTS_FILES_URL_VARIABLE = "VELLUMO_GOOGLE_FONTS_FILES_URL";

    static constexpr const char* UPDATE_MANIFEST_PATH = "/vellumo/latest.json";

    QString productName;
    QString version;
    QString identifier;
    QString packageName;
    QString packageVersion;
    QString packageDescription;
    QString moduleName;

    WindowConfig window;

    // No policy header goes with the interface's own files.
    std::optional<QString> contentSecurityPolicy;
    bool assetProtocolEnabled = true;
    // Local files the interface may load by path, in this order.
    QStringList assetScope;

    QStringList bundleIcons;

    QStringList deepLinkSchemes;
    UpdaterConfig updater;
    Endpoints endpoints;

    // The built-in record, with no override applied.
    static ConfigRecord defaults();
    // The built-in record with the endpoint overrides of `env` applied; the
    // updater endpoint follows the update server. Throws ConfigError when an
    // override is not an absolute http(s) URL without credentials, query or
    // fragment.
    static ConfigRecord fromEnvironment(const QProcessEnvironment& env);
};

} // namespace vellumo
