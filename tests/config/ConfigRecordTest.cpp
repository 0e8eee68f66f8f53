/*
 * Checks the configuration record and what is built from it: default identity, window and security
 * values, the placeholder and live endpoints, the updater's public key file, per-endpoint
 * environment overrides and their validation, the embedded resource reader, and building the
 * application context on its own thread. Overrides go through fromEnvironment, and
 * construire_contexte must reject the same malformed values.
 */
#include "config/ApplicationContext.h"
#include "config/ConfigRecord.h"
#include "config/Version.h"

#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sodium.h>

using namespace vellumo;

TEST(ConfigRecord, IdentityWindowAndSecurity)
{
    const ConfigRecord r = ConfigRecord::defaults();
    EXPECT_EQ(r.productName, "Vellumo");
    EXPECT_EQ(r.version, QString::fromLatin1(VELLUMO_VERSION));
    EXPECT_EQ(r.packageVersion, r.version);
    EXPECT_EQ(r.identifier, "com.kestrane.vellumo");
    EXPECT_EQ(r.packageDescription, QStringLiteral("Vellumo - Éditeur de mises en page photo"));
    EXPECT_EQ(r.moduleName, "vellumo");

    EXPECT_EQ(r.window.label, "main");
    EXPECT_EQ(r.window.title, "Vellumo");
    EXPECT_EQ(r.window.width, 1400);
    EXPECT_EQ(r.window.height, 900);
    EXPECT_FALSE(r.window.nativeDragDrop);
    EXPECT_FALSE(r.window.centred);
    EXPECT_TRUE(r.window.resizable && r.window.decorated && r.window.visible);

    // No content security policy is set by default. The asset scope covers the documents,
    // application-data and home folders.
    EXPECT_FALSE(r.contentSecurityPolicy.has_value());
    EXPECT_EQ(r.assetScope, QStringList({"$DOCUMENT/**", "$APPDATA/**", "$HOME/**"}));
    EXPECT_EQ(r.deepLinkSchemes, QStringList({"vellumo"}));
    EXPECT_EQ(r.updater.windowsInstallMode, "passive");
}

// Only the live engine on loopback and the two Google Fonts hosts are real addresses. The
// catalogue, update, cloud API and telemetry endpoints are https URLs on hosts ending in
// ".example". The updater's only endpoint is the update base plus "/vellumo/latest.json".
TEST(ConfigRecord, DefaultEndpointsArePlaceholdersButTheLiveEngineAndFonts)
{
    const Endpoints e = ConfigRecord::defaults().endpoints;
    EXPECT_EQ(e.liveEngine, "http://127.0.0.1:17420");
    EXPECT_EQ(e.googleFontsCss, "https://fonts.googleapis.com");
    EXPECT_EQ(e.googleFontsFiles, "https://fonts.gstatic.com");
    EXPECT_TRUE(e.catalogue.endsWith("/prod/"));
    for (const QString& maker : {e.catalogue, e.update, e.cloudApi, e.telemetry}) {
        const QUrl url(maker);
        EXPECT_EQ(url.scheme(), "https") << maker.toStdString();
        EXPECT_TRUE(url.host().endsWith(".example")) << maker.toStdString();
    }
    EXPECT_EQ(ConfigRecord::defaults().updater.endpoints, QStringList({e.update + "/vellumo/latest.json"}));
}

// Decodes in two layers, and both abort on bad base64. The outer text is a minisign public key
// file. Its second line is itself base64 of a two-byte "Ed" tag, an eight-byte key id and the
// Ed25519 public key of crypto_sign_PUBLICKEYBYTES bytes.
TEST(ConfigRecord, UpdaterKeyIsAMinisignPublicKeyFile)
{
    const QString pubkey = ConfigRecord::defaults().updater.pubkey;
    ASSERT_EQ(pubkey.size(), 152);
    const QByteArray file = QByteArray::fromBase64(pubkey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QList<QByteArray> lines = file.split('\n');
    ASSERT_EQ(lines.size(), 3); // comment, key, and the empty rest after the final newline
    EXPECT_TRUE(lines[0].startsWith("untrusted comment: minisign public key "));
    EXPECT_TRUE(lines[2].isEmpty());
    const QByteArray key = QByteArray::fromBase64(lines[1], QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_EQ(key.size(), 2 + 8 + crypto_sign_PUBLICKEYBYTES);
    EXPECT_TRUE(key.startsWith("Ed"));
    // The comment names the key id, printed as a little-endian number.
    QByteArray id = key.mid(2, 8);
    std::reverse(id.begin(), id.end());
    // The prefix "untrusted comment: minisign public key " is 39 characters long, so mid(39) is
    // the printed id. It must equal the reversed id bytes in upper-case hex.
    EXPECT_EQ(lines[0].mid(39), id.toHex().toUpper());
}

TEST(ConfigRecord, EnvironmentOverridesEachEndpoint)
{
    struct Case
    {
        const char* variable;
        // A pointer to a member of Endpoints lets one table reach each field through
        // r.endpoints.*c.field.
        QString Endpoints::*field;
    };
    const Case cases[] = {
        {ConfigRecord::LIVE_ENGINE_URL_VARIABLE, &Endpoints::liveEngine},
        {ConfigRecord::CATALOGUE_URL_VARIABLE, &Endpoints::catalogue},
        {ConfigRecord::UPDATE_URL_VARIABLE, &Endpoints::update},
        {ConfigRecord::CLOUD_API_URL_VARIABLE, &Endpoints::cloudApi},
        {ConfigRecord::TELEMETRY_URL_VARIABLE, &Endpoints::telemetry},
        {ConfigRecord::GOOGLE_FONTS_CSS_URL_VARIABLE, &Endpoints::googleFontsCss},
        {ConfigRecord::GOOGLE_FONTS_FILES_URL_VARIABLE, &Endpoints::googleFontsFiles},
    };
    const ConfigRecord defaults = ConfigRecord::defaults();
    for (const Case& c : cases) {
        QProcessEnvironment env;
        // Surrounding spaces are trimmed and the trailing slash is kept. Each override must change
        // only its own field; every other field keeps its default.
        env.insert(c.variable, "  http://127.0.0.1:4711/base/ ");
        const ConfigRecord r = ConfigRecord::fromEnvironment(env);
        EXPECT_EQ(r.endpoints.*c.field, "http://127.0.0.1:4711/base/") << c.variable;
        for (const Case& other : cases) {
            if (other.variable != c.variable) {
                EXPECT_EQ(r.endpoints.*other.field, defaults.endpoints.*other.field) << c.variable;
            }
        }
    }

    QProcessEnvironment env;
    env.insert(ConfigRecord::UPDATE_URL_VARIABLE, "http://127.0.0.1:4711/");
    EXPECT_EQ(ConfigRecord::fromEnvironment(env).updater.endpoints,
        QStringList({"http://127.0.0.1:4711/vellumo/latest.json"}));

    QProcessEnvironment blank;
    // A value made only of spaces counts as unset: it keeps the default instead of failing
    // validation.
    blank.insert(ConfigRecord::CATALOGUE_URL_VARIABLE, "  ");
    EXPECT_EQ(ConfigRecord::fromEnvironment(blank).endpoints.catalogue, defaults.endpoints.catalogue);
}

TEST(ConfigRecord, MalformedOverridesStopTheBuilder)
{
    // Refused values: a non-http scheme, no scheme, a relative path, user info, a query, a
    // fragment, an empty host and a space in the host. Both the record builder and the context
    // builder throw ConfigError for each.
    for (const char* bad : {"ftp://host.example", "host.example", "/relative", "https://user:pw@host.example",
             "https://host.example/?q=1", "https://host.example/#frag", "http://", "https://ho st.example"}) {
        QProcessEnvironment env;
        env.insert(ConfigRecord::CLOUD_API_URL_VARIABLE, bad);
        EXPECT_THROW(ConfigRecord::fromEnvironment(env), ConfigError) << bad;
        EXPECT_THROW(construire_contexte(EmbeddedResources(), env), ConfigError) << bad;
    }
}

// Files are read relative to the root, with or without a leading slash. A folder is not a readable
// entry, and a missing file gives no value. Any path whose ".." would leave the root also gives no
// value, even one that first goes down into i18n.
TEST(EmbeddedResources, ReadsByPathAndRefusesClimbingOut)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("root/i18n");
    QFile f(dir.path() + "/root/i18n/fr.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    QFile outside(dir.path() + "/secret.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("x");
    outside.close();

    const EmbeddedResources resources(dir.path() + "/root");
    EXPECT_EQ(resources.read("i18n/fr.json"), QByteArray("{}"));
    EXPECT_EQ(resources.read("/i18n/fr.json"), QByteArray("{}"));
    EXPECT_TRUE(resources.contains("i18n/fr.json"));
    EXPECT_FALSE(resources.contains("i18n"));
    EXPECT_FALSE(resources.read("missing.json").has_value());
    EXPECT_FALSE(resources.read("../secret.txt").has_value());
    EXPECT_FALSE(resources.read("i18n/../../secret.txt").has_value());
}

TEST(ApplicationContext, BuiltOnAThreadWithAnEightMebibyteStack)
{
    std::optional<ApplicationContext> result;
    const EmbeddedResources resources;
    // creation_contexte fills result on a thread with an 8 MiB stack (8 × 1024 × 1024 bytes). The
    // test waits up to 30 seconds and deletes the thread only after it has finished.
    // Default-constructed resources read from the Qt resource root ":/".
    QThread* thread = QThread::create([&] { creation_contexte(resources, result); });
    thread->setStackSize(8u * 1024u * 1024u);
    thread->start();
    ASSERT_TRUE(thread->wait(QDeadlineTimer(30000)));
    delete thread;
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->config.identifier, "com.kestrane.vellumo");
    EXPECT_EQ(result->resources.root(), ":/");
}
