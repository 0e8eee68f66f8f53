/*
 * Produces the configuration record. defaults() fills the built-in values. fromEnvironment()
 * starts from them, replaces each endpoint whose variable holds a non-blank, valid base URL, then
 * recomputes the updater manifest URL from the resulting update endpoint. A bad override throws
 * ConfigError rather than being ignored.
 */
#include "config/ConfigRecord.h"

#include "config/Version.h"

#include <QUrl>

namespace vellumo {

namespace {

// The updater's public key. The matching secret key that signs installers is
// kept outside every repository.
constexpr const char* UPDATER_PUBKEY =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNDQwRTc4MTQyREI5RTVFRApSV1R0NWJrdEZIZ09SUFVMZ3NrbmxhaU9vYWpMVnQ2R1ZoRXA0TVNYa1dHZ09xWklqYWZBcGw5Uwo=";

QString checkedEndpoint(const char* variable, const QString& value)
{
    const QString text = value.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    const bool ok = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
    if (!ok)
        throw ConfigError(std::string(variable) + ": not an http(s) base URL: " + text.toStdString());
    return text;
}

// An absent variable and one set to blank text both leave the default untouched; only a non-blank
// value is checked.
void applyOverride(const QProcessEnvironment& env, const char* variable, QString& field)
{
    const QString name = QString::fromLatin1(variable);
    if (!env.contains(name))
        return;
    const QString value = env.value(name);
    if (value.trimmed().isEmpty())
        return;
    field = checkedEndpoint(variable, value);
}

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

ConfigRecord ConfigRecord::defaults()
{
    ConfigRecord r;
    r.productName = QStringLiteral("Vellumo");
    r.version = QString::fromLatin1(VELLUMO_VERSION);
    r.identifier = QStringLiteral("com.kestrane.vellumo");
    r.packageName = QStringLiteral("Vellumo");
    r.packageVersion = r.version;
    r.packageDescription = QStringLiteral("Vellumo - Éditeur de mises en page photo");
    r.moduleName = QStringLiteral("vellumo");

    r.contentSecurityPolicy = std::nullopt;
    r.assetProtocolEnabled = true;
    r.assetScope = {QStringLiteral("$DOCUMENT/**"), QStringLiteral("$APPDATA/**"), QStringLiteral("$HOME/**")};

    r.bundleIcons = {QStringLiteral("icons/32x32.png"), QStringLiteral("icons/128x128.png"),
        QStringLiteral("icons/128x128@2x.png"), QStringLiteral("icons/icon.icns"), QStringLiteral("icons/icon.ico")};

    r.deepLinkSchemes = {QStringLiteral("vellumo")};

    r.endpoints.liveEngine = QStringLiteral("http://127.0.0.1:17420");
    r.endpoints.catalogue = QStringLiteral("https://catalogue.vellumo.example/prod/");
    r.endpoints.update = QStringLiteral("https://updates.vellumo.example");
    r.endpoints.cloudApi = QStringLiteral("https://api.vellumo.example");
    r.endpoints.telemetry = QStringLiteral("https://telemetry.vellumo.example");
    r.endpoints.googleFontsCss = QStringLiteral("https://fonts.googleapis.com");
    r.endpoints.googleFontsFiles = QStringLiteral("https://fonts.gstatic.com");

    // Here the update endpoint is joined as written; fromEnvironment recomputes it after stripping
    // trailing slashes.
    r.updater.endpoints = {r.endpoints.update + QLatin1String(UPDATE_MANIFEST_PATH)};
    r.updater.pubkey = QString::fromLatin1(UPDATER_PUBKEY);
    r.updater.windowsInstallMode = QStringLiteral("passive");
    return r;
}

ConfigRecord ConfigRecord::fromEnvironment(const QProcessEnvironment& env)
{
    ConfigRecord r = defaults();
    // Overrides are applied in this order; the first malformed one throws, and the later ones are
    // not read.
    applyOverride(env, LIVE_ENGINE_URL_VARIABLE, r.endpoints.liveEngine);
    applyOverride(env, CATALOGUE_URL_VARIABLE, r.endpoints.catalogue);
    applyOverride(env, UPDATE_URL_VARIABLE, r.endpoints.update);
    applyOverride(env, CLOUD_API_URL_VARIABLE, r.endpoints.cloudApi);
    applyOverride(env, TELEMETRY_URL_VARIABLE, r.endpoints.telemetry);
    applyOverride(env, GOOGLE_FONTS_CSS_URL_VARIABLE, r.endpoints.googleFontsCss);
    applyOverride(env, GOOGLE_FONTS_FILES_URL_VARIABLE, r.endpoints.googleFontsFiles);
    r.updater.endpoints = {withoutTrailingSlash(r.endpoints.update) + QLatin1String(UPDATE_MANIFEST_PATH)};
    return r;
}

} // namespace vellumo
