/*
 * Checks how the catalogue base URL is chosen from a setting with a fallback, how request URLs are
 * joined and percent-encoded, when the catalogue credential goes on a request, and how scope
 * refusals are told apart from other errors. The first three tests call free functions directly.
 * The last two use the LibraryTest fixture, with its scratch directory, fake catalogue server,
 * HTTP client and settings. The seeding test overrides a process environment variable and puts it
 * back at the end, so later tests see the earlier value.
 */
#include "LibraryTestSupport.h"

#include "config/ServiceError.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "render/DuotoneTexture.h"
#include "kit/NoticeSignals.h"

using namespace vellumo;
using namespace vellumo::test;

// Each row pairs a stored setting with the base it should give: a missing or blank setting falls
// back, surrounding spaces are trimmed, and a missing trailing slash is added, so " .../dev "
// becomes ".../dev/".
TEST(CatalogueEndpoint, BaseUrlsAndRequestUrls)
{
    const QString fallback = QStringLiteral("https://catalogue.vellumo.example/prod/");
    const struct
    {
        std::optional<QString> setting;
        const char* base;
    } bases[] = {
        {std::nullopt, "https://catalogue.vellumo.example/prod/"},
        {QStringLiteral("   "), "https://catalogue.vellumo.example/prod/"},
        {QStringLiteral(" https://catalogue.vellumo.example/dev "), "https://catalogue.vellumo.example/dev/"},
        {QStringLiteral("http://127.0.0.1:8080/prod/"), "http://127.0.0.1:8080/prod/"},
    };
    for (const auto& b : bases)
        EXPECT_EQ(getCatalogBaseUrl(b.setting, fallback), QString::fromLatin1(b.base));

    // Repeated slashes at the join collapse to one, whether they end the base or start the name.
    EXPECT_EQ(buildCatalogUrl(QStringLiteral("https://h/prod//"), QStringLiteral("//catalog.json")),
        QStringLiteral("https://h/prod/catalog.json"));
    // Names from the server can neither add a query nor climb out.
    EXPECT_EQ(catalogUrl(QStringLiteral("https://h/prod/"), QStringLiteral("collections/a b/x?y#z.png")).toEncoded(),
        "https://h/prod/collections/a%20b/x%3Fy%23z.png");
    // A literal percent sign in a name is encoded as %25. The "%2e%2e" therefore stays an ordinary
    // segment with those characters and never turns into "..".
    EXPECT_EQ(catalogUrl(QStringLiteral("https://h/prod/"), QStringLiteral("collections/%2e%2e/x")).toEncoded(),
        "https://h/prod/collections/%252e%252e/x");
}

// Scheme, host, effective port, the lack of user info, and a path under the base must all match.
// The explicit :443 matches the https default. A path that only begins with the letters of "prod",
// or that climbs out with "..", does not count.
TEST(CatalogueEndpoint, TheCredentialGoesOnlyUnderTheBase)
{
    CatalogueEndpoint endpoint;
    endpoint.credential = "k";
    const QString base = QStringLiteral("https://catalogue.vellumo.example/prod/");
    const struct
    {
        const char* url;
        bool sent;
    } cases[] = {
        {"https://catalogue.vellumo.example/prod/catalog.json", true},
        {"https://catalogue.vellumo.example:443/prod/x.png", true},
        {"https://catalogue.vellumo.example/dev/catalog.json", false},
        {"https://catalogue.vellumo.example/prod/../dev/x", false},
        {"https://catalogue.vellumo.example/prodx/x", false},
        {"http://catalogue.vellumo.example/prod/x", false},
        {"https://user@catalogue.vellumo.example/prod/x", false},
        {"https://fonts.example/prod/x", false},
    };
    for (const auto& c : cases) {
        const HttpHeaders headers = entetesCatalogue(endpoint, base, QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(!headers.isEmpty(), c.sent) << c.url;
    }
    // A default-constructed endpoint has no credential, so even the base URL itself gets empty
    // headers.
    EXPECT_TRUE(entetesCatalogue(CatalogueEndpoint{}, base, QUrl(base)).isEmpty());

    // fromConfig reads the credential from the named environment variable and trims the
    // surrounding spaces. The default base comes from the configuration record's catalogue
    // endpoint.
    QProcessEnvironment env;
    env.insert(CatalogueEndpoint::CREDENTIAL_VARIABLE, QStringLiteral(" s3cret "));
    const CatalogueEndpoint configured = CatalogueEndpoint::fromConfig(ConfigRecord::defaults(), env);
    EXPECT_EQ(configured.credential, "s3cret");
    EXPECT_EQ(configured.defaultBaseUrl, ConfigRecord::defaults().endpoints.catalogue);
}

// A refusal is recognised from a ServiceError of the URL-not-allowed kind, or from the refusal
// text in a std::exception message even after a prefix. It is also recognised inside an exception
// pointer holding a QString. A network error and an empty exception pointer are not refusals.
TEST(CatalogueEndpoint, ScopeRefusalsAreToldFromNetworkFailures)
{
    EXPECT_TRUE(isScopeRefusal(ServiceError::urlNotAllowed(QStringLiteral("https://x/"))));
    EXPECT_TRUE(isScopeRefusal(std::runtime_error("fetch: url not allowed on the configured scope: https://x/")));
    EXPECT_FALSE(isScopeRefusal(ServiceError(ServiceError::Kind::Network, QStringLiteral("Connection refused"))));
    EXPECT_FALSE(isScopeRefusal(std::exception_ptr()));
    EXPECT_TRUE(isScopeRefusal(std::make_exception_ptr(QStringLiteral("url not allowed on the configured scope: y"))));
}

// catalog_base_url is seeded from the configured catalogue; a database
// seeded by an older version with a host outside the URL scope is mended.
TEST_F(LibraryTest, TheCatalogueBaseSettingComesFromTheConfiguration)
{
    // qgetenv returns a null array for an unset variable, so the saved value also records whether
    // the variable existed at all.
    const QByteArray previous = qgetenv(ConfigRecord::CATALOGUE_URL_VARIABLE);
    qputenv(ConfigRecord::CATALOGUE_URL_VARIABLE, "https://catalogue.test.example/prod/");
    const QString path = scratch.path() + QStringLiteral("/seed.db");
    {
        LocalDatabase db(path);
        // The first startup seeds the setting from the catalogue URL given through the environment
        // override.
        db.runStartup();
        EXPECT_EQ(db.readSetting(QStringLiteral("catalog_base_url")), QStringLiteral("https://catalogue.test.example/prod/"));
        // A stored legacy seed is replaced at the next startup. The dev base written afterwards
        // lies inside the scope and survives startup unchanged.
        db.writeSetting(QStringLiteral("catalog_base_url"), QString::fromLatin1(LEGACY_CATALOG_BASE_URL_SEED));
        db.runStartup();
        EXPECT_EQ(db.readSetting(QStringLiteral("catalog_base_url")), QStringLiteral("https://catalogue.test.example/prod/"));
        db.writeSetting(QStringLiteral("catalog_base_url"), QStringLiteral("https://catalogue.test.example/dev/"));
        db.runStartup();
        EXPECT_EQ(db.readSetting(QStringLiteral("catalog_base_url")), QStringLiteral("https://catalogue.test.example/dev/"));
    }
    // Null means the variable was unset before, so it is unset again rather than set to an empty
    // value.
    if (previous.isNull())
        qunsetenv(ConfigRecord::CATALOGUE_URL_VARIABLE);
    else
        qputenv(ConfigRecord::CATALOGUE_URL_VARIABLE, previous);
}

// Textures follow the setting and carry the catalogue's credential.
TEST_F(LibraryTest, TexturesUseTheCatalogueBaseAndHeaders)
{
    // The two files share a name but differ in width, so the size of a loaded texture shows which
    // base served it.
    server.setFile(QStringLiteral("/prod/textures/lin.png"), FakeCatalogue::png(4, 2, Qt::gray), "image/png");
    server.setFile(QStringLiteral("/dev/textures/lin.png"), FakeCatalogue::png(8, 2, Qt::gray), "image/png");
    NoticeSignals notices;
    // Access is passed as a callback, not a value. Together with clearCache below, this lets a
    // changed setting take effect at the next load.
    DuotoneTextures textures(http, [this] { return context.textureCatalogueAccess(); }, notices);
    EXPECT_EQ(valueOf(textures.load(QStringLiteral("textures/lin.png"), QStringLiteral("#336699"), 4)).size(), QSize(4, 2));
    EXPECT_EQ(server.requests(QStringLiteral("/prod/textures/lin.png")).front().header("Authorization"),
        "Bearer test-catalogue-key");
    // A redirect out of the base, even on the same server, leaves the credential behind.
    server.setRedirect(QStringLiteral("/prod/textures/moved.png"), server.url(QStringLiteral("/dev/textures/lin.png")).toString());
    EXPECT_EQ(valueOf(textures.load(QStringLiteral("textures/moved.png"), QStringLiteral("#336699"), 8)).size(), QSize(8, 2));
    // The first hop under /prod/ carries the bearer credential. The redirected request to /dev/ is
    // outside the base and carries none.
    EXPECT_EQ(server.requests(QStringLiteral("/prod/textures/moved.png")).front().header("Authorization"),
        "Bearer test-catalogue-key");
    EXPECT_TRUE(server.requests(QStringLiteral("/dev/textures/lin.png")).front().header("Authorization").isEmpty());
    // Clearing the request log lets the count below see only the request made after the base
    // changes.
    server.clearLog();

    setSetting(QStringLiteral("catalog_base_url"), server.url(QStringLiteral("/dev/")).toString());
    textures.clearCache();
    // The dev file is 8x2 and is asked for at width 4, so keeping the aspect ratio gives 4x1. The
    // single request to /dev/ shows that the cache was emptied and the new base was used.
    EXPECT_EQ(valueOf(textures.load(QStringLiteral("textures/lin.png"), QStringLiteral("#336699"), 4)).size(), QSize(4, 1));
    EXPECT_EQ(server.requestCount(QStringLiteral("/dev/textures/lin.png")), 1);
}
