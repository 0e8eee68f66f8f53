/*
 * Tests a texture loader that fetches a picture over HTTP, tints it by each pixel's luminance into
 * a single hue and scales it to the width asked for. A fixture serves a small PNG from a fake
 * catalogue server under "/prod/", passes a credential header through a per-load access callback,
 * and records each unavailability notice as "base|motif|origine". Each load is awaited with a time
 * bound. The tests cover tinting, the cache, failure causes and warnings, the URL scope the
 * credential may go to, loads from worker threads, oversized pictures and the parsing of tint
 * strings.
 */
#include "core/Futures.h"
#include "render/DuotoneTexture.h"

#include "config/CapabilitySet.h"
#include "kit/NoticeSignals.h"
#include "support/FakeHttpServer.h"
#include "support/HugeImages.h"

#include "RenderTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// The tests check that this header goes only to URLs under the catalogue base and never appears in
// a warning.
const QByteArray CREDENTIAL_HEADER = "X-Catalogue-Key";
const QByteArray CREDENTIAL = "s3cr3t-catalogue-key";

// Four pixels: black, white, mid grey, pure green; 4 x 2 so that the
// proportion shows.
QByteArray sourcePng()
{
    // Row 1 and pixel (2, 0) keep the grey fill, so the 4 x 2 picture has four distinct luminances
    // in row 0.
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    image.setPixel(3, 0, qRgb(0, 255, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The catalogue lives under "/prod/" of `catalogue`; `fonts` stands for
// another host the URL scope allows (the Google Fonts server).
class DuotoneTextureTest : public ::testing::Test
{
protected:
    // Every load gets a 5 s timeout unless a test changes it. Each unavailability notice is
    // flattened into `reports` so a test can compare the whole sequence at once.
    DuotoneTextureTest()
    {
        catalogue.setFile("/prod/fonds/lin.png", sourcePng(), "image/png");
        textures.setTimeoutMs(5000);
        QObject::connect(&notices, &NoticeSignals::fondUnavailable,
            [this](const QString& base, const QString& motif, const QString& origine) {
                reports.append(base + QLatin1Char('|') + motif + QLatin1Char('|') + origine);
            });
    }

    // The catalogue and fonts server URLs become the production URL scope that the HTTP client
    // accepts; other hosts are refused.
    std::shared_ptr<const CapabilitySet> capabilities() const
    {
        QProcessEnvironment env;
        env.insert(ConfigRecord::CATALOGUE_URL_VARIABLE, catalogue.url("/prod/").toString());
        env.insert(ConfigRecord::GOOGLE_FONTS_CSS_URL_VARIABLE, fonts.baseUrl());
        return std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env)));
    }

    CatalogueAccess access() const
    {
        CatalogueAccess a;
        a.baseUrl = catalogue.url("/prod/").toString();
        a.headers.append({CREDENTIAL_HEADER, CREDENTIAL});
        return a;
    }

    // Waits up to 10 s. An unsettled future yields a null image, so later checks fail instead of
    // blocking.
    QImage load(const QString& path, const QString& tint = QStringLiteral("#ff0000"), int width = 8)
    {
        QFuture<QImage> f = textures.load(path, tint, width);
        EXPECT_TRUE(settles(f, 10000)) << path.toStdString();
        return f.isFinished() ? f.result() : QImage();
    }

    FakeHttpServer catalogue;
    FakeHttpServer fonts;
    // Members initialise in declaration order, so `catalogue` and `fonts` must be declared above
    // `http`, because capabilities() reads their URLs.
    HttpClient http{capabilities()};
    NoticeSignals notices;
    // The access callback is asked on each load and answers at once with the catalogue base and
    // credential header.
    DuotoneTextures textures{http, [this] { return QtFuture::makeReadyFuture(access()); }, notices};
    QStringList reports;
};

} // namespace

TEST_F(DuotoneTextureTest, ARelativePathIsFetchedFromTheCatalogueAndTintedByLuminance)
{
    // Width 4 equals the source width, so the pixels are compared unscaled.
    const QImage texture = load(QStringLiteral("fonds/lin.png"), QStringLiteral("#FF0000"), 4);
    ASSERT_EQ(texture.size(), QSize(4, 2));
    EXPECT_EQ(texture.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(texture.pixel(1, 0), qRgb(255, 255, 255));
    // For grey 128, L = 0.502 and the chroma is 1 - |2L - 1| = 0.996. So R = L + 0.498 = 1.0 (255)
    // and G = B = L - 0.498 = 0.004 (1).
    EXPECT_EQ(texture.pixel(2, 0), qRgb(255, 1, 1)); // L 0.502 in red
    // Green's luminance is 0.587: HSL(0, 1, 0.587).
    EXPECT_EQ(texture.pixel(3, 0), qRgb(255, 44, 44));
    // A single download at this point also lets the width 9 load below be served from the cache.
    ASSERT_EQ(catalogue.requestCount("/prod/fonds/lin.png"), 1);
    // Drawn at the width asked for, keeping the proportion.
    EXPECT_EQ(load(QStringLiteral("fonds/lin.png"), QStringLiteral("#FF0000"), 9).size(), QSize(9, 5));
    EXPECT_EQ(catalogue.requests("/prod/fonds/lin.png").front().header(CREDENTIAL_HEADER), CREDENTIAL);
    // An empty cause means no failure has been recorded for this path.
    EXPECT_TRUE(textures.causeOf(QStringLiteral("fonds/lin.png")).isEmpty());

    // A tint that is not six hex digits is grey: every channel is 255 L.
    const QImage grey = load(QStringLiteral("fonds/lin.png"), QStringLiteral("red"), 4);
    // 0.587 x 255 = 149.7, which gives 150.
    EXPECT_EQ(grey.pixel(3, 0), qRgb(150, 150, 150));
}

// The cache is keyed by path and tint. A load at or below the width already cached is scaled from
// the cache; a wider one downloads again.
TEST_F(DuotoneTextureTest, TheCacheServesTheSameOrASmallerWidthAndDownloadsForALargerOne)
{
    const QString path = QStringLiteral("fonds/lin.png");
    const QString stage = QStringLiteral("/prod/fonds/lin.png");
    const struct
    {
        const char* tint;
        int width;
        int downloads; // in all, after this load
        QSize size;
    } steps[] = {
        {"#336699", 160, 1, {160, 80}},
        {"#336699", 160, 1, {160, 80}},  // same key
        {"#336699", 1024, 2, {1024, 512}}, // larger: a preview's texture would be stretched
        {"#336699", 512, 2, {512, 256}}, // the 1024 one serves
        {"#336699", 160, 2, {160, 80}},
        {"#993366", 160, 3, {160, 80}},  // another tint
    };
    for (const auto& s : steps) {
        const QImage texture = load(path, QString::fromLatin1(s.tint), s.width);
        EXPECT_EQ(texture.size(), s.size) << s.tint << " " << s.width;
        EXPECT_EQ(catalogue.requestCount(stage), s.downloads) << s.tint << " " << s.width;
    }

    // Emptying the cache forces the next load to download, which is the fourth request.
    textures.clearCache();
    load(path, QStringLiteral("#336699"), 160);
    EXPECT_EQ(catalogue.requestCount(stage), 4);
}

// A failed load yields a null image and records a cause, "connexion" for a timeout or a dropped
// connection and "autre" otherwise. It also logs exactly one warning that names the path and
// leaves out the credential.
TEST_F(DuotoneTextureTest, FailuresAnswerNothingAndRecordTheirCause)
{
    catalogue.setStatus("/prod/fonds/absent.png", 404);
    catalogue.setFile("/prod/fonds/casse.png", "not an image", "image/png");
    catalogue.setFile("/prod/fonds/lent.png", sourcePng(), "image/png");
    // The held response never arrives until release, so only the timeout can end that load.
    catalogue.hold("/prod/fonds/lent.png");
    catalogue.setFile("/prod/fonds/coupe.png", sourcePng(), "image/png");
    // The case for this path has an empty message, which any warning contains, so only the
    // warning's prefix and cause are checked.
    catalogue.setDropConnection("/prod/fonds/coupe.png", 0);

    const struct
    {
        QString path;
        int limitMs;
        const char* cause;
        const char* message;
    } cases[] = {
        {QStringLiteral("fonds/absent.png"), 5000, "autre", "HTTP 404"},
        {QStringLiteral("fonds/casse.png"), 5000, "autre", "image illisible"},
        {QStringLiteral("fonds/lent.png"), 50, "connexion", "texture fonds/lent.png : trop long (50 ms)"},
        {QStringLiteral("fonds/coupe.png"), 5000, "connexion", ""},
        {QStringLiteral("https://elsewhere.example/fond.png"), 5000, "autre", "url not allowed on the configured scope"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // The 50 ms limit for the held file also shows up in its message as "(50 ms)".
        textures.setTimeoutMs(c.limitMs);
        EXPECT_TRUE(load(c.path).isNull()) << c.path.toStdString();
        EXPECT_EQ(textures.causeOf(c.path), QString::fromLatin1(c.cause)) << c.path.toStdString();
        ASSERT_EQ(log.warnings().size(), 1) << c.path.toStdString();
        const QString warning = log.warnings().front();
        EXPECT_TRUE(warning.startsWith(QStringLiteral("[duotone] texture « ") + c.path + QStringLiteral(" » non chargée : ")))
            << warning.toStdString();
        EXPECT_TRUE(warning.contains(QString::fromLatin1(c.message))) << warning.toStdString();
        EXPECT_FALSE(warning.contains(QString::fromLatin1(CREDENTIAL)));
    }
    // Releases the held request so the server is not left blocking.
    catalogue.release("/prod/fonds/lent.png");

    // A later success keeps the cause; reports carry it, "autre" when none.
    catalogue.clearStatus("/prod/fonds/absent.png");
    catalogue.setFile("/prod/fonds/absent.png", sourcePng(), "image/png");
    EXPECT_FALSE(load(QStringLiteral("fonds/absent.png")).isNull());
    // A report carries the last recorded cause, and "autre" for a path never loaded, such as
    // jamais.png.
    textures.reportUnavailable(QStringLiteral("fonds/lent.png"), QStringLiteral("rendu"));
    textures.reportUnavailable(QStringLiteral("fonds/absent.png"), QStringLiteral("ecran"));
    textures.reportUnavailable(QStringLiteral("fonds/jamais.png"), QStringLiteral("ecran"));
    EXPECT_EQ(reports, (QStringList{QStringLiteral("fonds/lent.png|connexion|rendu"),
                           QStringLiteral("fonds/absent.png|autre|ecran"), QStringLiteral("fonds/jamais.png|autre|ecran")}));
}

// The first load below is inside the base and gets the credential. The second is on the same host
// but outside "/prod/", and the third is another allowed host; neither gets it.
TEST_F(DuotoneTextureTest, TheCatalogueCredentialGoesToTheCatalogueOnly)
{
    catalogue.setFile("/autre/lin.png", sourcePng(), "image/png");
    fonts.setFile("/lin.png", sourcePng(), "image/png");

    EXPECT_FALSE(load(catalogue.url("/prod/fonds/lin.png").toString()).isNull());
    EXPECT_FALSE(load(catalogue.url("/autre/lin.png").toString()).isNull());
    EXPECT_FALSE(load(fonts.url("/lin.png").toString()).isNull());

    EXPECT_EQ(catalogue.requests("/prod/fonds/lin.png").front().header(CREDENTIAL_HEADER), CREDENTIAL);
    EXPECT_TRUE(catalogue.requests("/autre/lin.png").front().header(CREDENTIAL_HEADER).isEmpty());
    EXPECT_TRUE(fonts.requests("/lin.png").front().header(CREDENTIAL_HEADER).isEmpty());

    const QString base = QStringLiteral("https://cat.example/prod/");
    const struct
    {
        const char* url;
        bool under;
    } cases[] = {
        {"https://cat.example/prod/fonds/a.png", true},
        {"https://CAT.example:443/prod/a.png", true},
        {"http://cat.example/prod/a.png", false},
        {"https://cat.example:8443/prod/a.png", false},
        {"https://cat.example/production/a.png", false},
        {"https://cat.example/prod/../admin/a.png", false},
        {"https://cat.example.evil.example/prod/a.png", false},
        {"https://user@cat.example/prod/a.png", false},
    };
    // Being under the base requires the same scheme and effective port, where 443 is the HTTPS
    // default. The host compares case-insensitively but must match exactly. The path must start
    // with the base's full segments after resolving "..", and no user info may be present.
    for (const auto& c : cases)
        EXPECT_EQ(DuotoneTextures::isUnderBase(QUrl(QString::fromLatin1(c.url)), base), c.under) << c.url;
    // A leading slash resolves against the base path, not the host root. An absolute URL is kept,
    // with its scheme lowercased.
    EXPECT_EQ(DuotoneTextures::textureUrl(QStringLiteral("/fonds/a.png"), base).toString(),
        QStringLiteral("https://cat.example/prod/fonds/a.png"));
    EXPECT_EQ(DuotoneTextures::textureUrl(QStringLiteral("HTTPS://x.example/a.png"), base).toString(),
        QStringLiteral("https://x.example/a.png"));
}

// With no loader, the future is already finished with a null image, and reports fall back to
// "autre".
TEST(DuotoneTextures, WithoutALoaderTexturesAreUnavailableAndReportedAsAutre)
{
    NoticeSignals notices;
    const TextureAccess access{nullptr, &notices};
    QFuture<QImage> f = access.load(QStringLiteral("fonds/lin.png"), QStringLiteral("#ff0000"));
    ASSERT_TRUE(f.isFinished());
    EXPECT_TRUE(f.result().isNull());
    QStringList reports;
    QObject::connect(&notices, &NoticeSignals::fondUnavailable, [&](const QString& b, const QString& m, const QString& o) {
        reports.append(b + '|' + m + '|' + o);
    });
    access.reportUnavailable(QStringLiteral("fonds/lin.png"), QStringLiteral("rendu"));
    EXPECT_EQ(reports, QStringList{QStringLiteral("fonds/lin.png|autre|rendu")});
}

// The load is started on a pool thread and mapped onto the inner future, so `texture` settles when
// the 50 ms bound ends the held download.
TEST_F(DuotoneTextureTest, ALoadAskedFromAWorkerThreadIsStillBounded)
{
    catalogue.hold("/prod/fonds/lin.png");
    textures.setTimeoutMs(50);
    QFuture<QImage> texture = mapFuture(QtConcurrent::run([this] {
        return textures.load(QStringLiteral("fonds/lin.png"), QStringLiteral("#ff0000"), 4);
    }), [](QFuture<QImage> inner) { return inner; });
    ASSERT_TRUE(settles(texture, 10000));
    EXPECT_TRUE(texture.result().isNull());
    EXPECT_EQ(textures.causeOf(QStringLiteral("fonds/lin.png")), QStringLiteral("connexion"));
    catalogue.release("/prod/fonds/lin.png");
}

// A plain colour stated at 16384 a side (a gigabyte decoded, under 1 MB of
// file) gives no texture; one of 8192 a side is decoded at the width drawn,
// and loads asked together download and decode it once.
TEST_F(DuotoneTextureTest, LargePicturesAreDecodedAtTheWidthDrawnAndOnce)
{
    // At 16384 x 16384 x 4 bytes, decoding would take a gigabyte, so the load is refused with
    // cause "autre".
    catalogue.setFile("/prod/fonds/immense.png", plainPng(16384, 16384, QColor(200, 30, 30)), "image/png");
    catalogue.setFile("/prod/fonds/grand.png", plainPng(8192, 8192, QColor(128, 128, 128)), "image/png");
    PeakMemory peak;
    EXPECT_TRUE(load(QStringLiteral("fonds/immense.png"), QStringLiteral("#ff0000"), 1024).isNull());
    EXPECT_EQ(textures.causeOf(QStringLiteral("fonds/immense.png")), QStringLiteral("autre"));

    // Both loads are asked before either settles; the single request checked below shows they
    // share one download.
    QFuture<QImage> stage = textures.load(QStringLiteral("fonds/grand.png"), QStringLiteral("#336699"), 1024);
    QFuture<QImage> render = textures.load(QStringLiteral("fonds/grand.png"), QStringLiteral("#336699"), 1024);
    ASSERT_TRUE(settles(stage, 20000));
    ASSERT_TRUE(settles(render, 20000));
    EXPECT_EQ(stage.result().size(), QSize(1024, 1024));
    EXPECT_EQ(render.result().size(), QSize(1024, 1024));
    EXPECT_EQ(catalogue.requestCount("/prod/fonds/grand.png"), 1);
    // Memory peaks cannot be measured everywhere. Where they can, growth stays under 150 MB
    // because the 8192-pixel picture is decoded at 1024 wide.
    if (peak.available()) {
        EXPECT_LT(peak.growthMb(), 150);
    }
}

TEST(DuotoneTextures, APictureTooThinForItsWidthGivesNoTexture)
{
    // Drawn 1,024 pixels wide, a 1 x 100,000 picture would be 102 million
    // pixels tall.
    QImage sliver(1, 100000, QImage::Format_RGB32);
    sliver.fill(qRgb(128, 128, 128));
    // 1024 x 100,000 gives 102,400,000 rows, so no texture is made.
    EXPECT_TRUE(DuotoneTextures::tint(sliver, QStringLiteral("#ff0000"), 1024).isNull());

    QImage tall(1, 3, QImage::Format_RGB32);
    tall.fill(qRgb(255, 255, 255));
    const QImage texture = DuotoneTextures::tint(tall, QStringLiteral("#ff0000"), 100);
    // 1 x 3 drawn 100 wide gives 100 x 300. White has L = 1, so it stays white under any tint.
    ASSERT_EQ(texture.size(), QSize(100, 300));
    EXPECT_EQ(texture.pixel(50, 299), qRgb(255, 255, 255));
}

// A tint is six hex digits, optionally after "#", with surrounding blanks ignored. Anything else,
// including "0x", a sign or the three-digit form, falls back to grey at 255 L: 0.587 gives 150.
TEST(DuotoneTextures, OnlySixHexDigitsNameATint)
{
    QImage green(1, 1, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0)); // luminance 0.587
    const struct
    {
        const char* tint;
        QRgb pixel;
    } cases[] = {
        {"#00ff00", qRgb(44, 255, 44)},
        {" 00FF00 ", qRgb(44, 255, 44)},
        {"0x00ff", qRgb(150, 150, 150)},
        {"+00ff0", qRgb(150, 150, 150)},
        {"#0f0", qRgb(150, 150, 150)},
        {"green", qRgb(150, 150, 150)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DuotoneTextures::tint(green, QString::fromLatin1(c.tint), 1).pixel(0, 0), c.pixel) << c.tint;
}
