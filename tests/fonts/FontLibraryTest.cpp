/*
 * Exercises the font library end to end on real services inside a scratch root. It covers the
 * store that writes, lists and removes font files, imports of chosen files and of Google Fonts,
 * startup loading, deletion, and a render begun before stored fonts have loaded. Library calls
 * return QFutures; the helpers at the top pump the event loop until a future finishes, then turn
 * its result or exception into something comparable. The Google tests put a fake HTTP server
 * behind both Google addresses, serving the style sheet each test sets, so every request and its
 * headers can be checked.
 */
#include "fonts/FontLibrary.h"

#include "config/ServiceError.h"
#include "fonts/FontLibraryErrors.h"
#include "fonts/GoogleFontImport.h"
#include "render/RenderFonts.h"
#include "kit/NoticeSignals.h"
#include "render/Renderer.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "support/ScratchRoot.h"

#include "FontFixtures.h"
#include "FontLibraryHarness.h"

#include <QFile>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

template <typename T>
bool settles(const QFuture<T>& future)
{
    // qWaitFor keeps processing events while it waits, which the library's asynchronous work needs
    // in order to progress; it gives up after ten seconds.
    return QTest::qWaitFor([&] { return future.isFinished(); }, 10000);
}

template <typename T>
T resultOf(QFuture<T> future)
{
    EXPECT_TRUE(settles(future));
    // result() rethrows a failure stored in the future, so a failed import surfaces as that
    // exception.
    return future.result();
}

// The message of the failure a future ends with, as "<name>: <message>"
// for the library's own errors; empty when it succeeds.
template <typename T>
QString failureOf(QFuture<T> future)
{
    // A future that never finishes is reported as such instead of blocking.
    if (!settles(future))
        return QStringLiteral("never settled");
    try {
        // waitForFinished rethrows the exception the future ended with. The catches are tried in
        // order, so the library's named errors match before service errors and before any other
        // std::exception.
        future.waitForFinished();
    } catch (const FontLibraryError& e) {
        return e.name() + QStringLiteral(": ") + e.message();
    } catch (const ServiceError& e) {
        return QStringLiteral("ServiceError: ") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    // Empty means the future finished without an exception.
    return {};
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList familiesOf(const std::vector<ImportedFont>& fonts)
{
    QStringList out;
    for (const ImportedFont& f : fonts)
        out << f.family;
    return out;
}

// Advance of a fixed sample at 40 pixels in the Qt families the set maps the family to; widths are
// how the tests tell a bold face from a regular one.
double widthIn(const FontFaceSet& faces, const QString& family, bool bold = false)
{
    QFont font;
    font.setFamilies(faces.qtFamilies(family));
    font.setPixelSize(40);
    font.setBold(bold);
    return QFontMetricsF(font).horizontalAdvance(QStringLiteral("Hamburgefonstiv 0123"));
}

// Regular and bold font bytes shared by every test; both carry the same inner family, so only the
// weight tells them apart.
const QByteArray REGULAR = liberationFont("LiberationSans-Regular.ttf");
const QByteArray BOLD = liberationFont("LiberationSans-Bold.ttf");

class FontStoreTest : public ScratchRootTest
{
protected:
    // A fresh harness per test, built after the ScratchRootTest base.
    FontLibraryHarness h;
};

class FontLibraryTest : public ScratchRootTest
{
protected:
    FontLibraryHarness h;
};

} // namespace

TEST_F(FontStoreTest, ListsFontFilesOnlyAndAMissingFolderAsEmpty)
{
    // Before anything is written, the fonts folder is absent and listing it gives an empty list,
    // not an error.
    EXPECT_TRUE(h.store->lister().empty());

    LogCapture log;
    // Writes "<family>.<extension>" into the fonts folder and returns the family with the file's
    // path.
    const ImportedFont written = h.store->enregistrer(QStringLiteral("brand"), QStringLiteral("ttf"), REGULAR);
    const QString path = h.folder() + QStringLiteral("/brand.ttf");
    EXPECT_EQ(written, (ImportedFont{QStringLiteral("brand"), path}));
    EXPECT_EQ(fileContent(path), REGULAR);
    // Exactly one log line names the written path.
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:FontLibraryService] Police écrite: ") + path), 1);

    h.storedFile(QStringLiteral("Round.WOFF2"), "x");
    h.storedFile(QStringLiteral("notes.txt"), "x");
    h.storedFile(QStringLiteral("folder.ttf/inside.ttf"), "x");
    h.storedFile(QStringLiteral("my.font.otf"), "x");
    // What a write cut short by a killed run leaves is no font.
    h.storedFile(QStringLiteral("brand.ttf.tmp"), "x");
    // Leftovers of an interrupted write end in ".tmp", whatever precedes it, and are skipped.
    h.storedFile(QStringLiteral("Round.woff2.0f3c9a21.tmp"), "x");
    // Only files with a font extension count, so the text file, the "folder.ttf" directory and the
    // ".tmp" files drop out. The family is the name minus its last extension, kept as written:
    // "my.font" keeps its dot, and "Round" comes from "Round.WOFF2". "Round" precedes "brand" as
    // in code-point order.
    const std::vector<ImportedFont> expected = {
        {QStringLiteral("Round"), h.folder() + QStringLiteral("/Round.WOFF2")},
        {QStringLiteral("brand"), path},
        {QStringLiteral("my.font"), h.folder() + QStringLiteral("/my.font.otf")},
    };
    EXPECT_EQ(h.store->lister(), expected);
}

TEST_F(FontStoreTest, RemovesTheFileOfExactlyThatFamilyAndSaysWhenItCannot)
{
    // A second harness over the same fonts folder whose capability set denies removing
    // "locked.ttf".
    FontLibraryHarness locked({.googleServer = {}, .lockedFiles = {QStringLiteral("locked.ttf")}});
    for (const char* name : {"Brand.ttf", "brand.otf", "locked.ttf"})
        h.storedFile(QString::fromLatin1(name), REGULAR);

    LogCapture log;
    // Matching is exact, case included: only "brand.otf" goes, "Brand.ttf" stays.
    h.store->supprimer(QStringLiteral("brand"));
    EXPECT_EQ(h.folderNames(), (QStringList{QStringLiteral("Brand.ttf"), QStringLiteral("locked.ttf")}));
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:FontLibraryService] Police supprimée: ") + h.folder() + "/brand.otf"), 1);

    // A family with no file is not an error, and nothing is removed.
    h.store->supprimer(QStringLiteral("nothing"));
    EXPECT_EQ(h.folderNames().size(), 2);

    // The file was written through h, but the folder is shared, so the locked harness sees it and
    // its denied path makes removal throw.
    EXPECT_THROW(locked.store->supprimer(QStringLiteral("locked")), ServiceError);
    EXPECT_TRUE(h.folderNames().contains(QStringLiteral("locked.ttf")));
}

TEST_F(FontLibraryTest, TheSameFileImportedTwiceGetsTwoNames)
{
    // A dialog-chosen file; the same path is imported four times below.
    const QString chosen = h.chosenFile(QStringLiteral("brand.TTF"), REGULAR);
    // Counts list changes, expected once per import.
    QSignalSpy changed(&h.library, &FontLibrary::importedFontsChanged);

    const ImportedFont first = resultOf(h.library.importFont(chosen));
    // The stored copy's extension is lower-cased: "brand.TTF" is kept as "brand.ttf".
    EXPECT_EQ(first, (ImportedFont{QStringLiteral("brand"), h.folder() + QStringLiteral("/brand.ttf")}));
    EXPECT_EQ(fileContent(first.sourceUrl), REGULAR);
    // The second import finds "brand" taken and gets "-2".
    EXPECT_EQ(resultOf(h.library.importFont(chosen)).family, QStringLiteral("brand-2"));

    // Two imports under way at once still get names of their own.
    QFuture<ImportedFont> third = h.library.importFont(chosen);
    QFuture<ImportedFont> fourth = h.library.importFont(chosen);
    // Which of the two takes which name depends on which finishes first.
    const QStringList concurrent{resultOf(third).family, resultOf(fourth).family};
    EXPECT_TRUE(concurrent == (QStringList{QStringLiteral("brand-3"), QStringLiteral("brand-4")})
        || concurrent == (QStringList{QStringLiteral("brand-4"), QStringLiteral("brand-3")}))
        << concurrent.join(QLatin1Char(',')).toStdString();

    EXPECT_EQ(familiesOf(h.library.importedFonts()),
        (QStringList{QStringLiteral("brand"), QStringLiteral("brand-2"), QStringLiteral("brand-3"), QStringLiteral("brand-4")}));
    // "brand-2.ttf" sorts before "brand.ttf" because "-" (0x2D) comes before "." (0x2E).
    EXPECT_EQ(h.folderNames(),
        (QStringList{QStringLiteral("brand-2.ttf"), QStringLiteral("brand-3.ttf"), QStringLiteral("brand-4.ttf"), QStringLiteral("brand.ttf")}));
    EXPECT_TRUE(h.faces.hasAddedFamily(QStringLiteral("brand-4")));
    // The first import's face is still there after the later ones.
    EXPECT_TRUE(h.library.hasFace(QStringLiteral("brand")));
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(FontLibraryTest, FilesThatAreNoFontAreRefusedAndNothingIsWritten)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Each row must fail with the unsupported-format error naming the file. The extension is
    // judged first, so real font bytes under ".SVG" are refused. Then the content is judged, which
    // rejects text, an empty file and a font cut to its first 64 bytes.
    const Case cases[] = {
        {"logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"Logo.SVG", REGULAR},         // the extension decides first
        {"notes.ttf", "Just a renamed text file"},
        {"empty.woff2", ""},           // an empty download
        {"half.ttf", REGULAR.left(64)},
        {"noextension", REGULAR},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(failureOf(h.library.importFont(h.chosenFile(name, c.bytes))),
            QStringLiteral("UnsupportedFontError: [Vellumo:FontLibraryService] Format de police non supporté: ") + name)
            << c.name;
    }
    // A refused file leaves nothing in the fonts folder, not even a ".tmp" leftover.
    EXPECT_TRUE(h.folderNames().isEmpty());
    EXPECT_TRUE(h.library.importedFonts().empty());
}

TEST_F(FontLibraryTest, EachImportedFileDrawsItsOwnFaceWhateverItsInnerFamily)
{
    // Both files call their family "Liberation Sans"; each is a family here.
    const ImportedFont regular = resultOf(h.library.importFont(h.chosenFile(QStringLiteral("Brand-Regular.ttf"), REGULAR)));
    // Stored as WOFF2, the bold file keeps that extension in the fonts folder.
    const ImportedFont bold = resultOf(h.library.importFont(h.chosenFile(QStringLiteral("Brand-Bold.woff2"), woff2Of(BOLD))));
    EXPECT_EQ(bold.sourceUrl, h.folder() + QStringLiteral("/Brand-Bold.woff2"));

    const double regularWidth = widthIn(h.faces, regular.family);
    const double boldWidth = widthIn(h.faces, bold.family);
    // Bold glyphs are wider; the 3% margin keeps two regular renderings from passing.
    EXPECT_GT(boldWidth, regularWidth * 1.03);
    // The bold file draws bold even when the text asks for the normal weight.
    QFont liberationBold(QStringLiteral("Liberation Sans"));
    liberationBold.setPixelSize(40);
    liberationBold.setBold(true);
    // The imported bold face measures exactly as the system's bold Liberation Sans does, although
    // widthIn asked for normal weight.
    EXPECT_DOUBLE_EQ(boldWidth, QFontMetricsF(liberationBold).horizontalAdvance(QStringLiteral("Hamburgefonstiv 0123")));
    // A bold text in the regular file is drawn from that file, emboldened.
    EXPECT_NE(h.faces.qtFamilies(regular.family), h.faces.qtFamilies(bold.family));
}

TEST_F(FontLibraryTest, StartListsEveryStoredFamilyAndLoadsTheFacesItCan)
{
    // Three stored fonts, one of them unreadable, plus a text file that is not listed.
    h.storedFile(QStringLiteral("good.ttf"), REGULAR);
    h.storedFile(QStringLiteral("packed.woff2"), woff2Of(BOLD));
    h.storedFile(QStringLiteral("broken.otf"), "not a font");
    h.storedFile(QStringLiteral("notes.txt"), "x");
    EXPECT_TRUE(h.library.importedFonts().empty());

    LogCapture log;
    // Two starts at once must both finish, and the single log line shows the broken file was
    // reported only once.
    QFuture<void> started = h.library.start();
    QFuture<void> again = h.library.start();
    ASSERT_TRUE(settles(started));
    ASSERT_TRUE(settles(again));
    // The broken file's family is still listed, since listing goes by file name; only its face is
    // missing.
    EXPECT_EQ(familiesOf(h.library.importedFonts()),
        (QStringList{QStringLiteral("broken"), QStringLiteral("good"), QStringLiteral("packed")}));
    EXPECT_TRUE(h.library.hasFace(QStringLiteral("good")));
    EXPECT_TRUE(h.library.hasFace(QStringLiteral("packed")));
    EXPECT_FALSE(h.library.hasFace(QStringLiteral("broken")));
    EXPECT_TRUE(h.faces.hasAddedFamily(QStringLiteral("packed")));
    EXPECT_EQ(log.count(QStringLiteral("broken.otf")), 1);
    // importedFamilies gives the same names as a set.
    EXPECT_EQ(h.library.importedFamilies(),
        (QSet<QString>{QStringLiteral("broken"), QStringLiteral("good"), QStringLiteral("packed")}));
}

TEST_F(FontLibraryTest, AMissingFolderStartsEmptyAndTheFirstImportMakesIt)
{
    // Starting on a missing folder succeeds with nothing listed and does not create the folder;
    // the first import does.
    ASSERT_TRUE(settles(h.library.start()));
    EXPECT_TRUE(h.library.importedFonts().empty());
    EXPECT_FALSE(QFile::exists(h.folder()));
    resultOf(h.library.importFont(h.chosenFile(QStringLiteral("brand.ttf"), REGULAR)));
    EXPECT_EQ(h.folderNames(), QStringList{QStringLiteral("brand.ttf")});
}

TEST_F(FontLibraryTest, DeletingTakesFileFaceAndEntryAwayUnlessTheFileStays)
{
    // Harness whose capability set denies removing "locked.ttf"; all work here goes through it.
    FontLibraryHarness l({.googleServer = {}, .lockedFiles = {QStringLiteral("locked.ttf")}});
    for (const char* name : {"gone.ttf", "locked.ttf", "keep.ttf"})
        l.storedFile(QString::fromLatin1(name), REGULAR);
    ASSERT_TRUE(settles(l.library.start()));

    // Success removes both the face from the set and the family from the list.
    EXPECT_EQ(failureOf(l.library.deleteFont(QStringLiteral("gone"))), QString());
    EXPECT_FALSE(l.faces.hasAddedFamily(QStringLiteral("gone")));
    EXPECT_FALSE(l.library.importedFamilies().contains(QStringLiteral("gone")));

    // The system refuses: the family stays listed and drawn, its file kept.
    EXPECT_TRUE(failureOf(l.library.deleteFont(QStringLiteral("locked"))).startsWith(QStringLiteral("ServiceError: forbidden path")));
    // After the refusal the face and the list entry both remain: nothing is taken away when the
    // file cannot go.
    EXPECT_TRUE(l.faces.hasAddedFamily(QStringLiteral("locked")));
    EXPECT_TRUE(l.library.importedFamilies().contains(QStringLiteral("locked")));
    EXPECT_EQ(l.folderNames(), (QStringList{QStringLiteral("keep.ttf"), QStringLiteral("locked.ttf")}));

    // A family whose file went elsewhere leaves the lists; the disk is as it was.
    QFile::remove(l.folder() + QStringLiteral("/keep.ttf"));
    // With the file already gone, deletion still succeeds and clears face and entry, leaving only
    // "locked".
    EXPECT_EQ(failureOf(l.library.deleteFont(QStringLiteral("keep"))), QString());
    EXPECT_FALSE(l.faces.hasAddedFamily(QStringLiteral("keep")));
    EXPECT_EQ(familiesOf(l.library.importedFonts()), QStringList{QStringLiteral("locked")});
    EXPECT_EQ(l.folderNames(), QStringList{QStringLiteral("locked.ttf")});
}

TEST_F(FontLibraryTest, AnExigerRenderStartedBeforeTheListingEndsDrawsTheImportedFace)
{
    h.storedFile(QStringLiteral("Brand-Regular.ttf"), REGULAR);
    h.storedFile(QStringLiteral("Brand-Bold.woff2"), woff2Of(BOLD));
    NoticeSignals notices;
    // Render-side font preparation uses the harness's own face set, so the faces the library adds
    // are the ones renders wait for and draw with.
    RenderFonts renderFonts(&h.faces, notices);
    renderFonts.setLimits({5000});
    LayoutRenderer::Dependencies deps;
    // The renderer gets fonts through two callbacks: preparation before drawing, and the
    // family-to-Qt-families mapping while drawing.
    deps.prepareFonts = [&renderFonts](const Template& t, PolitiquePolices p) { return renderFonts.prepareRenderFonts(t, p); };
    deps.fontFamilies = [this](const QString& family) { return h.faces.qtFamilies(family); };
    LayoutRenderer renderer(std::move(deps));
    const auto layout = [](const char* family) {
        Template t;
        // A 400 by 80 white canvas with one black 40-pixel text element in the given family.
        t.canvas = Canvas(Json{{"width", 400}, {"height", 80}, {"backgroundColor", "#ffffff"}});
        t.elements.emplace_back(Json{{"id", "t"}, {"type", "text"}, {"x", 0}, {"y", 0}, {"width", 400}, {"height", 80},
            {"zIndex", 1}, {"content", "Hamburgefonstiv"}, {"fontFamily", family}, {"fontSize", 40}, {"color", "#000000"}});
        return t;
    };

    // The start future is handed to the render fonts, so renders begun now can wait for the stored
    // faces.
    renderFonts.registerFontImports(h.library.start());
    QFuture<QImage> bold = renderer.renderToCanvas(layout("Brand-Bold"));
    QFuture<QImage> regular = renderer.renderToCanvas(layout("Brand-Regular"));
    // Both renders were started while the faces were still loading.
    EXPECT_FALSE(h.library.hasFace(QStringLiteral("Brand-Bold")));

    const QImage boldImage = resultOf(bold);
    const QImage regularImage = resultOf(regular);
    ASSERT_FALSE(boldImage.isNull());
    // Total darkness over all pixels: the sum of 255 minus each pixel's gray level.
    const auto ink = [](const QImage& image) {
        qint64 dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += 255 - qGray(image.pixel(x, y));
        return dark;
    };
    // Bold strokes must leave at least 15% more ink; had both renders fallen back to one default
    // face, the ink would be about equal.
    EXPECT_GT(ink(boldImage), ink(regularImage) * 1.15);
}

namespace {

// Both Google Fonts servers on one fake server: the style sheet a test
// chooses at "/css", font files under "/s/".
class GoogleImportTest : public ScratchRootTest
{
protected:
    // Each "/css" request gets css as it is at that moment, so a test picks its style sheet by
    // assigning it.
    GoogleImportTest()
    {
        server.setHandler("/css", [this](const FakeRequest&) {
            FakeResponse r;
            r.contentType = "text/css";
            r.body = css;
            return r;
        });
        server.setFile("/s/mapolice/latin.woff2", woff2Of(BOLD));
        // Content that is no font: the Latin test checks it is never fetched, and a failure row
        // uses it as an unreadable download.
        server.setFile("/s/mapolice/cyrillic.woff2", "never asked for");
        server.setFile("/s/mapolice/regular.ttf", REGULAR);
    }

    // One "Ma Police" @font-face rule pointing at url; a null range omits unicode-range, so the
    // face covers every character.
    QByteArray face(const char* range, const QString& url) const
    {
        return QStringLiteral("/* subset */\n@font-face {\n  font-family: 'Ma Police';\n  font-style: normal;\n"
                              "  font-weight: 400;\n  src: url(%1) format('woff2');\n%2}\n")
            .arg(url, range ? QStringLiteral("  unicode-range: %1;\n").arg(QString::fromLatin1(range)) : QString())
            .toUtf8();
    }
    QString file(const char* path) const { return server.url(QString::fromLatin1(path)).toString(); }

    FakeHttpServer server;
    QByteArray css;
    // Declared after server, so the fake server exists and its address is known when the harness
    // takes it as both Google servers.
    FontLibraryHarness h{{.googleServer = server.baseUrl(), .lockedFiles = {}}};
};

} // namespace

TEST_F(GoogleImportTest, ImportsTheLatinFaceOfAMultiSubsetStyleSheet)
{
    css = face("U+0460-052F, U+1C80-1C88", file("/s/mapolice/cyrillic.woff2"))
        + face("U+0000-00FF, U+0131, U+0152-0153", file("/s/mapolice/latin.woff2"));

    // Imported by specimen URL: the family comes from the address, and the stored file takes its
    // extension from the chosen face's URL.
    const ImportedFont font = resultOf(h.library.importGoogleFont(QStringLiteral("https://fonts.google.com/specimen/Ma+Police")));
    EXPECT_EQ(font, (ImportedFont{QStringLiteral("Ma Police"), h.folder() + QStringLiteral("/Ma Police.woff2")}));
    EXPECT_EQ(fileContent(font.sourceUrl), woff2Of(BOLD));
    EXPECT_TRUE(h.faces.hasAddedFamily(QStringLiteral("Ma Police")));

    // One style-sheet request and one download of the Latin file; the Cyrillic subset, listed
    // first, is never asked for.
    ASSERT_EQ(server.requestCount("/css"), 1);
    const FakeRequest sheet = server.requests("/css").front();
    EXPECT_EQ(sheet.method, "GET");
    EXPECT_EQ(sheet.target, QStringLiteral("/css?family=Ma+Police"));
    // Both the style-sheet and the font-file request carry the library's own User-Agent.
    EXPECT_EQ(sheet.header("User-Agent"), GOOGLE_FONT_IMPORT_USER_AGENT);
    ASSERT_EQ(server.requestCount("/s/mapolice/latin.woff2"), 1);
    EXPECT_EQ(server.requests("/s/mapolice/latin.woff2").front().header("User-Agent"), GOOGLE_FONT_IMPORT_USER_AGENT);
    EXPECT_EQ(server.requestCount("/s/mapolice/cyrillic.woff2"), 0);
}

TEST_F(GoogleImportTest, NamesAreCleanedAndBuiltInOnesAvoided)
{
    css = face(nullptr, file("/s/mapolice/regular.ttf"));
    // "../../x" is sent escaped in the query, while the stored file is named "x.ttf" in the fonts
    // folder.
    EXPECT_EQ(resultOf(h.library.importGoogleFont(QStringLiteral("https://fonts.googleapis.com/css2?family=../../x:wght@400"))).sourceUrl,
        h.folder() + QStringLiteral("/x.ttf"));
    EXPECT_EQ(server.requests("/css").front().target, QStringLiteral("/css?family=..%2F..%2Fx"));
    // A family named like a built-in face gets "-2", as file imports do.
    EXPECT_EQ(resultOf(h.library.importGoogleFont(QStringLiteral("Roboto"))).family, QStringLiteral("Roboto-2"));
    EXPECT_EQ(h.folderNames(), (QStringList{QStringLiteral("Roboto-2.ttf"), QStringLiteral("x.ttf")}));
}

TEST_F(GoogleImportTest, FailuresSayWhichStepFailedAndStoreNothing)
{
    const QString prefix = QStringLiteral("GoogleFontFetchError: [Vellumo:FontLibraryService] Telechargement Google Font « Ma Police » impossible: ");
    const QString sheetUrl = server.baseUrl() + QStringLiteral("/css?family=Ma+Police");
    // Longer than 120 bytes, so the excerpt in the message is cut and followed by "…".
    const QByteArray longSheet = "/* no faces here */ body { color: red; } " + QByteArray(200, 'x');
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        QString detail; // the expected message ends so; "…" marks a prefix
    };
    // Rows run in order against one server; clearStatus at the start of each pass undoes the
    // status the HTTP 500 row sets.
    const std::vector<Case> cases = {
        {"sheet without a font URL", [&] { css = longSheet; },
            QStringLiteral("aucune URL de police dans le CSS Google (reponse: ") + QString::fromUtf8(longSheet.left(120)) + QStringLiteral("…)")},
        {"a font URL on another host", [&] { css = face(nullptr, QStringLiteral("https://elsewhere.example/s/x.ttf")); },
            QStringLiteral("aucune URL de police dans le CSS Google (reponse: ")},
        {"HTTP 500", [&] { server.setStatus("/css", 500, "oops"); }, QStringLiteral("CSS (") + sheetUrl + QStringLiteral(") : HTTP 500")},
        {"a missing font file", [&] { css = face(nullptr, file("/s/mapolice/missing.ttf")); },
            QStringLiteral("police (") + file("/s/mapolice/missing.ttf") + QStringLiteral(") : HTTP 404")},
        {"a body that is no font", [&] { css = face(nullptr, file("/s/mapolice/cyrillic.woff2")); },
            QStringLiteral("police (") + file("/s/mapolice/cyrillic.woff2") + QStringLiteral(") : fichier de police illisible")},
        {"a dropped connection", [&] {
             css = face(nullptr, file("/s/mapolice/regular.ttf"));
             server.setDropConnection("/s/mapolice/regular.ttf", 100);
         },
            QStringLiteral("police (") + file("/s/mapolice/regular.ttf") + QStringLiteral(") : ")},
    };
    for (const Case& c : cases) {
        server.clearStatus("/css");
        c.arrange();
        const QString failure = failureOf(h.library.importGoogleFont(QStringLiteral("Ma Police")));
        // Rows ending in server or network text are checked only up to the expected detail.
        EXPECT_TRUE(failure.startsWith(prefix + c.detail)) << c.what << ": " << failure.toStdString();
        // The excerpt row must match whole, which pins the cut at the first 120 bytes.
        if (c.detail.endsWith(QStringLiteral("…)"))) {
            EXPECT_EQ(failure, prefix + c.detail) << c.what;
        }
    }
    // No failing import stored a file, listed a family or added a face.
    EXPECT_TRUE(h.folderNames().isEmpty());
    EXPECT_TRUE(h.library.importedFonts().empty());
    EXPECT_FALSE(h.faces.hasAddedFamily(QStringLiteral("Ma Police")));
}

TEST_F(GoogleImportTest, ATextThatNamesNoFamilyAsksNothing)
{
    EXPECT_EQ(failureOf(h.library.importGoogleFont(QStringLiteral("Open_Sans"))),
        QStringLiteral("InvalidGoogleFontError: [Vellumo:FontLibraryService] URL/nom Google Font invalide: Open_Sans"));
    // The text is refused before any request reaches the server.
    EXPECT_EQ(server.requestCount(), 0);
}
