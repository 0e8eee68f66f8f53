/*
 * Tests the loader that fetches the program's built-in Google Fonts families. It covers the single
 * style-sheet request it builds, how faces are read from the returned CSS, and how downloaded
 * faces are registered in a font set and kept in a cache folder. One fake HTTP server stands in
 * for both servers; its style sheet lists Roboto, two Amatic SC weights, an Outfit face whose file
 * answers 404, and a Lora face on another host. runLoader plays one program start: a new loader
 * over the given font set, run until it finishes. The cache sits in the scratch root, so a second
 * start in one test sees what the first kept.
 */
#include "fonts/GoogleFontsLoader.h"

#include "config/CapabilitySet.h"
#include "fonts/FontFaceSet.h"
#include "fonts/GoogleFontFaces.h"
#include "platform/HttpClient.h"
#include "support/FakeHttpServer.h"
#include "support/ScratchRoot.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

QByteArray fontFile(const char* name)
{
    // Reads a system Liberation font; an unreadable file gives empty bytes.
    QFile file(QStringLiteral("/usr/share/fonts/truetype/liberation2/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The style-sheet and font-file servers are one fake server; the style sheet
// names the faces of the families a test chooses.
class GoogleFontsLoaderTest : public ScratchRootTest
{
protected:
    GoogleFontsLoaderTest()
    {
        // Returns css as it is when the request arrives, so a test may change it before starting a
        // loader.
        server.setHandler("/css2", [this](const FakeRequest&) {
            FakeResponse r;
            r.contentType = "text/css";
            r.body = css;
            return r;
        });
        server.setFile("/s/roboto/v1/roboto.ttf", fontFile("LiberationSans-Regular.ttf"));
        server.setFile("/s/amaticsc/v1/amatic-400.ttf", fontFile("LiberationSerif-Regular.ttf"));
        server.setFile("/s/amaticsc/v1/amatic-700.ttf", fontFile("LiberationSerif-Bold.ttf"));
        // Outfit is listed in the style sheet, but its file fails.
        server.setStatus("/s/outfit/v1/outfit.ttf", 404);
        css = face("Roboto", "400", "/s/roboto/v1/roboto.ttf") + face("Amatic SC", "400", "/s/amaticsc/v1/amatic-400.ttf")
            + face("Amatic SC", "700", "/s/amaticsc/v1/amatic-700.ttf") + face("Outfit", "300", "/s/outfit/v1/outfit.ttf")
            // Files elsewhere than on the font-file server are never fetched.
            + face("Lora", "400", "http://elsewhere.example/lora.ttf");
    }

    QByteArray face(const char* family, const char* weight, const char* path) const
    {
        // Absolute addresses are kept as given; paths are resolved against the fake server.
        const QString url = QString::fromLatin1(path).startsWith(QLatin1String("http")) ? QString::fromLatin1(path)
                                                                                         : server.url(QString::fromLatin1(path)).toString();
        return QStringLiteral("@font-face {\n  font-family: '%1';\n  font-style: normal;\n  font-weight: %2;\n"
                              "  font-display: swap;\n  src: url(%3) format('truetype');\n}\n")
            .arg(QString::fromLatin1(family), QString::fromLatin1(weight), url)
            .toUtf8();
    }

    GoogleFontsLoader::Options options() const
    {
        GoogleFontsLoader::Options o;
        o.styleSheetServer = QUrl(server.baseUrl());
        o.fontFileServer = QUrl(server.baseUrl());
        // The cache lives under the scratch root, so a later loader in the same test finds what an
        // earlier one kept.
        o.cacheFolder = scratch.path() + QStringLiteral("/google-fonts");
        o.requestTimeoutMs = 5000;
        return o;
    }

    std::shared_ptr<const CapabilitySet> capabilities() const
    {
        QProcessEnvironment env;
        // The client gets a production capability set built with both Google addresses on the fake
        // server.
        env.insert(ConfigRecord::GOOGLE_FONTS_CSS_URL_VARIABLE, server.baseUrl());
        env.insert(ConfigRecord::GOOGLE_FONTS_FILES_URL_VARIABLE, server.baseUrl());
        return std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env)));
    }

    // One start of the program: a fresh font set and loader, run to the end.
    void runLoader(FontFaceSet& faces)
    {
        GoogleFontsLoader loader(http, faces, options());
        loader.start();
        for (const QString& family : GoogleFontsLoader::families())
            ASSERT_TRUE(faces.isLoading(family) || faces.hasAddedFamily(family)) << family.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return loader.isFinished(); }, 10000));
        // Once the loader finishes, no family is left loading, whether its download worked or not.
        for (const QString& family : GoogleFontsLoader::families())
            EXPECT_FALSE(faces.isLoading(family)) << family.toStdString();
    }

    FakeHttpServer server;
    QByteArray css;
    // Initialized after server, since capabilities() reads the server's address.
    HttpClient http{capabilities()};
};

} // namespace

TEST(GoogleFontsRequest, OneStyleSheetForEveryFamilyAndTheInterfaceFace)
{
    const QStringList families = GoogleFontsLoader::families();
    // 39 families in a fixed order, Roboto first and the interface face Outfit last.
    ASSERT_EQ(families.size(), 39);
    EXPECT_EQ(families.front(), QStringLiteral("Roboto"));
    EXPECT_EQ(families.back(), QStringLiteral("Outfit"));
    // One "family" parameter per name, with spaces as "+". Only Outfit carries the weight axis 300
    // to 700, and display=swap ends the query.
    EXPECT_EQ(GoogleFontsLoader::styleSheetUrl(QUrl("https://fonts.googleapis.com"),
                  {QStringLiteral("Open Sans"), QStringLiteral("Amatic SC"), QStringLiteral("Outfit")})
                  .toString(),
        QStringLiteral("https://fonts.googleapis.com/css2?family=Open+Sans&family=Amatic+SC"
                       "&family=Outfit:wght@300;400;500;600;700&display=swap"));
    // The key lower-cases the family and turns spaces into hyphens; it names the family's cache
    // folder, as "amatic-sc" below shows.
    EXPECT_EQ(GoogleFontsLoader::cacheKey(QStringLiteral("Shadows Into Light")), QStringLiteral("shadows-into-light"));
    EXPECT_EQ(GoogleFontsLoader::cacheKey(QStringLiteral("PT Serif")), QStringLiteral("pt-serif"));
}

TEST(GoogleFontsRequest, FacesOfTheStyleSheet)
{
    const QUrl files(QStringLiteral("https://fonts.gstatic.com"));
    const QString css = QStringLiteral(
        "/* latin */\n@font-face { font-family: 'Open Sans'; font-style: italic; font-weight: 400 800;"
        " src: url(https://fonts.gstatic.com/s/opensans/v1/a.woff2) format('woff2'),"
        " url(\"https://fonts.gstatic.com/s/opensans/v1/a.TTF\") format('truetype'); }\n"
        "@font-face { font-family: Lora; src: url(https://evil.example/lora.ttf); }\n"
        "@font-face { font-family: Caveat; src: url(https://fonts.gstatic.com/s/caveat/c.svg); }\n"
        "@font-face { font-family: \"Pacifico\"; src: url(https://fonts.gstatic.com:8443/p.ttf); }\n"
        "@FONT-FACE { font-family: Inter; src: url(https://fonts.gstatic.com/s/inter/i.woff); }\n");
    // Kept: the Open Sans face with its TTF source, whose weight range "400 800" is reduced to its
    // first value. Also kept: the upper-case @FONT-FACE rule, which gets "normal" and "400" as
    // defaults. Dropped: the face on another host, the SVG source, and the file on the right host
    // but another port.
    const QList<GoogleFontFace> expected = {
        {QStringLiteral("Open Sans"), QStringLiteral("italic"), QStringLiteral("400"),
            QUrl(QStringLiteral("https://fonts.gstatic.com/s/opensans/v1/a.TTF")), QString()},
        {QStringLiteral("Inter"), QStringLiteral("normal"), QStringLiteral("400"),
            QUrl(QStringLiteral("https://fonts.gstatic.com/s/inter/i.woff")), QString()},
    };
    EXPECT_EQ(parseGoogleFontFaces(css, files), expected);
}

TEST_F(GoogleFontsLoaderTest, DownloadsKeepsAndRegistersTheFacesItIsGiven)
{
    FontFaceSet faces;
    runLoader(faces);

    ASSERT_EQ(server.requestCount("/css2"), 1);
    const FakeRequest sheet = server.requests("/css2").front();
    // Families are asked for in the loader's order, and the query ends as styleSheetUrl builds it.
    EXPECT_TRUE(sheet.target.startsWith("/css2?family=Roboto&family=Open+Sans&family=Lato&")) << sheet.target.toStdString();
    EXPECT_TRUE(sheet.target.endsWith("&family=Outfit:wght@300;400;500;600;700&display=swap")) << sheet.target.toStdString();
    // The loader sends the plain User-Agent "Vellumo".
    EXPECT_EQ(sheet.header("User-Agent"), "Vellumo");

    EXPECT_TRUE(faces.hasAddedFamily(QStringLiteral("Roboto")));
    EXPECT_TRUE(faces.hasAddedFamily(QStringLiteral("Amatic SC")));
    // A CSS family list with quotes and a generic fallback resolves through the loaded face, whose
    // first Qt family is the name inside the served file.
    EXPECT_EQ(faces.qtFamilies(QStringLiteral("'Amatic SC', cursive")).front(), QStringLiteral("Liberation Serif"));
    EXPECT_FALSE(faces.hasAddedFamily(QStringLiteral("Outfit"))); // its file answered 404
    EXPECT_FALSE(faces.hasAddedFamily(QStringLiteral("Lora")));   // its file is not on the font server
    EXPECT_FALSE(faces.hasAddedFamily(QStringLiteral("Pacifico"))); // not in the style sheet

    // Kept whole families only.
    const QString cache = options().cacheFolder;
    // Cached files appear after registration, so the test waits for them; each is named by weight,
    // style and an index, e.g. "700-normal-0.ttf".
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(cache + "/amatic-sc").entryList(QDir::Files).size() == 2; }, 5000));
    EXPECT_EQ(QDir(cache + "/amatic-sc").entryList(QDir::Files),
        (QStringList{QStringLiteral("400-normal-0.ttf"), QStringLiteral("700-normal-0.ttf")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(cache + "/roboto/400-normal-0.ttf"); }, 5000));
    // Outfit's only face failed, so nothing of it is kept.
    EXPECT_FALSE(QDir(cache + "/outfit").exists());
}

TEST_F(GoogleFontsLoaderTest, OfflineTheKeptFacesLoadAndOnlyTheMissingAreAskedFor)
{
    {
        FontFaceSet first;
        runLoader(first);
    }
    const QString cache = options().cacheFolder;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(cache + "/amatic-sc").entryList(QDir::Files).size() == 2; }, 5000));
    // A kept file that went bad is dropped and its family asked for again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(cache + "/roboto/400-normal-0.ttf"); }, 5000));
    // Overwrites Roboto's kept file with bytes that are no font.
    QFile bad(cache + "/roboto/400-normal-0.ttf");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a font");
    bad.close();

    server.clearLog();
    // The style sheet now answers 503, so only kept faces can load.
    server.setStatus("/css2", 503);
    FontFaceSet second;
    runLoader(second);

    EXPECT_TRUE(second.hasAddedFamily(QStringLiteral("Amatic SC")));
    // The bad kept file is deleted, and Roboto stays without a face because its new request fails.
    EXPECT_FALSE(second.hasAddedFamily(QStringLiteral("Roboto")));
    EXPECT_FALSE(QFile::exists(cache + "/roboto/400-normal-0.ttf"));
    // One request in all: the style sheet for the families without kept faces, Amatic SC left out.
    ASSERT_EQ(server.requestCount(), 1);
    const QString target = server.requests("/css2").front().target;
    EXPECT_TRUE(target.startsWith("/css2?family=Roboto&family=Open+Sans&")) << target.toStdString();
    EXPECT_FALSE(target.contains("Amatic")) << target.toStdString();
}

TEST_F(GoogleFontsLoaderTest, RendersWaitForAFamilyStillDownloading)
{
    // Holds the Roboto download open until released, so the family stays loading.
    server.hold("/s/roboto/v1/roboto.ttf");
    FontFaceSet faces;
    GoogleFontsLoader loader(http, faces, options());
    loader.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount("/s/roboto/v1/roboto.ttf") == 1; }, 10000));
    // Asked for with a CSS font shorthand and a sample text, as a render would.
    QFuture<int> roboto = faces.load(QStringLiteral("normal normal 40px Roboto"), QStringLiteral("Aa"));
    QFuture<void> ready = faces.ready();
    // Lets pending events run once, so a future able to finish already would have done so.
    QTest::qWait(0);
    EXPECT_FALSE(roboto.isFinished());
    EXPECT_FALSE(ready.isFinished());
    server.release("/s/roboto/v1/roboto.ttf");
    ASSERT_TRUE(QTest::qWaitFor([&] { return roboto.isFinished() && ready.isFinished(); }, 10000));
    // After release the load resolves to 1.
    EXPECT_EQ(roboto.result(), 1);
}
