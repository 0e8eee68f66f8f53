/*
 * Drives ProjectService end to end against a scratch documents folder, the real library thread and
 * database, and a file service wrapped in FaultyFiles, with a scripted dialog backend. Ids come
 * from a counter ("id-1", "id-2", …) and the clock is fixed to NOW, so paths, metadata and
 * database rows can be compared exactly. Service calls return futures: the fixture's wait
 * processes events until they finish, up to ten seconds, and failure captures the exception a
 * future ends with. A telemetry spy records handled errors, and parameterised edge cases run on
 * the same fixture.
 */
#include "StoreTestSupport.h"

#include "core/JsonWriter.h"
#include "core/Timeouts.h"
#include "database/Database.h"
#include "database/LibraryThread.h"
#include "document/JsonParser.h"
#include "document/ProjectFileReader.h"
#include "telemetry/Telemetry.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectDialogs.h"
#include "projects/ProjectService.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Every timestamp the service writes equals this value, so metadata can be compared literally.
const std::string NOW = "2024-06-01T10:00:00.000Z";

class TelemetrySpy : public TelemetryRecorder
{
public:
    // Keeps only the type, op and code of each record. The mutex guards the list, so records and
    // reads from different threads do not race.
    void record(const QString& type, Json payload) override
    {
        std::lock_guard lock(m_mutex);
        m_events.append(type + ' ' + QString::fromStdString(jsonStringOr(payload, "op", "")) + '/'
            + QString::fromStdString(jsonStringOr(payload, "code", "")));
    }
    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
};

std::string idOf(const ProjectFile& file)
{
    return jsonStringOr(file.metadata, "id", "");
}

// A library served by the real library thread and file service, with fixed
// ids ("id-1", "id-2", …) and time.
struct ProjectServiceTest : ScratchRootTest
{
    ProjectServiceTest()
    {
        // Installed before any call, so load errors reach the spy. The destructor removes it
        // before the spy member is destroyed.
        installTelemetryRecorder(&spy);
        // The tests look at outcomes, not at durability.
        wait(library.runStore([](Database& db) { db.exec(QStringLiteral("PRAGMA synchronous = OFF")); }));
    }
    ~ProjectServiceTest() override { installTelemetryRecorder(nullptr); }

    using ScratchRootTest::scratch;

    template <class T>
    T wait(QFuture<T> future)
    {
        // qWaitFor processes events while waiting and fails the test after 10 seconds. result(),
        // or waitForFinished for void, then rethrows a stored exception, which failure catches.
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
        if constexpr (std::is_void_v<T>)
            future.waitForFinished();
        else
            return future.result();
    }
    template <class T>
    std::exception_ptr failure(QFuture<T> future)
    {
        // Returns the exception the future failed with. A success is itself a test failure and
        // yields nullptr.
        try {
            wait(future);
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the operation succeeded";
        return nullptr;
    }
    QString message(QFuture<void> future) { return errorMessage(failure(future)); }

    QString projectsDir() const { return PlatformPaths::documents() + "/Vellumo/projects"; }
    QString trashDir() const { return PlatformPaths::documents() + "/Vellumo/trash"; }
    QString thumbsDir() const { return PlatformPaths::appData() + "/Vellumo/thumbnails"; }
    // Saves through the service as "<name>.vlmo" in projectsDir, so the project is also indexed
    // and listed.
    QString saveProject(const std::string& id, const std::string& name, const Json& extra = Json::object())
    {
        const QString path = projectsDir() + '/' + QString::fromStdString(name) + ".vlmo";
        QDir().mkpath(projectsDir());
        wait(projets.sauvegarderProjet(projectFile(id, name, extra), path));
        return path;
    }
    // Reads one column of a projects row on the library thread; a missing row gives a null
    // SqlValue. The column name is pasted into the SQL text, so it must be a plain column name.
    SqlValue column(const QString& id, const QString& name)
    {
        return wait(library.runStore([=](Database& db) {
            return db.selectValue("SELECT " + name + " FROM projects WHERE id = ?", {id}).value_or(SqlValue());
        }));
    }
    qint64 count(const QString& sql)
    {
        // The query must return a row, since its value is dereferenced.
        return wait(library.runStore([=](Database& db) { return db.selectValue(sql)->toInteger(); }));
    }
    static Json metadataIn(const QString& path)
    {
        return parseJson(contentOf(path).toStdString()).at("metadata");
    }
    QStringList listedIds() { return ids(wait(projets.listerProjets())); }
    static QStringList ids(const std::vector<ProjectEntry>& entries)
    {
        QStringList out;
        for (const ProjectEntry& e : entries)
            out.append(e.id);
        return out;
    }
    ProjectService::Options options()
    {
        ProjectService::Options o;
        // The counter starts at 0, so the first id handed out is "id-1", and each test's fresh
        // fixture starts again from there.
        o.stamps.newId = [this] { return "id-" + std::to_string(++m_nextId); };
        o.stamps.now = [] { return NOW; };
        return o;
    }

    TelemetrySpy spy;
    std::shared_ptr<const CapabilitySet> capabilities =
        std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<FileAccessGrants> grants = std::make_shared<FileAccessGrants>();
    std::shared_ptr<FaultyFiles> files = std::make_shared<FaultyFiles>(std::make_shared<ServiceStoreFiles>(
        std::make_shared<const FileSystemService>(capabilities, grants, PlatformPaths::scopeVariables())));
    std::shared_ptr<AnsweringDialogs> backend = std::make_shared<AnsweringDialogs>();
    // Members are built in declaration order, so the library, the file service and the counter
    // exist before projets is constructed with them.
    LibraryThread library;
    int m_nextId = 0;
    // Dialog text keys are passed through unchanged, so titles read as their keys.
    ProjectService projets {library, files, StoreFolders::platform(),
        std::make_shared<const ProjectDialogs>(std::make_shared<DialogService>(capabilities, grants, backend),
            [](const QString& key) { return key; }),
        options()};
};

// Each case has a name, used as the test name suffix, and a body run against a fresh fixture.
struct EdgeCase
{
    const char* name;
    std::function<void(ProjectServiceTest&)> check;
};

class ProjectServiceEdgeCase : public ProjectServiceTest, public ::testing::WithParamInterface<EdgeCase>
{
};

} // namespace

TEST_P(ProjectServiceEdgeCase, Holds)
{
    GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(ProjectService, ProjectServiceEdgeCase,
    ::testing::Values(
        EdgeCase {"ImportAsACopyTwice",
            [](ProjectServiceTest& t) {
                const ProjectFile source = projectFile("src", "Mariage");
                // Each import with {true} gets a new counter id, which also names its file in
                // projectsDir, and " (copie)" is added to the name. Both copies are listed.
                const auto a = t.wait(t.projets.importerProjet(source, {true}));
                const auto b = t.wait(t.projets.importerProjet(source, {true}));
                EXPECT_EQ(idOf(a.project), "id-1");
                EXPECT_EQ(idOf(b.project), "id-2");
                for (const auto& r : {a, b}) {
                    EXPECT_EQ(r.filePath, t.projectsDir() + "/" + QString::fromStdString(idOf(r.project)) + ".vlmo");
                    EXPECT_EQ(jsonStringOr(t.metadataIn(r.filePath), "name", ""), "Mariage (copie)");
                }
                EXPECT_EQ(t.listedIds().size(), 2);
            }},
        EdgeCase {"ImportOfATrashedId",
            [](ProjectServiceTest& t) {
                // The project's old file stays in the trash while the import with the same id
                // takes the library slot. The import is logged once, the trash list empties, and
                // exactly one recent_files row for "t" remains.
                t.saveProject("t", "Ancien");
                t.wait(t.projets.mettreALaCorbeille("t"));
                LogCapture log;
                const auto r = t.wait(t.projets.importerProjet(projectFile("t", "Nouveau")));
                EXPECT_EQ(r.filePath, t.projectsDir() + "/t.vlmo");
                EXPECT_EQ(log.count("[Vellumo:ProjectService] Projet importé: " + r.filePath), 1);
                const auto listed = t.wait(t.projets.listerProjets());
                ASSERT_EQ(listed.size(), 1u);
                EXPECT_EQ(listed[0].name, "Nouveau");
                EXPECT_EQ(listed[0].file_path, r.filePath);
                EXPECT_TRUE(t.wait(t.projets.listerCorbeille()).empty());
                EXPECT_TRUE(fileExists(t.trashDir() + "/Ancien.vlmo"));
                EXPECT_EQ(t.count("SELECT COUNT(*) FROM recent_files WHERE project_id = 't'"), 1);
            }},
        EdgeCase {"ADuplicateReadsAsADraft",
            [](ProjectServiceTest& t) {
                const Json sends = Json::array({Json {{"id", "ev0"}, {"nom", "Avant"}}});
                const QString path = t.saveProject("a", "Mariage",
                    {{"status", "published"}, {"lastPublishedEventId", "ev1"}, {"lastPublishedEventName", "Salon"},
                        {"lastPublishedAt", "2024-05-01T00:00:00.000Z"}, {"lastPublishedMaskId", "m1"},
                        {"lastPublishedMaskIds", {"m1", "m2"}}, {"tags", {"_dossier:Noël", "x"}},
                        {"evenementsEnvoyes", sends}, {"event_code", "ABC"}});
                LogCapture log;
                // The copy is named "Copie de Mariage" and gets id-1 and NOW for both dates. It
                // loses status and every lastPublished field, keeps tags, sent events and event
                // code, and is logged both as a library save and as a silent duplicate.
                const auto r = t.wait(t.projets.dupliquerProjet(path));
                EXPECT_EQ(r.filePath, t.projectsDir() + "/Copie de Mariage.vlmo");
                EXPECT_EQ(log.count("[Vellumo:ProjectService] Projet sauvegardé (bibliothèque): " + r.filePath), 1);
                EXPECT_EQ(log.count("[Vellumo:ProjectService] Projet dupliqué silencieusement (bibliothèque): " + r.filePath), 1);
                const Json m = t.metadataIn(r.filePath);
                EXPECT_EQ(m, r.project.metadata);
                for (const char* gone : {"status", "lastPublishedEventId", "lastPublishedEventName", "lastPublishedAt",
                         "lastPublishedMaskId", "lastPublishedMaskIds"})
                    EXPECT_FALSE(jsonHas(m, gone)) << gone;
                EXPECT_EQ(jsonStringOr(m, "id", ""), "id-1");
                EXPECT_EQ(jsonStringOr(m, "name", ""), "Copie de Mariage");
                EXPECT_EQ(jsonStringOr(m, "created_at", ""), NOW);
                EXPECT_EQ(jsonStringOr(m, "updated_at", ""), NOW);
                EXPECT_EQ(m.at("tags"), Json({"_dossier:Noël", "x"}));
                EXPECT_EQ(m.at("evenementsEnvoyes"), sends);
                EXPECT_EQ(jsonStringOr(m, "event_code", ""), "ABC");
                const auto listed = t.wait(t.projets.listerProjets());
                const auto copy = std::find_if(listed.begin(), listed.end(), [](const auto& e) { return e.id == "id-1"; });
                ASSERT_NE(copy, listed.end());
                // In the index the copy reads as an unpublished draft with the source's tags and
                // sent events.
                EXPECT_EQ(copy->status, ProjectStatus::Draft);
                EXPECT_FALSE(copy->is_published);
                EXPECT_EQ(copy->lastPublishedEventId, std::nullopt);
                EXPECT_EQ(copy->tags, QStringList({"_dossier:Noël", "x"}));
                EXPECT_EQ(copy->evenementsEnvoyes, (std::vector<EvenementEnvoye> {{"ev0", "Avant"}}));

                // A name given to the duplicate replaces the "Copie de" default.
                const auto named = t.wait(t.projets.dupliquerProjet(path, QString("Salon 2025")));
                EXPECT_EQ(jsonStringOr(named.project.metadata, "name", ""), "Salon 2025");
            }},
        EdgeCase {"ASilentDuplicateCopiesTheThumbnailWhenThereIsOne",
            [](ProjectServiceTest& t) {
                // Without a thumbnail for the source, the copy gets a null thumbnail_path and no
                // file. With b.png present, its bytes are copied to id-2.png and the column points
                // there.
                const QString bare = t.saveProject("a", "Sans");
                const auto r1 = t.wait(t.projets.dupliquerProjet(bare));
                EXPECT_TRUE(t.column("id-1", "thumbnail_path").isNull());
                EXPECT_FALSE(fileExists(t.thumbsDir() + "/id-1.png"));

                const QString withOne = t.saveProject("b", "Avec");
                t.scratch.writeFile(t.thumbsDir() + "/b.png", "PNG-b");
                t.wait(t.projets.dupliquerProjet(withOne));
                EXPECT_EQ(t.column("id-2", "thumbnail_path").toText(), t.thumbsDir() + "/id-2.png");
                EXPECT_EQ(contentOf(t.thumbsDir() + "/id-2.png"), "PNG-b");
            }},
        EdgeCase {"AnExportedCopyIsInNoList",
            [](ProjectServiceTest& t) {
                const ProjectFile file = projectFile("a", "Fête/Été");
                t.saveProject("a", "Fete");
                QDir().mkpath(PlatformPaths::desktop());
                const QString target = PlatformPaths::desktop() + "/Copie.vlmo";
                t.backend->answer = {target};
                LogCapture log;
                // The name holds a slash, so the proposed file is "Fête_Été.vlmo" in the projects
                // start folder. The chosen target receives the project text unchanged.
                EXPECT_EQ(t.wait(t.projets.exporterCopie(file)), target);
                EXPECT_EQ(t.backend->lastSave.defaultPath,
                    dialogStartFolder(DialogStartFolder::Projects, {}) + "/Fête_Été.vlmo");
                EXPECT_EQ(contentOf(target).toStdString(), projectFileText(file));
                EXPECT_EQ(log.count("[Vellumo:ProjectService] Copie exportée (non indexée): " + target), 1);
                // The export touches neither the index nor recent files: only the saved row for
                // "a" exists, still pointing at Fete.vlmo.
                EXPECT_EQ(t.count("SELECT COUNT(*) FROM projects"), 1);
                EXPECT_EQ(t.column("a", "file_path").toText(), t.projectsDir() + "/Fete.vlmo");
                EXPECT_EQ(t.count("SELECT COUNT(*) FROM recent_files"), 0);

                t.backend->answer = {};
                // A cancelled export dialog yields nullopt.
                EXPECT_EQ(t.wait(t.projets.exporterCopie(file)), std::nullopt);
            }},
        EdgeCase {"PublishedWithoutFieldsKeepsTheLastEvent",
            [](ProjectServiceTest& t) {
                const Json published {{"status", "published"}, {"lastPublishedEventId", "ev1"},
                    {"lastPublishedEventName", "Salon"}, {"lastPublishedAt", "2024-05-01T00:00:00.000Z"},
                    {"lastPublishedMaskIds", {"m1"}}, {"evenementsEnvoyes", {{{"id", "ev1"}, {"nom", "Salon"}}}}};
                const QString path = t.saveProject("a", "Affiche", published);
                // Setting ToRepublish and then Published without publication fields brings the
                // metadata back to its exact original. The last event, date, masks, sent events
                // and updated_at all survive both writes, and the index columns agree.
                t.wait(t.projets.ecrireStatut("a", ProjectStatus::ToRepublish));
                t.wait(t.projets.ecrireStatut("a", ProjectStatus::Published));
                EXPECT_EQ(t.metadataIn(path), projectFile("a", "Affiche", published).metadata);
                EXPECT_EQ(t.column("a", "status").toText(), "published");
                EXPECT_EQ(t.column("a", "last_published_event_name").toText(), "Salon");
                EXPECT_EQ(t.column("a", "last_published_event_id").toText(), "ev1");
            }},
        EdgeCase {"RenamingToANameWithASlash",
            [](ProjectServiceTest& t) {
                const QString path = t.saveProject("a", "Ancien");
                // The file name is sanitised to a_b.vlmo while the stored name keeps the slash.
                // The old file is gone, updated_at becomes NOW, and the row's name and file_path
                // follow.
                const QString renamed = t.wait(t.projets.renommerProjet("a", path, "a/b"));
                EXPECT_EQ(renamed, t.projectsDir() + "/a_b.vlmo");
                EXPECT_FALSE(fileExists(path));
                EXPECT_EQ(jsonStringOr(t.metadataIn(renamed), "name", ""), "a/b");
                EXPECT_EQ(jsonStringOr(t.metadataIn(renamed), "updated_at", ""), NOW);
                EXPECT_EQ(t.column("a", "name").toText(), "a/b");
                EXPECT_EQ(t.column("a", "file_path").toText(), renamed);
            }}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectServiceTest, AnIdThatCannotNameAFileIsReplacedOnImport)
{
    // An id with parent-folder steps, one with a colon, 129 letters and an empty id are each
    // replaced by the next counter id. That new id names the file and is written into it, and each
    // replacement is logged once.
    const QString cases[] = {"../../x", "a:b", QString(129, 'a'), ""};
    int n = 0;
    for (const QString& unsafe : cases) {
        const std::string newId = "id-" + std::to_string(++n);
        LogCapture log;
        ProjectFile file = projectFile("tmp", "Gala");
        jsonSet(file.metadata, "id", unsafe.toStdString());
        const auto r = wait(projets.importerProjet(file));
        EXPECT_EQ(idOf(r.project), newId) << unsafe.toStdString();
        EXPECT_EQ(jsonStringOr(r.project.metadata, "name", ""), "Gala");
        EXPECT_EQ(r.filePath, projectsDir() + "/" + QString::fromStdString(newId) + ".vlmo");
        EXPECT_EQ(jsonStringOr(metadataIn(r.filePath), "id", ""), newId);
        EXPECT_EQ(log.count("[Vellumo:ProjectService] Identifiant inutilisable comme nom de fichier"), 1);
    }
    // Nothing was written outside projectsDir, and the folder holds exactly four files, all
    // listed.
    EXPECT_FALSE(fileExists(PlatformPaths::documents() + "/x.vlmo"));
    EXPECT_EQ(QDir(projectsDir()).entryList(QDir::Files).size(), 4);
    EXPECT_EQ(listedIds().size(), 4);
}

TEST_F(ProjectServiceTest, TwoDuplicatesStartedTogetherGetTwoFiles)
{
    const QString path = saveProject("a", "Mariage");
    // Both duplicates are started before either is awaited. The test expects distinct ids and
    // distinct files, the second taking the -2 name.
    auto first = projets.dupliquerProjet(path);
    auto second = projets.dupliquerProjet(path);
    const auto a = wait(first);
    const auto b = wait(second);
    EXPECT_EQ(a.filePath, projectsDir() + "/Copie de Mariage.vlmo");
    EXPECT_EQ(b.filePath, projectsDir() + "/Copie de Mariage-2.vlmo");
    EXPECT_EQ(jsonStringOr(metadataIn(a.filePath), "id", ""), "id-1");
    EXPECT_EQ(jsonStringOr(metadataIn(b.filePath), "id", ""), "id-2");
    EXPECT_EQ(column("id-1", "file_path").toText(), a.filePath);
    EXPECT_EQ(column("id-2", "file_path").toText(), b.filePath);
}

TEST_F(ProjectServiceTest, RewritesKeepEveryOtherByteOfTheFile)
{
    // The file carries unknown x_ keys, fractional and exponent numbers, escapes and a null. It is
    // written straight to disk and found by reindexer, which reports 1.
    Json metadata = Json::object();
    jsonSet(metadata, "id", "u");
    jsonSet(metadata, "name", "Inconnu");
    jsonSet(metadata, "created_at", "2024-01-01T00:00:00.000Z");
    jsonSet(metadata, "updated_at", "2024-01-01T00:00:00.000Z");
    jsonSet(metadata, "tags", Json::array());
    jsonSet(metadata, "status", "draft");
    jsonSet(metadata, "x_studio", Json {{"grille", {1, 2.5, nullptr, 1e-7}}, {"note", "é\n\"x\""}});
    Json file = Json::object();
    jsonSet(file, "format_version", "1.0");
    jsonSet(file, "metadata", metadata);
    jsonSet(file, "canvas", Json {{"width", 1200}, {"height", 1800}, {"x_fond", "papier"}});
    jsonSet(file, "elements", Json::array({Json {{"id", "t1"}, {"type", "text"}, {"x_futur", {{"a", true}}}}}));
    jsonSet(file, "assets", Json {{"images", Json::array()}});
    const std::string original = toJsonText(file);
    const QString path = projectsDir() + "/Inconnu.vlmo";
    scratch.writeFile(path, QByteArray::fromStdString(original));
    ASSERT_EQ(wait(projets.reindexer()), 1);

    const QString renamed = wait(projets.renommerProjet("u", path, "Connu"));
    wait(projets.ecrireStatut("u", ProjectStatus::Validated));
    wait(projets.ecrireEtiquettes("u", {"a"}));

    // The expected text is the original with four values replaced in place. Rename, status and tag
    // writes must therefore keep key order, number formatting and unknown keys, and replace
    // asserts that each searched text occurs.
    std::string expected = original;
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("\"name\": \"Inconnu\"", "\"name\": \"Connu\"");
    replace("\"updated_at\": \"2024-01-01T00:00:00.000Z\"", "\"updated_at\": \"" + NOW + "\"");
    // A one-item array is expected in the writer's multi-line layout, with that exact indentation.
    replace("\"tags\": []", "\"tags\": [\n      \"a\"\n    ]");
    replace("\"status\": \"draft\"", "\"status\": \"validated\"");
    EXPECT_EQ(contentOf(renamed).toStdString(), expected);
}

TEST_F(ProjectServiceTest, AFileThatIsNotAProjectIsNeverRewritten)
{
    const QString path = saveProject("a", "Abime");
    const QByteArray broken = R"({"format_version": "1.0", "canvas": {}})";
    // Valid JSON without metadata is not a project file.
    scratch.writeFile(path, broken);

    // Rename and tag writes refuse with FichierProjetInvalideErreur and leave the file, the name
    // and the row untouched.
    EXPECT_THROW(std::rethrow_exception(failure(projets.renommerProjet("a", path, "Neuf"))), FichierProjetInvalideErreur);
    EXPECT_THROW(std::rethrow_exception(failure(projets.ecrireEtiquettes("a", {"x"}))), FichierProjetInvalideErreur);
    EXPECT_EQ(contentOf(path), broken);
    EXPECT_FALSE(fileExists(projectsDir() + "/Neuf.vlmo"));
    EXPECT_EQ(column("a", "name").toText(), "Abime");
    EXPECT_EQ(column("a", "tags").toText(), "[]");

    // A status never fails on the file: the row still changes.
    LogCapture log;
    wait(projets.ecrireStatut("a", ProjectStatus::Validated));
    EXPECT_EQ(contentOf(path), broken);
    EXPECT_EQ(column("a", "status").toText(), "validated");
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Impossible de mettre à jour le fichier:"), 1);

    // An unknown id fails with the full prefixed message.
    EXPECT_EQ(message(projets.ecrireEtiquettes("zz", {"x"})), "[Vellumo:ProjectService] Projet introuvable dans l'index: zz");
}

TEST_F(ProjectServiceTest, LoadFailuresReachTheCallerAndTheTelemetry)
{
    const QString dir = projectsDir();
    scratch.writeFile(dir + "/corrompu.vlmo", "{pas du json");
    // One file that is not JSON and one that claims format 2.0.
    scratch.writeFile(dir + "/futur.vlmo", QByteArray::fromStdString(projectText("f", "F")).replace("\"1.0\"", "\"2.0\""));

    // A missing file fails with ServiceError. The telemetry codes follow call order: E_READ for
    // the missing file, then E_CORRUPT for both the unparsable and the too-recent file.
    EXPECT_THROW(std::rethrow_exception(failure(projets.chargerProjet(dir + "/absent.vlmo"))), ServiceError);
    EXPECT_THROW(std::rethrow_exception(failure(projets.chargerProjet(dir + "/corrompu.vlmo"))), JsonParseError);
    try {
        std::rethrow_exception(failure(projets.chargerProjet(dir + "/futur.vlmo")));
    } catch (const FormatTropRecentErreur& e) {
        // The error carries the version read from the file.
        EXPECT_EQ(e.version(), "2.0");
    }
    EXPECT_EQ(spy.events(), QStringList({"error.handled load/E_READ", "error.handled load/E_CORRUPT",
                                "error.handled load/E_CORRUPT"}));

    // Through the open dialog: cancelled, chosen, chosen but unreadable.
    EXPECT_EQ(wait(projets.ouvrirProjetParDialogue()), std::nullopt);
    const QString good = saveProject("g", "Bon");
    backend->answer = {good};
    const auto opened = wait(projets.ouvrirProjetParDialogue());
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->filePath, good);
    EXPECT_EQ(idOf(opened->project), "g");
    backend->answer = {dir + "/futur.vlmo"};
    // A load through the dialog fails the same way as a direct load; isFormatTropRecent checks the
    // captured exception_ptr.
    EXPECT_TRUE(isFormatTropRecent(failure(projets.ouvrirProjetParDialogue())));
}

TEST_F(ProjectServiceTest, RegisteringNamesTheFileAndRecordsItAsRecent)
{
    LogCapture log;
    // Registering names the file after the project and numbers a clash as -2. Each registration
    // adds a recent_files row stamped NOW.
    const QString first = wait(projets.enregistrerDansLaBibliotheque(projectFile("a", "Fête")));
    const QString second = wait(projets.enregistrerDansLaBibliotheque(projectFile("b", "Fête")));
    EXPECT_EQ(first, projectsDir() + "/Fête.vlmo");
    EXPECT_EQ(second, projectsDir() + "/Fête-2.vlmo");
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Projet sauvegardé (bibliothèque): " + second), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM recent_files WHERE opened_at = '" + QString::fromStdString(NOW) + "'"), 2);

    // Saving to an existing path keeps that path, logs the plain save message and updates the
    // indexed name.
    wait(projets.sauvegarderProjet(projectFile("a", "Fête renommée"), first));
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Projet sauvegardé: " + first), 1);
    EXPECT_EQ(column("a", "name").toText(), "Fête renommée");
}

TEST_F(ProjectServiceTest, TrashingAProjectWhoseFileIsGoneNamesTheFault)
{
    const QString path = saveProject("a", "Perdu");
    // Removing the file outside the service makes trashing fail with an error carrying both the id
    // and the path.
    QFile::remove(path);
    const std::exception_ptr error = failure(projets.mettreALaCorbeille("a"));
    try {
        std::rethrow_exception(error);
    } catch (const FichierProjetIntrouvableErreur& e) {
        EXPECT_EQ(e.id(), "a");
        EXPECT_EQ(e.path(), path);
    } catch (...) {
        ADD_FAILURE() << errorMessage(error).toStdString();
    }
    // The failed trash leaves the entry listed until retirerDeLIndex drops it.
    EXPECT_EQ(listedIds(), QStringList({"a"}));
    wait(projets.retirerDeLIndex("a"));
    EXPECT_TRUE(listedIds().isEmpty());
}

TEST_F(ProjectServiceTest, ChangesAreAnnouncedWithWhatWasWritten)
{
    const QString path = saveProject("a", "Affiche");
    saveProject("b", "Autre");
    QSignalSpy spy(&projets, &ProjectService::projectChanged);
    // Takes the oldest projectChanged emission still held. Argument 0 is the id and argument 1 a
    // ProjectChange with the kind, the written metadata and an optional new path.
    const auto next = [&] {
        EXPECT_FALSE(spy.isEmpty());
        const QList<QVariant> args = spy.takeFirst();
        const auto change = args.at(1).value<ProjectChange>();
        return std::make_tuple(args.at(0).toString(), toString(change.what), change.metadata, change.filePath);
    };
    using R = std::tuple<QString, QString, Json, std::optional<QString>>;

    wait(projets.ecrireEtiquettes("a", {"x"}));
    // A tag change reports only the tags key and no path.
    EXPECT_EQ(next(), R("a", "tags", Json {{"tags", {"x"}}}, std::nullopt));

    wait(projets.ecrireStatut(
        "a", ProjectStatus::Published, Json {{"publishedAt", "T"}, {"lastPublishedEventName", nullptr}}));
    // The status change carries the given null, and publishedAt reported as lastPublishedAt, along
    // with the status.
    EXPECT_EQ(next(), R("a", "status", Json::parse(R"({"status": "published", "lastPublishedEventName": null,
        "lastPublishedAt": "T"})"), std::nullopt));

    const QString renamed = wait(projets.renommerProjet("a", path, "Flyer"));
    // Of the changes here, only the rename reports a path, and it includes the new updated_at.
    EXPECT_EQ(next(), R("a", "name", Json {{"name", "Flyer"}, {"updated_at", NOW}}, renamed));

    wait(projets.mettreALaCorbeille("a"));
    EXPECT_EQ(next(), R("a", "trashed", Json::object(), std::nullopt));
    wait(projets.restaurer("a"));
    EXPECT_EQ(next(), R("a", "restored", Json::object(), std::nullopt));
    wait(projets.supprimerDefinitivement("a"));
    EXPECT_EQ(next(), R("a", "deleted", Json::object(), std::nullopt));
    wait(projets.mettreALaCorbeille("b"));
    // b's trashing emission is discarded, so emptying the trash is seen alone, reported as b's
    // deletion.
    spy.clear();
    wait(projets.viderCorbeille());
    EXPECT_EQ(next(), R("b", "deleted", Json::object(), std::nullopt));

    // A failed write announces nothing.
    failure(projets.ecrireEtiquettes("zz", {"x"}));
    EXPECT_TRUE(spy.isEmpty());
}

TEST_F(ProjectServiceTest, ProjectsFolderChangesReachEveryListenerUntilItLeaves)
{
    int first = 0;
    int second = 0;
    // Each subscription returns a function that removes only that listener. The second is never
    // removed, so it hears both notifications.
    const auto leave = projets.onProjectsDirChanged([&] { ++first; });
    projets.onProjectsDirChanged([&] { ++second; });
    projets.notifyProjectsDirChanged();
    leave();
    projets.notifyProjectsDirChanged();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // The projects folder is Vellumo/projects under documents.
    EXPECT_EQ(wait(projets.getProjectsDir()), projectsDir());
    // The same containment check is also reachable as a static member of the service.
    EXPECT_TRUE(ProjectService::estDansDossier(projectsDir() + "/a.vlmo", projectsDir()));
}
