// The used-pieces index: what projects use, read once and kept per project.

#include "LibraryTestSupport.h"

#include "library/ImageUtilities.h"
#include "library/UsedPieces.h"
#include "platform/PlatformPaths.h"
#include "support/HugeImages.h"
#include "telemetry/Telemetry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <random>

namespace vellumo::test {
namespace {

// Installs itself as the process's telemetry recorder for as long as it lives. The destructor
// installs nullptr so that nothing records into a spy after it goes out of scope. It must
// therefore be built before the code it watches runs, as in
// UnwritableCacheReportedOncePerScanAnswerComplete.
struct TelemetrySpy : TelemetryRecorder
{
    TelemetrySpy() { installTelemetryRecorder(this); }
    ~TelemetrySpy() override { installTelemetryRecorder(nullptr); }
    // The first argument is ignored. Only the payload is kept, in arrival order, so that count can
    // search it afterwards.
    void record(const QString&, Json payload) override { events.push_back(std::move(payload)); }
    int count(const QString& code) const
    {
        int n = 0;
        for (const Json& e : events)
            n += jsonStringOr(e, "code", "") == code.toStdString();
        return n;
    }
    std::vector<Json> events;
};

class UsedPiecesTest : public LibraryTest
{
public:
    // The same index always names the same file, for example 3 gives .../Vellumo/Projets/p3.json.
    // Calling project(i) again therefore overwrites that project in place rather than adding one.
    QString projectPath(int i) const
    {
        return PlatformPaths::documents() + QStringLiteral("/Vellumo/Projets/p%1.json").arg(i);
    }
    // Where the scan keeps its index between runs. Tests read it back, check that it exists, or
    // overwrite it with broken or foreign content.
    QString cachePath() const { return PlatformPaths::appData() + QStringLiteral("/Vellumo/pieces-utilisees.json"); }

    // A project placing catalogue pieces and embedded user images.
    ProjectRef project(int i, const QStringList& pieces = {}, const QList<QByteArray>& images = {},
        const QString& updated = QStringLiteral("2026-01-01"))
    {
        Json elements = Json::array(), assets = Json::array();
        for (const QString& p : pieces)
            elements.push_back({{"type", "image"}, {"catalogElementId", (QStringLiteral(" ") + p).toStdString()}});
        int n = 0;
        for (const QByteArray& bytes : images) {
            // Ids come from a counter, so two copies of the same bytes become distinct assets a0
            // and a1 with an identical digest.
            const std::string id = "a" + std::to_string(n++);
            elements.push_back({{"type", "image"}, {"src", "asset://" + id}});
            assets.push_back({{"id", id}, {"data", "data:image/png;base64," + bytes.toBase64().toStdString()}});
        }
        const Json file {{"elements", elements}, {"assets", {{"images", assets}}}};
        scratch.writeFile(projectPath(i), QByteArray::fromStdString(file.dump()));
        // The id is "id" plus the index, for example "id1", and that is the key the cache stores
        // under "projets". The last field starts false; RescanReadsOnlyChangedProjects later sets
        // file_missing on such a reference.
        return {QStringLiteral("id%1").arg(i), projectPath(i), updated, false};
    }

    // Wires the fixture's file access and cache path. writeCache is left as built, and tests that
    // keep it find the cache written at cachePath afterwards. Tests that want to observe or break
    // saving replace it.
    UsedPiecesScan scan()
    {
        UsedPiecesScan s;
        s.files = files.get();
        s.cachePath = cachePath();
        return s;
    }
};

// 450 projects with no prior cache, so every one is read. The saves come after 200 and 400 reads
// and once more at the end. Each save holds all entries so far (200, 400, 450), not just the
// latest batch.
TEST_F(UsedPiecesTest, FirstScanSavesEveryTwoHundredReadsAndAtTheEnd)
{
    std::vector<ProjectRef> projects;
    for (int i = 0; i < 450; ++i)
        projects.push_back(project(i, {QStringLiteral("piece%1").arg(i % 7)}));
    std::vector<size_t> saves;
    UsedPiecesScan s = scan();
    s.writeCache = [&saves](const QString&, const QByteArray& text) {
        // Parses each written text and records how many projects it holds, which makes both the
        // number and the timing of saves visible.
        saves.push_back(Json::parse(text.toStdString())["projets"].size());
    };
    const UsedPieces used = scanUsedPiecesNow(projects, s);
    EXPECT_EQ(saves, (std::vector<size_t> {200, 400, 450}));
    EXPECT_EQ(used.catalogue.size(), 7);
}

TEST_F(UsedPiecesTest, RescanReadsOnlyChangedProjects)
{
    // Project 1 places the same logo twice, yet used.empreintes holds its digest once because the
    // result is a set.
    const QByteArray logo("logo-bytes"), photo("photo-bytes");
    std::vector<ProjectRef> projects = {
        project(0, {QStringLiteral("noel_1")}),
        project(1, {}, {logo, logo}), // the same image placed twice
        project(2, {QStringLiteral("noel_2")}),
    };
    UsedPieces used = scanUsedPiecesNow(projects, scan());
    EXPECT_EQ(used.catalogue, (QSet<QString> {QStringLiteral("noel_1"), QStringLiteral("noel_2")}));
    EXPECT_EQ(used.empreintes, (QSet<QString> {sha256Hex(logo)}));
    ASSERT_TRUE(exists(cachePath()));

    // Project 0 rewritten behind the index's back but not re-stamped: the
    // cached entry stands. Project 2 saved since: read again.
    project(0, {QStringLiteral("other")});
    // A new stamp differs from the cached one, so project 2 is read again: "noel_2" leaves the
    // catalogue and the photo's digest joins.
    projects[2] = project(2, {}, {photo}, QStringLiteral("2026-02-01"));
    // This capture spans both the second and the third scan, and only the third logs the
    // unreadable project.
    LogCapture log;
    used = scanUsedPiecesNow(projects, scan());
    EXPECT_EQ(used.catalogue, (QSet<QString> {QStringLiteral("noel_1")}));
    EXPECT_EQ(used.empreintes, (QSet<QString> {sha256Hex(logo), sha256Hex(photo)}));

    // A project whose file went missing is read (and fails), leaving the cache.
    projects[1].file_missing = true;
    QFile::remove(projects[1].file_path);
    used = scanUsedPiecesNow(projects, scan());
    EXPECT_TRUE(used.empreintes == QSet<QString> {sha256Hex(photo)});
    EXPECT_EQ(log.count(QStringLiteral("[piecesUtilisees] projet illisible, ignore : ") + projects[1].file_path), 1);
    const Json cache = Json::parse(contentOf(cachePath()).toStdString());
    EXPECT_FALSE(cache["projets"].contains("id1"));
    // The cache written after the failure still carries version 1, the only version the reader
    // accepts, as BrokenFilesAreSkippedAndReadAgain shows.
    EXPECT_EQ(cache["version"], 1);
}

TEST_F(UsedPiecesTest, BrokenFilesAreSkippedAndReadAgain)
{
    std::vector<ProjectRef> projects = {project(0, {QStringLiteral("a")}), project(1, {QStringLiteral("b")})};
    // Project 1 is truncated and the cache is not JSON. The cache is discarded with one warning,
    // all projects are read, and the broken project is skipped.
    scratch.writeFile(projects[1].file_path, "{ truncated");
    scratch.writeFile(cachePath(), "not json");
    LogCapture log;
    UsedPieces used = scanUsedPiecesNow(projects, scan());
    EXPECT_EQ(log.count(QStringLiteral("[piecesUtilisees] cache illisible, tous les projets seront relus : ")), 1);
    EXPECT_EQ(used.catalogue, (QSet<QString> {QStringLiteral("a")}));

    // Mended since: the unreadable project was not cached, so it is read now.
    project(1, {QStringLiteral("b")});
    used = scanUsedPiecesNow(projects, scan());
    EXPECT_EQ(used.catalogue, (QSet<QString> {QStringLiteral("a"), QStringLiteral("b")}));

    // A cache of another version, or with malformed entries, is set aside
    // silently.
    scratch.writeFile(cachePath(), R"({"version":2,"projets":{}})");
    // The warning count is taken here so that only warnings from the next scan are compared.
    const int warnings = int(log.warnings().size());
    used = scanUsedPiecesNow(projects, scan());
    EXPECT_EQ(used.catalogue.size(), 2);
    EXPECT_EQ(int(log.warnings().size()), warnings);
}

// Every save throws. With 450 projects the first save, after 200 reads, fails. No save is
// attempted at 400 or at the end, yet the answer still lists all 450 pieces. The failure is logged
// once with the exception text and reported once to telemetry.
TEST_F(UsedPiecesTest, UnwritableCacheReportedOncePerScanAnswerComplete)
{
    std::vector<ProjectRef> projects;
    for (int i = 0; i < 450; ++i)
        projects.push_back(project(i, {QStringLiteral("p%1").arg(i)}));
    int attempts = 0;
    UsedPiecesScan s = scan();
    s.writeCache = [&attempts](const QString&, const QByteArray&) {
        ++attempts;
        throw std::runtime_error("dossier en lecture seule");
    };
    TelemetrySpy telemetry;
    LogCapture log;
    const UsedPieces used = scanUsedPiecesNow(projects, s);
    EXPECT_EQ(used.catalogue.size(), 450);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(log.count(QStringLiteral("[piecesUtilisees] cache non ecrit, le prochain balayage relira tout : "
                                       "dossier en lecture seule")),
        1);
    EXPECT_EQ(telemetry.count(QStringLiteral("E_CACHE_PIECES_ECRITURE")), 1);
}

// What one project file uses, from the files the program writes and from
// files written otherwise: keys in any order, keys met twice, escapes, data
// in its several forms, and files that are no project.
TEST_F(UsedPiecesTest, ReadsWhatEachProjectUses)
{
    // ff is two 0xFF bytes. nothing is empty data, whose digest stands for an asset whose data
    // yields no bytes.
    const QByteArray logo("logo-bytes"), photo("photo-bytes"), ff("\xff\xff"), nothing;
    const std::string LOGO = logo.toBase64().toStdString(), PHOTO = photo.toBase64().toStdString();
    const auto h = [](const QByteArray& bytes) { return sha256Hex(bytes); };
    // Lists rather than sets: the reader reports one digest per placing element in element order,
    // so repeats and order both count.
    struct Used
    {
        QStringList catalogue;
        QStringList empreintes;
    };
    struct Case
    {
        const char* name;
        std::string text;
        std::optional<Used> used; // none: the file is refused
    };
    // Cases whose used is empty must still be read successfully with nothing found. Only nullopt
    // cases expect refusal and a log line.
    const std::vector<Case> cases = {
        {"as the program writes it",
            R"({"format_version":"1.0","metadata":{"id":"p","name":"P"},"canvas":{"width":10,"height":10},)"
            R"("elements":[{"id":"e1","type":"image","src":"asset://a1","x":0},{"id":"e2","type":"image","src":"asset://a1"},)"
            R"({"type":"image","src":"asset://a2"}],"assets":{"images":[{"id":"a1","filename":"asset-a1.png","data":")"
                + LOGO + R"(","media_type":"image/png"},{"id":"a2","data":")" + PHOTO + R"("}]}})",
            Used {{}, {h(logo), h(logo), h(photo)}}},
        {"assets first, data before the id",
            R"({"assets":{"images":[{"data":")" + LOGO + R"(","id":"a1"}]},"elements":[{"src":"asset://a1","type":"image"}]})",
            Used {{}, {h(logo)}}},
        {"catalogue pieces trimmed and once each",
            R"({"elements":[{"catalogElementId":" noel_1 ","type":"image","src":"asset://a1"},{"catalogElementId":"noel_1"},)"
            R"({"catalogElementId":"noel_2","type":"text"},{"catalogElementId":"  ","type":"image","src":"asset://a1"},)"
            R"({"catalogElementId":5,"type":"image","src":"asset://a1"}],"assets":{"images":[{"id":"a1","data":")"
                + LOGO + R"("}]}})",
            Used {{QStringLiteral("noel_1"), QStringLiteral("noel_2")}, {h(logo), h(logo)}}},
        {"elements that place no embedded image",
            R"({"elements":[{"type":"text","src":"asset://a1"},{"type":"image","src":"data:image/png;base64,)" + LOGO
                + R"("},{"type":"image","src":"asset://missing"},{"type":"image"},{"type":"image","src":7},"text",)"
                  R"({"type":"IMAGE","src":"asset://a1"},{"type":["image"],"src":"asset://a1"},{"type":"image","src":"asset:/a1"}],)"
                  R"("assets":{"images":[{"id":"a1","data":")" + LOGO + R"("}]}})",
            Used {}},
        {"the forms of data",
            R"({"elements":[)"
            R"({"type":"image","src":"asset://url"},{"type":"image","src":"asset://unpadded"},)"
            R"({"type":"image","src":"asset://bad"},{"type":"image","src":"asset://head-only"},)"
            R"({"type":"image","src":"asset://absent"},{"type":"image","src":"asset://number"},)"
            R"({"type":"image","src":"asset://broken-line"},{"type":"image","src":"asset://escaped-slashes"},)"
            R"({"type":"image","src":"asset://empty-head"},{"type":"image","src":"asset://empty"},)"
            R"({"type":"image","src":"asset://short"}],)"
            R"("assets":{"images":[{"id":"url","data":"data:image/png;base64,)" + LOGO + R"("},)"
            R"({"id":"unpadded","data":")" + LOGO.substr(0, LOGO.find('=')) + R"("},)"
            R"({"id":"bad","data":"not base64!"},{"id":"head-only","data":"data:image/png;base64"},)"
            R"({"id":"absent"},{"id":"number","data":12},{"id":"broken-line","data":"bG9n\nbw=="},)"
            R"({"id":"escaped-slashes","data":"\/\/8="},{"id":"empty-head","data":"data:,QQ=="},{"id":"empty","data":""},)"
            R"({"id":"short","data":"dat"}]}})",
            Used {{},
                {h(logo), h(logo), h(nothing), h(nothing), h(ff), h("A"), h(nothing),
                    h(*QByteArray::fromBase64Encoding("dat", QByteArray::AbortOnBase64DecodingErrors))}}},
        {"a key met twice counts at its last",
            R"({"elements":[{"catalogElementId":"old"}],"assets":{"images":[{"id":"gone","data":")" + PHOTO + R"("}]},)"
            R"("elements":[{"type":"text","type":"image","src":"data:x","src":"asset://a1"},{"type":"image","src":"asset://a2"},)"
            R"({"type":"image","src":"asset://a3"},{"type":"image","src":"asset://gone"},)"
            R"({"type":"image","catalogElementId":"piece","catalogElementId":null,"src":"asset://a1"}],)"
            R"("assets":{"images":[{"id":"a1","data":")" + PHOTO + R"(","data":")" + LOGO + R"("},)"
            R"({"id":"a2","id":"a3","data":")" + PHOTO + R"("}],"images":[{"id":"a1","data":")" + LOGO + R"("},)"
            R"({"id":"a2","id":"a3","data":")" + PHOTO + R"("}]}})",
            Used {{}, {h(logo), h(photo), h(logo)}}},
        {"escaped names and ids",
            R"({"el\u0065ments":[{"type":"im\u0061ge","src":"asset:\/\/a\u00e9\ud83d\ude00"}],)"
            R"("assets":{"\u0069mages":[],"images":[{"id":"aé😀","data":")" + LOGO + R"("}]}})",
            Used {{}, {h(logo)}}},
        {"no list where one is looked for", R"({"elements":{"type":"image","src":"asset://a1"},"assets":[]})", Used {}},
        {"a byte order mark", "\xEF\xBB\xBF{\"elements\":[{\"catalogElementId\":\"a\"}]}",
            Used {{QStringLiteral("a")}, {}}},
        {"no object", R"([{"catalogElementId":"a"}])", std::nullopt},
        {"empty", "", std::nullopt},
        {"cut in an asset's data",
            R"({"elements":[{"type":"image","src":"asset://a1"}],"assets":{"images":[{"id":"a1","data":")"
                + LOGO.substr(0, 6),
            std::nullopt},
        {"cut after the elements", R"({"elements":[])", std::nullopt},
        {"text after the project", R"({"elements":[]} {})", std::nullopt},
        {"malformed inside an element", R"({"elements":[{"type":"image",}]})", std::nullopt},
        {"invalid UTF-8 in a field", "{\"elements\":[{\"catalogElementId\":\"\xC3\x28\"}]}", std::nullopt},
        {"malformed after the assets", R"({"assets":{"images":[]},"elements":[] "x":1})", std::nullopt},
    };
    // Every case rewrites the same file, and each builds its own LogCapture so log counts stay per
    // case.
    const QString path = projectPath(0);
    for (const Case& c : cases) {
        scratch.writeFile(path, QByteArray::fromStdString(c.text));
        LogCapture log;
        const std::optional<ProjectPieces> pieces = readProjectPieces(*files, path);
        // A refusal is logged as this prefix followed by a reason, which the last check reads for
        // a top-level array.
        const QString refused =
            QStringLiteral("[piecesUtilisees] projet illisible, ignore : ") + path + QStringLiteral(" — ");
        if (!c.used) {
            EXPECT_FALSE(pieces.has_value()) << c.name;
            EXPECT_EQ(log.count(refused), 1) << c.name;
            continue;
        }
        // ASSERT stops the whole test on an unexpected refusal and prints the captured log to
        // explain it.
        ASSERT_TRUE(pieces.has_value()) << c.name << ": " << qPrintable(log.messages().join(u'\n'));
        EXPECT_EQ(pieces->catalogue, c.used->catalogue) << c.name;
        EXPECT_EQ(pieces->empreintes, c.used->empreintes) << c.name;
        EXPECT_EQ(log.count(refused), 0) << c.name;
    }
    // A top-level array is refused with the reason that the file is not a project.
    scratch.writeFile(path, "[]");
    LogCapture log;
    readProjectPieces(*files, path);
    EXPECT_EQ(log.count(QStringLiteral(" — le fichier n'est pas un projet")), 1);
}

// The scan keeps a digest of each picture, never the picture: a project
// whose embedded photo dwarfs the rest is read within a small part of the
// photo's weight, its data before its id and its elements before its assets.
TEST_F(UsedPiecesTest, ReadingAProjectHoldsNoCopyOfItsPictures)
{
    // The file is written in pieces so the test itself never holds the whole text. The data comes
    // before its id and the elements before the assets, so the reader cannot know where the data
    // is used until it has passed.
    const QString path = projectPath(0);
    QDir().mkpath(QFileInfo(path).path());
    QCryptographicHash expected(QCryptographicHash::Sha256);
    qint64 base64Bytes = 0;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"format_version":"1.0","elements":[{"type":"image","src":"asset://big"},)"
                   R"({"type":"image","src":"asset://big"}],"assets":{"images":[{"data":"data:image/jpeg;base64,)");
        // A fixed seed keeps the picture, and so the expected digest, the same on every run.
        std::mt19937 random(7);
        // 768 KiB is divisible by 3, so each block encodes to base64 with no padding. The 48
        // encoded blocks then join into one valid string for 36 MiB of raw bytes.
        QByteArray block(768 * 1024, Qt::Uninitialized);
        for (int i = 0; i < 48; ++i) {
            for (char& byte : block)
                byte = char(random());
            // The digest is taken over the raw bytes, since the reader hashes the decoded data,
            // not its base64 text.
            expected.addData(block);
            const QByteArray text = block.toBase64();
            base64Bytes += text.size();
            file.write(text);
        }
        file.write(R"(","id":"big","media_type":"image/jpeg"}]}})");
    }
    const QString digest = QString::fromLatin1(expected.result().toHex());

    // Peak memory is measured from here, after the file is written, so only the read counts. Where
    // it cannot be measured the test is skipped rather than passed.
    PeakMemory peak;
    if (!peak.available())
        GTEST_SKIP() << "the peak resident memory cannot be measured here";
    const std::optional<ProjectPieces> pieces = readProjectPieces(*files, path);
    const qint64 growth = peak.growthMb();
    ASSERT_TRUE(pieces.has_value());
    // Both elements point at "big", so its digest appears twice.
    EXPECT_EQ(pieces->empreintes, (QStringList {digest, digest}));
    EXPECT_LT(growth, 8) << "for " << base64Bytes / (1024 * 1024) << " MB of base64";
}

TEST_F(UsedPiecesTest, ConcurrentCallersShareOneScan)
{
    // The lister counts its calls and returns an already-finished future of the current projects.
    // The third constructor argument is null here.
    std::vector<ProjectRef> projects = {project(0, {QStringLiteral("a")})};
    int listed = 0;
    UsedPiecesIndex index(
        [&] {
            ++listed;
            return QtFuture::makeReadyFuture(projects);
        },
        scan(), nullptr);
    // Both scans are requested before either is awaited, so the second joins the first and the
    // projects are listed once. After that scan ends, a new request lists again, so nothing is
    // memoised past the shared scan.
    QFuture<UsedPieces> a = index.scanUsedPieces(), b = index.scanUsedPieces();
    EXPECT_EQ(valueOf(a).catalogue, (QSet<QString> {QStringLiteral("a")}));
    EXPECT_EQ(valueOf(b).catalogue, (QSet<QString> {QStringLiteral("a")}));
    EXPECT_EQ(listed, 1);
    valueOf(index.scanUsedPieces());
    EXPECT_EQ(listed, 2);
}

} // namespace
} // namespace vellumo::test
