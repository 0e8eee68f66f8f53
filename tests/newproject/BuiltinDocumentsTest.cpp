// The 87 committed template documents: each one against its index row, the
// two documents described field by field, and the committed files against a
// fresh run of the generator.

#include "NewProjectTestSupport.h"

#include "BuiltinTemplateDocuments.h"
#include "document/ProjectFileReader.h"
#include "newproject/TemplateCatalog.h"
#include "newproject/TemplateRegistry.h"
#include "support/ScratchRoot.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace vellumo;
using vellumo::test::catalogEntry;
using vellumo::test::settle;

namespace {

// Reads the raw bytes of a template from the Qt resource tree. A file that cannot be opened yields
// an empty array rather than an error, so it surfaces later as a parse failure or a byte mismatch.
QByteArray resourceText(const TemplateCatalogEntry& e)
{
    QFile f(QStringLiteral(":/assets/templates/") + QString::fromStdString(e.file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits through settle() for the asynchronous load. It throws when the load does not settle, so
// the test errors out instead of reading an unfinished future.
ProjectFile load(const TemplateCatalogEntry& e)
{
    QFuture<ProjectFile> f = loadBuiltinTemplate(e);
    if (!settle(f))
        throw std::runtime_error("load did not settle");
    return f.result();
}

// std::fmod keeps the sign of its first argument, so negatives are shifted up by 360. For example,
// -90 gives 270, and 450 gives 90.
double modulo360(double degrees)
{
    const double m = std::fmod(degrees, 360);
    return m < 0 ? m + 360 : m;
}

// gtest parameter names may contain only letters, digits and underscores, so every other character
// of the catalog id becomes an underscore. For example, "2x6-3photos-B" becomes "2x6_3photos_B".
// The unsigned char cast keeps std::isalnum defined for bytes above 127.
std::string rowName(const ::testing::TestParamInfo<size_t>& info)
{
    std::string name = TEMPLATE_CATALOG[info.param].id;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The parameter is an index into TEMPLATE_CATALOG, and each instance binds its row once at
// construction.
class BuiltinDocument : public ::testing::TestWithParam<size_t>
{
protected:
    const TemplateCatalogEntry& entry = TEMPLATE_CATALOG[GetParam()];
};

} // namespace

TEST_P(BuiltinDocument, MatchesItsIndexRow)
{
    // The catalog row must have a loader in the registry under its key, or the rest of the test
    // would load nothing.
    ASSERT_TRUE(templateRegistry().count(templateRegistryKey(entry))) << entry.file;
    // Loadable as a project too, not only as a template.
    ASSERT_NO_THROW(lireFichierProjet(resourceText(entry).toStdString()));

    // Every built-in document has format 1.0, the row's canvas size, a white background and no
    // assets.
    const ProjectFile doc = load(entry);
    EXPECT_EQ(doc.formatVersion, "1.0");
    EXPECT_EQ(doc.canvas.width(), entry.width);
    EXPECT_EQ(doc.canvas.height(), entry.height);
    EXPECT_EQ(doc.canvas.backgroundColor(), "#ffffff");
    EXPECT_TRUE(doc.assets.empty());

    // Elements map one to one onto the row's zones in the same order, with zIndex counting from 1.
    ASSERT_EQ(doc.elements.size(), entry.zones.size());
    for (size_t i = 0; i < entry.zones.size(); ++i) {
        SCOPED_TRACE(i);
        const Element& el = doc.elements[i];
        const TemplateZone& z = entry.zones[i];
        EXPECT_EQ(el.typeText(), "photo_zone");
        EXPECT_EQ(el.zIndex(), static_cast<double>(i + 1));
        EXPECT_EQ(el.stringOr("backgroundColor", ""), "#ff6b6b");
        // Zone positions and sizes are fractions of the canvas, and 2.5 px of rounding is allowed.
        // For example, x = 0.05 on a 1200 px canvas expects 60, so anything from 57.5 to 62.5
        // passes.
        EXPECT_LE(std::abs(el.x() - z.x * entry.width), 2.5 + 1e-9);
        EXPECT_LE(std::abs(el.y() - z.y * entry.height), 2.5 + 1e-9);
        EXPECT_LE(std::abs(el.width() - z.w * entry.width), 2.5 + 1e-9);
        EXPECT_LE(std::abs(el.height() - z.h * entry.height), 2.5 + 1e-9);
        // Rotation is normalised to [0, 360) first, so a stored -90 matches an index value of 270.
        EXPECT_NEAR(modulo360(el.rotation()), z.rotation, 1e-9);

        // The zone's corners: the index's radii in whole pixels; nothing at
        // all where a video zone is square.
        std::array<double, 4> expected{};
        // Per-corner radii take precedence, otherwise the single r is used for all four corners,
        // and no radius at all counts as 0. Each fraction f becomes round(f x width) px, so f =
        // 32/1200 on a 1200 px canvas gives 32.
        if (z.radii)
            for (size_t k = 0; k < 4; ++k)
                expected[k] = std::round((*z.radii)[k] * entry.width);
        else
            expected.fill(std::round(z.r.value_or(0) * entry.width));
        // A missing corner key reads as 0, so square video zones that carry no radius keys still
        // pass.
        EXPECT_EQ(el.number("borderRadiusTopLeft").value_or(0), expected[0]);
        EXPECT_EQ(el.number("borderRadiusTopRight").value_or(0), expected[1]);
        EXPECT_EQ(el.number("borderRadiusBottomRight").value_or(0), expected[2]);
        EXPECT_EQ(el.number("borderRadiusBottomLeft").value_or(0), expected[3]);
        // Rows without a contentType are print documents. Their summary borderRadius must equal
        // the top-left corner and be marked linked.
        if (!entry.contentType) {
            EXPECT_EQ(el.number("borderRadius"), expected[0]);
            EXPECT_EQ(el.boolean("borderRadiusLinked"), true);
        }
    }

    // Metadata depends on the class of document. 3.5x5 documents have an empty author and no
    // status. twoCutEnabled is absent for video and 3.5x5, and otherwise true only for strips.
    // content_type is "video" only for video rows. event_code is present but null, tags is an
    // empty array, and name is never empty.
    const Json& m = doc.metadata;
    const bool video = entry.contentType.has_value();
    const bool small = entry.paperSize == "3.5x5";
    const bool strip = entry.orientation == "strip";
    EXPECT_EQ(jsonString(m, "author"), small ? "" : "Vellumo");
    EXPECT_EQ(jsonString(m, "status"), small ? std::nullopt : std::optional<std::string>("template"));
    EXPECT_EQ(jsonBool(m, "twoCutEnabled"), video || small ? std::nullopt : std::optional<bool>(strip));
    EXPECT_EQ(jsonString(m, "content_type"), video ? std::optional<std::string>("video") : std::nullopt);
    EXPECT_TRUE(jsonFind(m, "event_code") && jsonFind(m, "event_code")->is_null());
    EXPECT_EQ(*jsonFind(m, "tags"), Json::array());
    EXPECT_FALSE(jsonStringOr(m, "name", "").empty());
    // The mirrored copy of a strip moves by half the sheet less the margin:
    // a margin there would shift it.
    if (strip) {
        EXPECT_FALSE(doc.canvas.has("marginSize"));
        // The mirror flag must be exactly true, not merely absent.
        EXPECT_TRUE(doc.canvas.twoCutEnabled());
        EXPECT_EQ(doc.canvas.twoCutMirror(), true);
    }
}

// The indices run 0 to 86, one instance per catalog row, each named after its id.
INSTANTIATE_TEST_SUITE_P(EveryRow, BuiltinDocument, ::testing::Range<size_t>(0, 87), rowName);

// The registry keys and catalog keys must match as sets, so no loader lacks a row and no row lacks
// a loader.
TEST(BuiltinDocuments, EveryCompiledInDocumentHasARow)
{
    std::set<QString> expected;
    for (const auto& e : TEMPLATE_CATALOG)
        expected.insert(templateRegistryKey(e));
    std::set<QString> present;
    for (const auto& [key, loader] : templateRegistry())
        present.insert(key);
    EXPECT_EQ(present, expected);

    // Nothing else lies in the folder either.
    QDirIterator it(QStringLiteral(":/assets/templates"), QDir::Files, QDirIterator::Subdirectories);
    // Walks the resource folder recursively. Every file must be a .vlmdoc, and there must be
    // exactly 87 of them, matching BUILTIN_TEMPLATES.
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        EXPECT_TRUE(path.endsWith(QStringLiteral(".vlmdoc"))) << path.toStdString();
    }
    EXPECT_EQ(files, 87);
    EXPECT_EQ(BUILTIN_TEMPLATES.size(), 87u);
    EXPECT_EQ(BUILTIN_TEMPLATES[86].id, "2x6-3photos-B");
}

// Document ids and element ids go into one set. 87 documents plus 165 elements give 252 ids, and
// an equal set size means no id repeats anywhere, across documents or between a document and an
// element. A missing document id reads as "" and is rejected by the last check.
TEST(BuiltinDocuments, IdsAreUniqueAcrossAllDocuments)
{
    std::set<std::string> ids;
    size_t count = 0;
    for (const auto& e : TEMPLATE_CATALOG) {
        const ProjectFile doc = projectFileFromJson(parseJson(resourceText(e).toStdString()));
        ids.insert(jsonStringOr(doc.metadata, "id", ""));
        ++count;
        for (const Element& el : doc.elements) {
            ids.insert(el.id());
            ++count;
        }
    }
    EXPECT_EQ(count, 87u + 165u);
    EXPECT_EQ(ids.size(), count);
    EXPECT_FALSE(ids.count(""));
}

// Counts three canvas classes over the parsed files. 62 documents show margins. 5 documents set a
// margin size, all of them 3.5x5, each at 1 or 20. 4 documents turn the grid off, all H2A, and
// those also turn snapping off.
TEST(BuiltinDocuments, DocumentClassesAcrossTheIndex)
{
    int showMargins = 0, marginSizes = 0, gridOff = 0;
    for (const auto& e : TEMPLATE_CATALOG) {
        const ProjectFile doc = projectFileFromJson(parseJson(resourceText(e).toStdString()));
        // isTrue returns a bool, which adds as 0 or 1.
        showMargins += doc.canvas.isTrue("showMargins");
        if (doc.canvas.has("marginSize")) {
            ++marginSizes;
            EXPECT_EQ(e.paperSize, "3.5x5") << e.id;
            EXPECT_TRUE(doc.canvas.marginSize() == 1 || doc.canvas.marginSize() == 20) << e.id;
        }
        if (doc.canvas.isFalse("showGrid")) {
            ++gridOff;
            EXPECT_TRUE(doc.canvas.isFalse("snapToGrid"));
            EXPECT_EQ(e.reference, "H2A") << e.id;
        }
    }
    EXPECT_EQ(showMargins, 62);
    EXPECT_EQ(marginSizes, 5);
    EXPECT_EQ(gridOff, 4);

    // VC-C keeps its 540 px radius: renders turn it into a circle.
    const ProjectFile circle = load(catalogEntry("square-C"));
    EXPECT_EQ(circle.elements[0].number("borderRadius"), 540);
    // Two video zones are square and carry no radius at all.
    for (const char* id : {"landscape-A", "portrait-A"}) {
        const ProjectFile doc = load(catalogEntry(id));
        EXPECT_FALSE(doc.elements[0].has("borderRadius")) << id;
        EXPECT_FALSE(doc.elements[0].has("borderRadiusLinked")) << id;
    }
    // landscape-B has a radius whose corners are not linked, unlike every print zone checked
    // above.
    EXPECT_EQ(load(catalogEntry("landscape-B")).elements[0].boolean("borderRadiusLinked"), false);
}

TEST(BuiltinDocuments, PortraitOnePhotoWithBand)
{
    const ProjectFile doc = load(catalogEntry("4x6-1photo-C"));
    EXPECT_EQ(jsonString(doc.metadata, "name"), "4×6 — 1 photo + bandeau haut");
    EXPECT_EQ(jsonString(doc.metadata, "status"), "template");
    EXPECT_EQ(jsonString(doc.metadata, "author"), "Vellumo");
    EXPECT_EQ(jsonBool(doc.metadata, "twoCutEnabled"), false);
    // The whole canvas JSON is compared, so any extra key, such as marginSize or twoCutEnabled,
    // fails this check.
    EXPECT_EQ(doc.canvas.toJson(),
        Json::parse(R"({"width":1200,"height":1800,"backgroundColor":"#ffffff","showMargins":true})"));
    ASSERT_EQ(doc.elements.size(), 1u);
    Json zone = doc.elements[0].toJson();
    // The element id is removed first, so only the remaining fields are pinned field by field.
    jsonErase(zone, "id");
    // A 1100 x 1100 square at (50, 50) on a 1200 px wide canvas leaves 50 px on both sides. The
    // zone ends at y = 1150, with 650 px below it on the 1800 px sheet.
    EXPECT_EQ(zone, Json::parse(R"({"type":"photo_zone","x":50,"y":50,"width":1100,"height":1100,"zIndex":1,
        "backgroundColor":"#ff6b6b","borderRadius":32,"borderRadiusLinked":true,"borderRadiusTopLeft":32,
        "borderRadiusTopRight":32,"borderRadiusBottomRight":32,"borderRadiusBottomLeft":32,
        "lockAspectRatio":true})"));
}

TEST(BuiltinDocuments, StripOfThreePhotos)
{
    const ProjectFile doc = load(catalogEntry("2x6-3photos-A"));
    EXPECT_EQ(jsonString(doc.metadata, "name"), "2×6 — 3 photos + bandeau bas");
    EXPECT_EQ(jsonBool(doc.metadata, "twoCutEnabled"), true);
    EXPECT_EQ(doc.canvas.toJson(), Json::parse(R"({"width":1200,"height":1800,"backgroundColor":"#ffffff",
        "twoCutEnabled":true,"twoCutMirror":true,"showMargins":true})"));
    ASSERT_EQ(doc.elements.size(), 3u);
    // The zones step by 520 px, which is 495 px of height plus a 25 px gap. The last zone ends at
    // 1595. At x = 60 and 500 px wide, each zone ends at 560, inside the left half of the 1200 px
    // sheet that the mirror copies.
    const double ys[] = {60, 580, 1100};
    for (size_t i = 0; i < 3; ++i) {
        const Element& z = doc.elements[i];
        EXPECT_EQ(z.x(), 60);
        EXPECT_EQ(z.y(), ys[i]);
        EXPECT_EQ(z.width(), 500);
        EXPECT_EQ(z.height(), 495);
        EXPECT_EQ(z.number("borderRadius"), 32);
    }
    // The landscape counterpart of the first example.
    const ProjectFile landscape = load(catalogEntry("6x4-1photo-C"));
    EXPECT_EQ(landscape.elements[0].x(), 50);
    EXPECT_EQ(landscape.elements[0].y(), 40);
    EXPECT_EQ(landscape.elements[0].width(), 1700);
    EXPECT_EQ(landscape.elements[0].height(), 1020);
}

// Committed documents are the generator's output byte for byte: an index
// change without a regeneration fails here.
TEST(BuiltinDocuments, CommittedFilesMatchTheGenerator)
{
    // Runs the generator binary into a scratch folder with a 60 s limit, and its stderr is shown
    // if it exits non-zero. Each catalog file it wrote is then compared byte for byte with the
    // committed resource.
    vellumo::test::ScratchRoot scratch;
    QProcess generator;
    generator.start(QStringLiteral(VELLUMO_GENERATOR), {scratch.path()});
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    for (const auto& e : TEMPLATE_CATALOG) {
        QFile generated(scratch.path() + QLatin1Char('/') + QString::fromStdString(e.file));
        ASSERT_TRUE(generated.open(QIODevice::ReadOnly)) << e.file;
        EXPECT_EQ(generated.readAll(), resourceText(e)) << e.file << " differs: run gen-builtin-templates";
    }
}

TEST(BuiltinDocuments, GeneratorReportsAFolderItCannotWrite)
{
    // A plain file sits where the output folder should go. writeBuiltinTemplates must throw
    // std::runtime_error instead of writing elsewhere or returning quietly.
    vellumo::test::ScratchRoot scratch;
    const QString blocked = scratch.path() + QStringLiteral("/blocked");
    scratch.writeFile(blocked, "a file, not a folder");
    EXPECT_THROW(writeBuiltinTemplates(blocked), std::runtime_error);
}
