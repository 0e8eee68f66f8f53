/*
 * Checks which URLs the production http fetch scope accepts, how endpoint overrides move that
 * scope, and the URL pattern parser. Each row pairs a URL with whether allowsUrl should accept it,
 * and expectTable prints the URL when a row fails.
 */
#include "config/CapabilitySet.h"
#include "config/UrlPattern.h"

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

struct UrlCase
{
    const char* url;
    bool allowed;
};

// Each text goes through QUrl first, so even "not a url" reaches allowsUrl and must be refused.
void expectTable(const CommandScope& scope, std::initializer_list<UrlCase> cases)
{
    for (const UrlCase& c : cases)
        EXPECT_EQ(scope.allowsUrl(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
}

} // namespace

TEST(UrlScope, ProductionTable)
{
    const CommandScope fetch =
        CapabilitySet::production(ConfigRecord::defaults()).authorize("main", "http", "fetch");
    // The catalogue row under "/dev/" passes although the endpoint ends in "/prod/", so the
    // catalogue entry spans the whole host. In the storage hosts the wildcard stands for exactly
    // one label: "bucket." passes, while no label, two labels or another region are refused.
    expectTable(fetch,
        {
            {"http://127.0.0.1:17420/api/v1/events", true},
            {"http://127.0.0.1:17420", true},
            {"http://127.0.0.1:17421/api/v1/events", false},
            {"http://localhost:17420/api/v1/events", false},
            {"https://127.0.0.1:17420/api/v1/events", false},
            {"http://127.0.0.1/api/v1/events", false},
            {"http://10.0.0.2:17420/", false},
            {"https://catalogue.vellumo.example/prod/catalog.json", true},
            {"https://catalogue.vellumo.example/dev/catalog.json", true},
            {"https://catalogue.vellumo.example@evil.net/prod/catalog.json", false},
            {"https://catalogue.vellumo.example.evil.net/prod/catalog.json", false},
            {"https://evilcatalogue.vellumo.example/prod/", false},
            {"https://user@catalogue.vellumo.example/prod/", false},
            {"http://catalogue.vellumo.example/prod/catalog.json", false},
            {"https://catalogue.vellumo.example:8443/prod/catalog.json", false},
            {"https://catalogue.vellumo.example:443/prod/catalog.json", true},
            {"HTTPS://CATALOGUE.vellumo.EXAMPLE/prod/x", true},
            {"https://updates.vellumo.example/vellumo/latest.json", true},
            {"https://api.vellumo.example/api/v1/image", true},
            {"https://telemetry.vellumo.example/api/v1/vellumo/telemetry", true},
            {"https://bucket.s3.fr-par.scw.cloud/key.png", true},
            {"https://s3.fr-par.scw.cloud/key.png", false},
            {"https://a.b.s3.fr-par.scw.cloud/key.png", false},
            {"https://bucket.s3.nl-ams.scw.cloud/key.png", false},
            {"http://bucket.s3.fr-par.scw.cloud/key.png", false},
            {"https://account.r2.cloudflarestorage.com/bucket/key", true},
            {"https://r2.cloudflarestorage.com/bucket/key", false},
            {"https://fonts.googleapis.com/css2?family=Roboto", true},
            {"https://fonts.gstatic.com/s/roboto/v30/a.woff2", true},
            {"https://fonts.bunny.net/css?family=roboto", false},
            {"http://example.com/", false},
            {"file:///etc/passwd", false},
            {"not a url", false},
        });
}

// With the cloud API at "/v2/", the base itself and paths below it pass, while "/v2x" and other
// paths fail. Dot segments, plain or percent-encoded, are refused rather than resolved, so
// "/v2/../admin" cannot escape the base.
TEST(UrlScope, PathsBelowABaseFolder)
{
    QProcessEnvironment env;
    env.insert(ConfigRecord::CLOUD_API_URL_VARIABLE, "https://api.vellumo.example/v2/");
    const CommandScope fetch =
        CapabilitySet::production(ConfigRecord::fromEnvironment(env)).authorize("main", "http", "fetch");
    expectTable(fetch,
        {
            {"https://api.vellumo.example/v2/image", true},
            {"https://api.vellumo.example/v2", true},
            {"https://api.vellumo.example/v2x/image", false},
            {"https://api.vellumo.example/other", false},
            {"https://api.vellumo.example/v2/../admin", false},
            {"https://api.vellumo.example/v2/%2e%2e/admin", false},
            {"https://api.vellumo.example/v2/a/./b", false},
        });
}

// Overrides replace the defaults: the old live engine port and the default catalogue host are no
// longer accepted. The overridden catalogue still accepts a sibling folder such as "/dev/".
TEST(UrlScope, EndpointOverridesMoveTheScope)
{
    QProcessEnvironment env;
    env.insert(ConfigRecord::LIVE_ENGINE_URL_VARIABLE, "http://127.0.0.1:39001");
    env.insert(ConfigRecord::CATALOGUE_URL_VARIABLE, "http://127.0.0.1:39002/prod/");
    const CommandScope fetch =
        CapabilitySet::production(ConfigRecord::fromEnvironment(env)).authorize("main", "http", "fetch");
    expectTable(fetch,
        {
            {"http://127.0.0.1:39001/api/v1/version", true},
            {"http://127.0.0.1:17420/api/v1/version", false},
            {"http://127.0.0.1:39002/dev/catalog.json", true},
            {"https://catalogue.vellumo.example/prod/catalog.json", false},
        });
}

// Valid pattern texts come back unchanged from text(). Refused patterns: no scheme, a wildcard as
// the whole host or inside a middle label, a wildcard within a path segment, user info and a dot
// segment.
TEST(UrlScope, PatternTexts)
{
    for (const char* text : {"https://*.s3.fr-par.scw.cloud/**", "http://127.0.0.1:17420/**", "https://h.example/a/b"}) {
        const auto p = UrlPattern::parse(text);
        ASSERT_TRUE(p) << text;
        EXPECT_EQ(p->text(), text);
    }
    for (const char* bad : {"h.example/**", "https://*/**", "https://a.*.example/**", "https://h.example/a*/**",
             "https://u@h.example/**", "https://h.example/../x"})
        EXPECT_FALSE(UrlPattern::parse(bad).has_value()) << bad;
    // With true, below widens the pattern to the whole host; with false it stays under the given
    // folder.
    EXPECT_EQ(UrlPattern::below("https://h.example/prod/", true)->text(), "https://h.example/**");
    EXPECT_EQ(UrlPattern::below("https://h.example/prod/", false)->text(), "https://h.example/prod/**");
}
