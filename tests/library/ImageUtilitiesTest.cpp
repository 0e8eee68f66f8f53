/*
 * Tests the image helpers and the repository's import of user images. The helpers covered are
 * thumbnails cut to their opaque part, memory-bounded decoding of large pictures, base names,
 * orientations, data URLs, media-type extensions and placement crops. Plain TEST cases call the
 * free functions directly. UserElementTest cases use the LibraryTest fixture, where imports return
 * futures read through valueOf, and they cover classification, deduplication by content, the
 * mes-elements manifest, surviving manifest and thumbnail failures, and deletion kept inside the
 * mes-elements folder.
 */
#include "LibraryTestSupport.h"

#include "document/JsonParser.h"
#include "library/ImageUtilities.h"
#include "library/LibraryFolders.h"
#include "support/HugeImages.h"

#include <QDir>
#include <QFile>
#include <QImage>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Builds an import whose PNG has `margin` transparent pixels on every side around a solid block.
// The declared width and height are those of the whole canvas, margins included.
ImportedImage imported(const QString& name, int width, int height, int margin, QColor colour = Qt::blue)
{
    ImportedImage image;
    image.name = name;
    image.mediaType = QStringLiteral("image/png");
    image.bytes = FakeCatalogue::png(width, height, colour, margin);
    image.width = width;
    image.height = height;
    return image;
}

using UserElementTest = LibraryTest;

} // namespace

TEST(ImageUtilities, ThumbnailsCutTransparentMarginsAndNeverEnlarge)
{
    // 400 x 200 with 50 transparent pixels around a 300 x 100 block.
    const QImage thumb = QImage::fromData(makeImageThumbnailPng(FakeCatalogue::png(400, 200, Qt::red, 50)));
    ASSERT_FALSE(thumb.isNull());
    // The opaque 300 x 100 block is scaled to 256 wide, and 100 × 256 / 300 = 85.3, which becomes
    // 85.
    EXPECT_EQ(thumb.size(), QSize(256, 85));
    // Opaque opposite corners show the margins were cut before scaling.
    EXPECT_GT(qAlpha(thumb.pixel(0, 0)), 128);
    EXPECT_GT(qAlpha(thumb.pixel(255, 84)), 128);

    // A 40 x 20 picture is below the limit and keeps its size.
    EXPECT_EQ(makeImageThumbnail(QImage::fromData(FakeCatalogue::png(40, 20, Qt::red))).size(), QSize(40, 20));
    const QImage empty(30, 30, QImage::Format_ARGB32);
    QImage transparent = empty;
    transparent.fill(Qt::transparent);
    EXPECT_EQ(makeImageThumbnail(transparent).size(), QSize(30, 30)); // nothing opaque: the whole image

    // Bytes that are not an image throw UnreadableImageError rather than giving an empty
    // thumbnail.
    EXPECT_THROW(makeImageThumbnailPng("<html>not an image</html>"), UnreadableImageError);
    // The data-URL overload with a limit of 100 turns 600 x 300 into 100 x 50 and returns a PNG
    // data URL.
    const QString dataUrl = makeImageThumbnail(bytesToDataUrl(FakeCatalogue::png(600, 300, Qt::green), "image/png"), 100);
    EXPECT_TRUE(dataUrl.startsWith(QLatin1String("data:image/png;base64,")));
    EXPECT_EQ(QImage::fromData(dataUrlToBytes(dataUrl)).size(), QSize(100, 50));
}

// A large picture's thumbnail is made from the picture reduced while it is
// read; an ornament in wide transparent margins is decoded as large as its
// opaque part needs to fill the thumbnail still. A picture too large to
// decode says so.
TEST(ImageUtilities, ThumbnailsOfLargePicturesNeverHoldThemWhole)
{
    // available() is false where peak memory cannot be measured, and the memory check is then
    // skipped.
    PeakMemory peak;
    // An 8192 x 8192 ARGB image decoded whole would take 256 MB, so growth under 100 MB shows it
    // was reduced while being read.
    const QImage plain = QImage::fromData(makeImageThumbnailPng(plainPng(8192, 8192, Qt::green)));
    if (peak.available()) {
        EXPECT_LT(peak.growthMb(), 100);
    }
    ASSERT_EQ(plain.size(), QSize(256, 256));
    EXPECT_EQ(plain.pixelColor(128, 128), QColor(Qt::green));

    // 4000 x 4000 with a 500 x 500 block in the middle.
    const QImage ornament = QImage::fromData(makeImageThumbnailPng(FakeCatalogue::png(4000, 4000, Qt::red, 1750)));
    // The width may fall slightly below 256 but never above it, and the thumbnail stays square
    // like the block.
    EXPECT_GE(ornament.width(), 250);
    EXPECT_LE(ornament.width(), 256);
    EXPECT_EQ(ornament.width(), ornament.height());
    EXPECT_EQ(ornament.pixelColor(ornament.width() / 2, ornament.height() / 2), QColor(Qt::red));

    try {
        // 16384 x 16384 is past what the decoder accepts, so this must throw before any thumbnail
        // is made.
        makeImageThumbnailPng(plainPng(16384, 16384, Qt::green));
        ADD_FAILURE() << "a thumbnail of a picture too large to decode";
    } catch (const ImageTooLargeError& e) {
        EXPECT_EQ(e.size(), QSize(16384, 16384));
        // The exact message text is part of what is tested.
        EXPECT_STREQ(e.what(), "[imageThumbnail] image trop grande (16384 x 16384)");
    }
}

TEST(ImageUtilities, NamesAndOrientations)
{
    const struct
    {
        const char* file;
        const char* name;
    } names[] = {
        {"logo.final.png", "logo.final"},
        {".png", ".png"},
        {"C:\\Users\\x\\fond.jpeg", "fond"},
        {"/home/x/sans-extension", "sans-extension"},
    };
    // Only the last extension is dropped; a name that is nothing but an extension is kept; both
    // kinds of path separator are understood.
    for (const auto& n : names)
        EXPECT_EQ(fileBaseName(QString::fromUtf8(n.file)), QString::fromUtf8(n.name)) << n.file;

    const struct
    {
        qint64 w, h;
        std::optional<QString> orientation;
    } sizes[] = {
        {1600, 1000, QStringLiteral("landscape")},
        {1050, 1000, QStringLiteral("landscape")},
        {1049, 1000, QStringLiteral("square")},
        {950, 1000, QStringLiteral("portrait")},
        {0, 100, std::nullopt},
    };
    // 1050 / 1000 = 1.05 is the narrowest landscape here and 1049 is already square; 950 is
    // portrait; a zero width gives no orientation.
    for (const auto& s : sizes)
        EXPECT_EQ(orientationOf(s.w, s.h), s.orientation) << s.w << "x" << s.h;
    // Bare base64 with no "data:" prefix is also accepted.
    EXPECT_EQ(dataUrlToBytes(QStringLiteral("aGVsbG8=")), QByteArray("hello"));
    EXPECT_EQ(extensionForMediaType(QStringLiteral("image/svg+xml")), QStringLiteral("svg"));
    // An unknown media type falls back to png.
    EXPECT_EQ(extensionForMediaType(QStringLiteral("application/x-unknown")), QStringLiteral("png"));
}

TEST(ImageUtilities, PlacementCropsToTheOpaquePartOnlyWhenItLeavesMargins)
{
    const auto withMargins = prepareImagePlacement(ImageSource::fromBytes("image/png", FakeCatalogue::png(400, 200, Qt::red, 50)));
    // The width reported is the whole image's, not the crop's.
    EXPECT_EQ(withMargins.width, 400);
    ASSERT_TRUE(withMargins.crop);
    // The crop is in fractions of the image: 50 / 400 = 0.125 from the left and 300 / 400 = 0.75
    // wide.
    EXPECT_NEAR(withMargins.crop->x(), 0.125, 0.01);
    EXPECT_NEAR(withMargins.crop->width(), 0.75, 0.02);
    // Without margins, no crop is returned.
    EXPECT_FALSE(prepareImagePlacement(ImageSource::fromBytes("image/png", FakeCatalogue::png(400, 200, Qt::red))).crop);
    // A data URL whose payload does not decode as an image throws.
    EXPECT_THROW(prepareImagePlacement(ImageSource::make("data:image/png;base64,AAAA")), UnreadableImageError);
}

TEST_F(UserElementTest, ImportsAreClassifiedAndTheSameFileTwiceIsOneElement)
{
    const struct
    {
        const char* name;
        int w, h, margin;
        const char* kind;
        std::optional<QString> orientation;
    } cases[] = {
        {"paysage.png", 1600, 1000, 0, "background", QStringLiteral("landscape")},
        {"carre.png", 1000, 1000, 0, "background", QStringLiteral("square")},
        {"petit.png", 999, 600, 0, "ornament", std::nullopt},
        {"cadre.png", 1600, 1000, 24, "ornament", std::nullopt},
    };
    for (const auto& c : cases) {
        // The four cases: two large pictures without margins become backgrounds with an
        // orientation. A 999-wide one and one with transparent margins become ornaments with no
        // orientation.
        const auto element = valueOf(elements.ingestUserImage(imported(QString::fromUtf8(c.name), c.w, c.h, c.margin)));
        ASSERT_TRUE(element) << c.name;
        EXPECT_EQ(element->kind, QString::fromLatin1(c.kind)) << c.name;
        EXPECT_EQ(element->orientation, c.orientation) << c.name;
    }

    // Each later import gets a later time, and the manifest puts its newest element first.
    nowMs += 5000;
    // The name carries a directory, and only the base name without the last extension is kept.
    const ImportedImage logo = imported(QStringLiteral("/tmp/logo.final.png"), 300, 200, 25, Qt::darkGreen);
    const auto first = valueOf(elements.ingestUserImage(logo));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, QStringLiteral("logo.final"));
    EXPECT_EQ(first->source, QStringLiteral("user"));
    EXPECT_EQ(first->file_path, getMesElementsDir() + QLatin1Char('/') + first->id + QStringLiteral(".png"));
    EXPECT_EQ(contentOf(first->file_path), logo.bytes);
    ASSERT_TRUE(first->thumbnail_path);
    // 300 x 200 less 25 pixels on each side is 250 x 150, below the limit, so it is not scaled.
    EXPECT_EQ(QImage(*first->thumbnail_path).size(), QSize(250, 150)); // margins cut
    EXPECT_EQ(first->content_hash, sha256Hex(logo.bytes));
    EXPECT_EQ(first->file_size, logo.bytes.size());

    nowMs += 5000;
    // The same bytes give the same content hash, so the existing element is returned and the
    // import counts as one use.
    const auto second = valueOf(elements.ingestUserImage(logo));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->use_count, 0); // as it was before this use
    EXPECT_EQ(valueOf(elements.getElement(first->id))->use_count, 1);
    // The four case imports plus one logo make five files; the second logo import added none.
    EXPECT_EQ(QDir(getMesElementsDir()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 5);

    // The manifest lists every user element, newest first, user state merged.
    const Json manifest = parseJson(contentOf(getMesElementsDir() + QStringLiteral("/manifest.json")).toStdString());
    EXPECT_EQ(manifest.at("manifest_version"), 1);
    EXPECT_EQ(manifest.at("kind"), "mes-elements");
    ASSERT_EQ(manifest.at("elements").size(), 5u);
    // The logo was imported last, at the latest clock, so it comes first.
    EXPECT_EQ(manifest.at("elements").at(0).at("id"), first->id.toStdString());
    EXPECT_EQ(manifest.at("elements").at(0).at("use_count"), 1);
    // Each entry starts with "id", and an element without a fond has no "fond" key at all.
    EXPECT_EQ(manifest.at("elements").at(0).begin().key(), "id");
    EXPECT_FALSE(manifest.at("elements").at(0).contains("fond"));
}

// Large pictures stored as user elements are never decoded whole: their
// thumbnail and their kind come from a copy reduced while it is read.
TEST_F(UserElementTest, ALargePictureIsStoredWithoutBeingHeldWhole)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString mediaType;
        QSize size;
        QSize thumbnail;
        QString orientation;
    } cases[] = {
        // 432 MB decoded whole.
        {"108-megapixel JPEG", plainJpeg(12000, 9000, QColor(30, 90, 160)), QStringLiteral("image/jpeg"), {12000, 9000},
         {256, 192}, QStringLiteral("landscape")},
        // 576 MB decoded whole; half transparent, but over all of it.
        {"padded translucent PNG", withPaddingChunk(plainPng(12000, 12000, QColor(30, 90, 160, 128)), 3'600'000),
         QStringLiteral("image/png"), {12000, 12000}, {256, 256}, QStringLiteral("square")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportedImage image;
        image.name = QString::fromLatin1(c.name);
        image.mediaType = c.mediaType;
        image.bytes = c.bytes;
        image.width = c.size.width();
        image.height = c.size.height();
        PeakMemory peak;
        // Allows 60 seconds, since reduced decoding of these pictures is slow.
        const auto element = valueOf(elements.ingestUserImage(image), 60000);
        if (peak.available()) {
            EXPECT_LT(peak.growthMb(), 80);
        }
        ASSERT_TRUE(element);
        EXPECT_EQ(element->kind, QStringLiteral("background"));
        EXPECT_EQ(element->orientation, c.orientation);
        EXPECT_EQ(element->width, c.size.width());
        EXPECT_EQ(element->height, c.size.height());
        ASSERT_TRUE(element->thumbnail_path);
        const QImage thumbnail(*element->thumbnail_path);
        // 12000 x 9000 scaled to 256 wide gives 9000 × 256 / 12000 = 192.
        ASSERT_EQ(thumbnail.size(), c.thumbnail);
        const QColor centre = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
        // The centre keeps the source blue within 4, for the opaque JPEG and the translucent PNG
        // alike.
        EXPECT_NEAR(centre.blue(), 160, 4);
    }
}

TEST_F(UserElementTest, AManifestThatCannotBeWrittenIsLoggedAndTheImportStands)
{
    // A folder where the manifest should be: every write of it fails.
    QDir().mkpath(getMesElementsDir() + QStringLiteral("/manifest.json/blocked"));
    LogCapture log;
    // The import succeeds even though the manifest write fails.
    const auto element = valueOf(elements.ingestUserImage(imported(QStringLiteral("a.png"), 100, 100, 0)));
    ASSERT_TRUE(element);
    EXPECT_TRUE(exists(element->file_path));
    EXPECT_TRUE(valueOf(elements.getElement(element->id)));
    // The manifest failure is logged exactly once, and the import is not reported as failed.
    EXPECT_EQ(log.count(QStringLiteral("[myElementsService] manifest.json non écrit")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Ingestion échouée")), 0);

    // An unreadable image still becomes an element, without a thumbnail.
    ImportedImage broken = imported(QStringLiteral("b.png"), 10, 10, 0);
    broken.bytes = "not an image at all";
    const auto unreadable = valueOf(elements.ingestUserImage(broken));
    ASSERT_TRUE(unreadable);
    EXPECT_FALSE(unreadable->thumbnail_path);
    // With nothing decoded, the element falls back to the ornament kind.
    EXPECT_EQ(unreadable->kind, QStringLiteral("ornament"));
    EXPECT_EQ(log.count(QStringLiteral("[myElementsService] Vignette non générée (entrée créée sans) :")), 1);
}

TEST_F(UserElementTest, DeletingRemovesOnlyFilesOfTheMesElementsFolder)
{
    const auto element = valueOf(elements.ingestUserImage(imported(QStringLiteral("a.png"), 100, 100, 0)));
    ASSERT_TRUE(element && element->thumbnail_path);
    QFile::remove(element->file_path); // removed by hand
    // Deletion still removes the thumbnail and the row when the main file is already gone.
    waitDone(elements.deleteUserElement(element->id));
    EXPECT_FALSE(valueOf(elements.getElement(element->id)));
    EXPECT_FALSE(exists(*element->thumbnail_path));

    // A row naming a file elsewhere (a damaged or foreign database).
    const QString outside = scratch.path() + QStringLiteral("/Documents/precieux.png");
    scratch.writeFile(outside, "keep me");
    LibraryElement hostile;
    hostile.id = QStringLiteral("hostile");
    hostile.source = QStringLiteral("user");
    hostile.kind = QStringLiteral("logo");
    hostile.name = QStringLiteral("x");
    // The ".." leaves the mes-elements folder, and the thumbnail is outside it too, so both paths
    // must be refused.
    hostile.file_path = getMesElementsDir() + QStringLiteral("/../precieux.png");
    hostile.thumbnail_path = outside;
    // The repository's upsert writes the row as given, without checking its paths.
    waitDone(elements.upsertElement(hostile));
    LogCapture log;
    waitDone(elements.deleteUserElement(hostile.id));
    EXPECT_TRUE(exists(outside));
    EXPECT_FALSE(valueOf(elements.getElement(hostile.id)));
    // One log line per refused path, file and thumbnail; the row is deleted all the same.
    EXPECT_EQ(log.count(QStringLiteral("chemin hors du dossier mes-elements")), 2);
}
