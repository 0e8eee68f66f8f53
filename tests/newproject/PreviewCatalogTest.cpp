// The sample photos: how they are grouped, picked for zones and read, and
// the committed pictures themselves.

#include "newproject/PreviewCatalog.h"

#include "support/ScratchRoot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Runs the event loop for up to five seconds. If the future has still not finished, the
// expectation fails and result() goes on waiting.
template <class T>
T waitFor(QFuture<T> f)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 5000));
    return f.result();
}

// Uses the same wait, then returns the what() text of the exception the future holds, or an empty
// string when it holds a value.
std::string previewFailureOf(QFuture<std::string> f)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 5000));
    try {
        f.result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Four photos per folder of a few folders, keys as the resources name them.
PreviewCatalog catalogOf(QStringList folders, const QString& root = QStringLiteral(":/nowhere/"))
{
    // Gives keys 1.jpg to 4.jpg in each folder, so wedding_landscape_2 yields the ids
    // wedding_landscape_2/1 through wedding_landscape_2/4 that the assignment test expects.
    QStringList keys;
    for (const QString& folder : folders)
        for (int n = 1; n <= 4; ++n)
            keys << QStringLiteral("../assets/preview-images/%1/%2.jpg").arg(folder).arg(n);
    return PreviewCatalog(previewPhotoRegistry(keys, root));
}

// Assigns wedding photos for two people and lists each zone's photo id in zone order, with "-" for
// a zone that got none.
std::vector<std::string> mapped(const PreviewCatalog& catalog, const std::vector<PreviewZone>& zones, int offset = 0)
{
    const auto mapping = catalog.assignPreviewPhotos(zones, "wedding", 2, offset);
    std::vector<std::string> out;
    for (const PreviewZone& z : zones) {
        auto found = mapping.find(z.id);
        out.push_back(found == mapping.end() ? "-" : found->second);
    }
    return out;
}

// Traced from the cases: 1.5 is landscape and 0.86 is portrait, while 0.87 through 1.15 inclusive
// count as square. The computed 1150/1000 checks that the upper bound holds for a quotient as well
// as a literal.
TEST(PreviewCatalog, OrientationOfARatio)
{
    const std::pair<double, const char*> cases[] = {{1.5, "landscape"}, {1.15, "square"}, {1.0, "square"},
        {0.87, "square"}, {0.86, "portrait"}, {1150.0 / 1000.0, "square"}};
    for (const auto& [ratio, expected] : cases)
        EXPECT_STREQ(previewOrientation(ratio), expected) << ratio;
}

TEST(PreviewCatalog, GroupsKeysByFolderAndFallsBackAcrossOrientations)
{
    QStringList keys = {
        "../assets/preview-images/wedding_landscape_2/10.jpg",
        "../assets/preview-images/wedding_landscape_2/2.jpg",
        "../assets/preview-images/wedding_landscape_2/x.png",    // counts as 0
        "../assets/preview-images/wedding_portrait_2/1.jpeg",
        "../assets/preview-images/wedding_square_2/3.JPG",
        "../assets/preview-images/sport_square_2/1.jpg",
        // Ignored: another folder, a nested path, a text file.
        "../assets/templates/4x6/a.jpg",
        "../assets/preview-images/wedding_square_2/deep/1.jpg",
        "../assets/preview-images/wedding_square_2/notes.txt",
    };
    const PreviewCatalog catalog(previewPhotoRegistry(keys));
    using Ids = std::vector<std::string>;
    // Ids drop the extension and sort by number. "x" counts as 0, and 2 comes before 10, so the
    // order is numeric rather than textual.
    EXPECT_EQ(catalog.previewPhotosFor("wedding", 2, 1200, 800),
        (Ids{"wedding_landscape_2/x", "wedding_landscape_2/2", "wedding_landscape_2/10"}));
    // A ".jpeg" file is found in the same way, and its id again drops the extension.
    EXPECT_EQ(catalog.previewPhotosFor("wedding", 2, 800, 1200), (Ids{"wedding_portrait_2/1"}));
    // No sport portrait folder: every sport orientation of that count.
    EXPECT_EQ(catalog.previewPhotosFor("sport", 2, 800, 1200), (Ids{"sport_square_2/1"}));
    // There is no generic folder of any orientation, so the fallback also finds nothing.
    EXPECT_TRUE(catalog.previewPhotosFor("generic", 4, 800, 800).empty());

    // With the default root, the key's "../assets/" prefix becomes ":/assets/", and the file's own
    // extension is kept.
    EXPECT_EQ(waitFor(catalog.previewPhotoUrl("wedding_portrait_2/1")),
        QStringLiteral(":/assets/preview-images/wedding_portrait_2/1.jpeg"));
    // then() converts the QString future into a std::string one so previewFailureOf can read the
    // unknown-id error.
    EXPECT_EQ(previewFailureOf(catalog.previewPhotoUrl("wedding_portrait_2/9").then([](const QString& s) { return s.toStdString(); })),
        "[previewCatalog] id inconnu : wedding_portrait_2/9");
}

TEST(PreviewCatalog, AssignsPhotosToZones)
{
    const PreviewCatalog catalog = catalogOf({"wedding_landscape_2", "wedding_portrait_2"});
    const PreviewZone l1{"a", 1200, 800}, l2{"b", 1200, 800}, l3{"c", 1200, 800}, l4{"d", 1200, 800},
        l5{"e", 1200, 800}, l6{"f", 1200, 800}, p1{"p", 800, 1200};
    using Ids = std::vector<std::string>;
    const std::string L = "wedding_landscape_2/";
    // Offset 1 moves the start along by one photo.
    EXPECT_EQ(mapped(catalog, {l1, l2, l3}), (Ids{L + "1", L + "2", L + "3"}));
    EXPECT_EQ(mapped(catalog, {l1, l2, l3}, 1), (Ids{L + "2", L + "3", L + "4"}));
    // Past four, the orientation's counter starts over at the offset.
    EXPECT_EQ(mapped(catalog, {l1, l2, l3, l4, l5, l6}), (Ids{L + "1", L + "2", L + "3", L + "4", L + "1", L + "2"}));
    // Both runs fit photo ((offset + n) mod 4) + 1 for the n-th landscape zone, counting from 0.
    // With offset 1, the fourth zone (n = 3) gets 4 mod 4 + 1 = 1.
    EXPECT_EQ(mapped(catalog, {l1, l2, l3, l4, l5, l6}, 1),
        (Ids{L + "2", L + "3", L + "4", L + "1", L + "2", L + "3"}));
    // Each orientation draws from its own folder.
    EXPECT_EQ(mapped(catalog, {l1, p1}), (Ids{L + "1", "wedding_portrait_2/1"}));
    // No candidates: the zone gets nothing.
    EXPECT_TRUE(catalog.assignPreviewPhotos({l1}, "sport", 4, 0).empty());
}

TEST(PreviewCatalog, NextPhotoOfAZone)
{
    const std::vector<std::string> c = {"1", "2", "3", "4"};
    struct Case
    {
        const char* name;
        std::vector<std::string> candidates;
        std::string current;
        std::vector<std::string> others;
        std::string expected;
    } cases[] = {
        {"steps on", c, "1", {}, "2"},
        {"skips photos in use", c, "1", {"2", "3"}, "4"},
        {"wraps from the last", c, "4", {"1"}, "2"},
        {"the others hold the rest: it keeps its own", c, "2", {"1", "3", "4"}, "2"},
        {"all in use: the one after", c, "2", {"1", "2", "3", "4"}, "3"},
        {"current not a candidate", c, "9", {"1"}, "2"},
        {"no candidates keeps it", {}, "9", {}, "9"},
    };
    // Trace of "wraps from the last": after 4 comes 1, which another zone holds, so the answer is
    // 2. When current is itself among the others and every candidate is taken, it just moves one
    // on. A current outside the list searches from the first candidate.
    for (const Case& k : cases)
        EXPECT_EQ(nextPreviewPhoto(k.candidates, k.current, k.others), k.expected) << k.name;
}

TEST(PreviewCatalog, ReadsAPhotoAsADataUrl)
{
    vellumo::test::ScratchRoot scratch;
    // Only 1.png is written. 2.png is registered with no file behind it, so reading it fails with
    // a message naming that file.
    scratch.writeFile(scratch.path() + QStringLiteral("/wedding_square_1/1.png"), "\x89PNG-ish");
    const PreviewCatalog catalog(previewPhotoRegistry(
        {"../assets/preview-images/wedding_square_1/1.png", "../assets/preview-images/wedding_square_1/2.png"},
        scratch.path() + QLatin1Char('/')));
    // The media type comes from the png extension, and the file's bytes follow in base64.
    EXPECT_EQ(waitFor(catalog.previewPhotoDataUrl("wedding_square_1/1")),
        "data:image/png;base64," + QByteArray("\x89PNG-ish").toBase64().toStdString());
    EXPECT_NE(previewFailureOf(catalog.previewPhotoDataUrl("wedding_square_1/2")).find("wedding_square_1/2.png"),
        std::string::npos);
}

// The committed pictures: every folder holds 1 to 4, each decodes in its
// folder's orientation, within the size caps (fills embed them in projects).
TEST(PreviewCatalog, CompiledPhotos)
{
    // Walks every theme, orientation and people count. The size assertion requires exactly four
    // ids, numbered 1 to 4, in each folder.
    const PreviewCatalog& catalog = previewCatalog();
    qint64 total = 0;
    int count = 0;
    for (const char* theme : PREVIEW_THEMES)
        for (const char* orientation : PREVIEW_ORIENTATIONS)
            for (int people : PREVIEW_PEOPLE_COUNTS) {
                // The zone sizes give ratios 0.667, 1.0 and 1.5, which previewOrientation classes
                // as portrait, square and landscape.
                const double w = QByteArray(orientation) == "portrait" ? 800 : QByteArray(orientation) == "square" ? 1000 : 1200;
                const double h = QByteArray(orientation) == "landscape" ? 800 : QByteArray(orientation) == "square" ? 1000 : 1200;
                const std::vector<std::string> ids = catalog.previewPhotosFor(theme, people, w, h);
                const std::string folder = std::string(theme) + "_" + orientation + "_" + std::to_string(people);
                ASSERT_EQ(ids.size(), 4u) << folder;
                for (int n = 1; n <= 4; ++n) {
                    SCOPED_TRACE(folder + "/" + std::to_string(n));
                    EXPECT_EQ(ids[size_t(n - 1)], folder + "/" + std::to_string(n));
                    const QString url = waitFor(catalog.previewPhotoUrl(ids[size_t(n - 1)]));
                    // The url is a path QFile can open directly, so the file size is read from the
                    // committed resource.
                    QFile file(url);
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                    const qint64 size = file.size();
                    // The caps are 80 KiB for each photo and 6,000,000 bytes in total.
                    EXPECT_LE(size, 80 * 1024);
                    total += size;
                    ++count;
                    const QImage image = QImageReader(url).read();
                    ASSERT_FALSE(image.isNull());
                    EXPECT_STREQ(previewOrientation(double(image.width()) / image.height()), orientation);
                }
            }
    // Since each combination adds four photos, 108 means 27 folders. The compiled key count
    // matching it shows no committed photo lies outside those folders.
    EXPECT_EQ(count, 108);
    EXPECT_LE(total, 6'000'000);
    EXPECT_EQ(compiledPreviewPhotoKeys().size(), 108);
}

} // namespace
