// The used-pieces index: what projects use, read once and kept per project.

#include "LibraryTestSupport.h"

#include "library/ImageUtilities.h"
#include "library/UsedPieces.h"
#include "platform/PlatformPaths.h"
#include "telemetry/Telemetry.h"

#include <QFile>

namespace vellumo::test {
namespace {

struct TelemetrySpy : TelemetryRecorder
{
    TelemetrySpy() { installTelemetryRecorder(this); }
    ~TelemetrySpy() override { installTelemetryRecorder(nullptr); }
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
    QString projectPath(int i) const
    {
        return PlatformPaths::documents() + QStringLiteral("/Vellumo/Projets/p%1.json").arg(i);
    }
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
            const std::string id = "a" + std::to_string(n++);
            elements.push_back({{"type", "image"}, {"src", "asset://" + id}});
            assets.push_back({{"id", id}, {"data", "data:image/png;base64," + bytes.toBase64().toStdString()}});
        }
        const Json file {{"elements", elements}, {"assets", {{"images", assets}}}};
        scratch.writeFile(projectPath(i), QByteArray::fromStdString(file.dump()));
        return {QStringLiteral("id%1").arg(i), projectPath(i), updated, false};
    }

    UsedPiecesScan scan()
    {
        UsedPiecesScan s;
        s.files = files.get();
        s.cachePath = cachePath();
        return s;
    }
};

TEST_F(UsedPiecesTest, FirstScanSavesEveryTwoHundredReadsAndAtTheEnd)
{
    std::vector<ProjectRef> projects;
    for (int i = 0; i < 450; ++i)
        projects.push_back(project(i, {QStringLiteral("piece%1").arg(i % 7)}));
    std::vector<size_t> saves;
    UsedPiecesScan s = scan();
    s.writeCache = [&saves](const QString&, const QByteArray& text) {
        saves.push_back(Json::parse(text.toStdString())["projets"].size());
    };
    const UsedPieces used = scanUsedPiecesNow(projects, s);
    EXPECT_EQ(saves, (std::vector<size_t> {200, 400, 450}));
    EXPECT_EQ(used.catalogue.size(), 7);
}

TEST_F(UsedPiecesTest, RescanReadsOnlyChangedProjects)
{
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
    projects[2] = project(2, {}, {photo}, QStringLiteral("2026-02-01"));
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
    EXPECT_EQ(cache["version"], 1);
}

TEST_F(UsedPiecesTest, BrokenFilesAreSkippedAndReadAgain)
{
    std::vector<ProjectRef> projects = {project(0, {QStringLiteral("a")}), project(1, {QStringLiteral("b")})};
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
    const int warnings = int(log.warnings().size());
    used = scanUsedPiecesNow(projects, scan());
    EXPECT_EQ(used.catalogue.size(), 2);
    EXPECT_EQ(int(log.warnings().size()), warnings);
}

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

TEST_F(UsedPiecesTest, ConcurrentCallersShareOneScan)
{
    std::vector<ProjectRef> projects = {project(0, {QStringLiteral("a")})};
    int listed = 0;
    UsedPiecesIndex index(
        [&] {
            ++listed;
            return QtFuture::makeReadyFuture(projects);
        },
        scan(), nullptr);
    QFuture<UsedPieces> a = index.scanUsedPieces(), b = index.scanUsedPieces();
    EXPECT_EQ(valueOf(a).catalogue, (QSet<QString> {QStringLiteral("a")}));
    EXPECT_EQ(valueOf(b).catalogue, (QSet<QString> {QStringLiteral("a")}));
    EXPECT_EQ(listed, 1);
    valueOf(index.scanUsedPieces());
    EXPECT_EQ(listed, 2);
}

} // namespace
} // namespace vellumo::test
