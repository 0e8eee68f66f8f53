/*
 * Checks the pure naming and parsing rules behind font import, with no services involved. It
 * covers how a chosen file's name becomes a family name not yet taken, and which extensions count
 * as fonts. It also covers how a Google Fonts address or plain text yields a family, how the
 * style-sheet address is built, and which face of a multi-subset style sheet is picked. Most tests
 * run a table of cases in a loop and tag each failure with its input, so one bad row is easy to
 * spot.
 */
#include "fonts/FontImportRules.h"
#include "fonts/GoogleFontFaces.h"
#include "fonts/GoogleFontImport.h"

#include "FontFixtures.h"

#include <gtest/gtest.h>

using namespace vellumo;

TEST(ImportFamilyName, CleansTheNameAndAvoidsTakenOnes)
{
    // One row: the chosen file name, the family names already stored, and the family the import
    // must get.
    struct Case
    {
        const char* name;
        QStringList stored;
        const char* family;
    };
    // Taken names are compared without case, so "BRAND.otf" skips "brand" and "Brand-2" and lands
    // on "-3". "Roboto" and "Outfit" get "-2" with nothing stored, because built-in and interface
    // faces count as taken. "my.font.ttf" loses only its last extension, and its inner dot becomes
    // a space. The "é" of "Clément" becomes a space. A name with nothing usable falls back to a
    // fixed default, which can itself be taken.
    const Case cases[] = {
        {"brand.TTF", {}, "brand"},
        {"brand.TTF", {"brand"}, "brand-2"},
        {"BRAND.otf", {"brand", "Brand-2"}, "BRAND-3"}, // case ignored
        {"Roboto", {}, "Roboto-2"},                      // a built-in face
        {"open sans.woff2", {}, "open sans-2"},
        {"Outfit", {}, "Outfit-2"},                      // the interface's own face
        {"Clément Bold.otf", {}, "Cl ment Bold"},
        {"!!!.ttf", {}, "Police"},
        {"!!!.ttf", {"Police"}, "Police-2"},
        {"my.font.ttf", {}, "my font"},
        {"  a__b  c .ttf", {}, "a b c"},
        {"../../x", {}, "x"}, // a dot before a path is no extension
    };
    // The name is read as UTF-8 so the accented row reaches the function intact.
    for (const Case& c : cases)
        EXPECT_EQ(importFamilyName(QString::fromUtf8(c.name), c.stored), QString::fromUtf8(c.family)) << c.name;
}

TEST(ImportFamilyName, FontExtensions)
{
    // The extension is what follows the last dot, lower-cased: "a.b.WOFF2" gives "woff2", and a
    // name without a dot gives a null string.
    EXPECT_EQ(fileExtensionOf(QStringLiteral("a.b.WOFF2")), QStringLiteral("woff2"));
    EXPECT_EQ(fileExtensionOf(QStringLiteral("noextension")), QString());
    // Accepted extensions match without case; "ttc", the empty string and near misses such as
    // "woff3" are refused.
    for (const char* yes : {"ttf", "OTF", "woff", "Woff2"})
        EXPECT_TRUE(isFontFileExtension(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"svg", "ttc", "", "woff3"})
        EXPECT_FALSE(isFontFileExtension(QString::fromLatin1(no))) << no;
}

TEST(GoogleFontText, TheFamilyATextNames)
{
    struct Case
    {
        const char* text;
        // nullopt marks a text that must be refused.
        std::optional<const char*> family;
    };
    // A family can come from plain text with its spaces collapsed. It can also come from the
    // "family" query parameter: the parameter name matches without case, "+" reads as a space, and
    // the value is cut at the ":" that starts the axes. A specimen path works too, with its
    // percent escapes decoded and any later segment, query or fragment dropped. "../../x" is
    // accepted as it stands; the import test further on shows it stored as "x".
    const Case cases[] = {
        {"Open Sans", "Open Sans"},
        {"  Open    Sans ", "Open Sans"},
        {"https://fonts.googleapis.com/css2?family=Open+Sans:wght@400;700&display=swap", "Open Sans"},
        {"https://fonts.googleapis.com/css2?display=swap&FAMILY=Ma+Police:wght@400", "Ma Police"},
        {"https://fonts.google.com/specimen/Open+Sans", "Open Sans"},
        {"https://fonts.google.com/specimen/Open+Sans?query=open#about", "Open Sans"},
        {"https://fonts.google.com/specimen/Noto%20Sans%20JP/tester", "Noto Sans JP"},
        {"https://fonts.googleapis.com/css?family=../../x", "../../x"},
        {"Noto Sans 日本語 2", "Noto Sans 日本語 2"},
        // Invalid: an address with neither, an underscore, a blank, an
        // empty parameter, a broken escape.
        {"https://fonts.google.com/about", std::nullopt},
        {"HTTP://example.com/Open Sans", std::nullopt},
        {"Open_Sans", std::nullopt},
        {"   ", std::nullopt},
        {"https://fonts.googleapis.com/css?family=:wght@400", std::nullopt},
        {"https://fonts.googleapis.com/css?family=Open%2", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> family = googleFontFamilyOf(QString::fromUtf8(c.text));
        // Comparing whole optionals makes a wrongly accepted text fail too, not only a wrong
        // family.
        if (c.family)
            EXPECT_EQ(family, std::optional<QString>(QString::fromUtf8(*c.family))) << c.text;
        else
            EXPECT_EQ(family, std::nullopt) << c.text;
    }
}

TEST(GoogleFontText, StyleSheetAddress)
{
    // The base path is kept and "css" appended to it, and spaces in the family become "+".
    EXPECT_EQ(googleFontImportStyleSheetUrl(QUrl("https://fonts.googleapis.com/"), QStringLiteral("Open Sans")).toString(),
        QStringLiteral("https://fonts.googleapis.com/css?family=Open+Sans"));
    // Fully encoded, "&" and "+" inside the family are escaped (%26, %2B), so they can neither
    // split the query nor read back as a space.
    EXPECT_EQ(googleFontImportStyleSheetUrl(QUrl("http://127.0.0.1:5/g"), QStringLiteral("A&B+C")).toString(QUrl::FullyEncoded),
        QStringLiteral("http://127.0.0.1:5/g/css?family=A%26B%2BC"));
}

TEST(GoogleFontText, TheImportedFaceIsTheOneThatDrawsLatinLetters)
{
    // Only font files on this host count; the generated faces all point here.
    const QUrl files(QStringLiteral("https://fonts.gstatic.com"));
    // Builds one Roboto @font-face rule; a null range leaves the unicode-range declaration out
    // entirely.
    const auto face = [](const char* range, const char* file) {
        return QStringLiteral("@font-face { font-family: 'Roboto'; font-style: normal; font-weight: 400;%1"
                              " src: url(https://fonts.gstatic.com/s/roboto/%2) format('woff2'); }\n")
            .arg(range ? QStringLiteral(" unicode-range: %1;").arg(QString::fromLatin1(range)) : QString(),
                QString::fromLatin1(file));
    };
    // Path of the face the import would take, or "none" when it picks nothing.
    const auto chosen = [&files](const QString& css) {
        const auto f = importedGoogleFontFace(css, files);
        return f ? f->file.path() : QStringLiteral("none");
    };
    // One face per subset, Latin last, as a browser's identity gets them.
    EXPECT_EQ(chosen(face("U+0460-052F, U+1C80-1C88", "cyrillic-ext.woff2") + face("U+0370-03FF", "greek.woff2")
                  + face("U+0000-00FF, U+0131, U+0152-0153", "latin.woff2")),
        QStringLiteral("/s/roboto/latin.woff2"));
    EXPECT_EQ(chosen(face("U+00??", "wildcard.woff2")), QStringLiteral("/s/roboto/wildcard.woff2"));
    // A face without unicode-range covers every character, so it wins over the Greek subset listed
    // before it.
    EXPECT_EQ(chosen(face("U+0370-03FF", "greek.woff2") + face(nullptr, "whole.ttf")), QStringLiteral("/s/roboto/whole.ttf"));
    // No face covers "A": the first.
    EXPECT_EQ(chosen(face("U+0370-03FF", "greek.woff2") + face("U+0400-045F", "cyrillic.woff2")),
        QStringLiteral("/s/roboto/greek.woff2"));
    // Files on another host count as none.
    EXPECT_EQ(chosen(QStringLiteral("@font-face { font-family: X; src: url(https://evil.example/x.ttf); }")), QStringLiteral("none"));

    // The "u+" prefix is read without case.
    EXPECT_TRUE(unicodeRangeCovers(QStringLiteral("u+0041"), U'A'));
    // The valid range starts at U+0042, one past "A", and the unreadable entry does not change the
    // answer.
    EXPECT_FALSE(unicodeRangeCovers(QStringLiteral("U+0042-00FF, nonsense"), U'A'));
}
