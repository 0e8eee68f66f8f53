/*
 * Tests ProjectStore against a real settings and projects database and a real folder tree. The
 * tests cover where projects live and how they are named, atomic file writes, listings, recent
 * files, rename, status and tags, re-indexing, projects stored outside the projects folder, and
 * the trash. The ProjectStoreTest fixture builds on StoreTest and adds helpers that write a
 * setting, give a project a thumbnail, make every row update fail, and read a project's name back
 * from its file. Most tests share the fixture's store, db(), the files hook, the telemetry reports
 * and the scratch writer. A test sets the files fault hook to throw on chosen file operations,
 * calls the store, then sets the hook back to nullptr before it checks the files again. The files
 * call log is cleared when a test counts only the operations of the next call.
 */
#include "StoreTestSupport.h"
#include "support/HugeImages.h"

#include "core/JsonWriter.h"
#include "database/Database.h"
#include "database/SettingKeys.h"
#include "database/SqlError.h"
#include "document/ProjectFileReader.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Fixture for every test below; each TEST_F gets a fresh instance with its own store, database and
// files hook.
class ProjectStoreTest : public StoreTest
{
protected:
    // INSERT OR REPLACE lets a test write the same key again and again in a loop, with the last
    // value winning instead of a constraint error.
    void setSetting(const char* key, const QString& value)
    {
        db().exec("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", {key, value});
    }
    // The trash folder is rebuilt from the documents path so that the tests can check where
    // trashed files land without asking the store.
    QString trashDir() const { return PlatformPaths::documents() + "/Vellumo/trash"; }
    // Thumbnails live under the app data folder, apart from the projects folder, so the trash
    // tests can check that a thumbnail moves on its own.
    QString thumbsDir() const { return PlatformPaths::appData() + "/Vellumo/thumbnails"; }
    // A thumbnail file recorded in the project's row.
    QString giveThumbnail(const QString& id)
    {
        // The file is named after the id, so the trash tests can predict its path in the trash's
        // thumbnails folder.
        const QString path = thumbsDir() + "/" + id + ".png";
        // The content carries the id, so two thumbnails never have the same bytes.
        scratch.writeFile(path, "PNG-" + id.toUtf8());
        // Only the row is pointed at the thumbnail; the project file itself is left as it is.
        db().exec("UPDATE projects SET thumbnail_path = ? WHERE id = ?", {path, id});
        return path;
    }
    // Makes every UPDATE of the projects table fail, as a full or locked
    // database would.
    void breakUpdates()
    {
        // RAISE(ABORT) inside a BEFORE UPDATE trigger makes every UPDATE on projects throw, while
        // INSERT and DELETE still work, so a test can fail just the row step that follows a file
        // move.
        db().exec("CREATE TRIGGER no_update BEFORE UPDATE ON projects BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    }
    // Builds the metadata rewrite that renommerProjet applies to the file. The name is captured by
    // value because the callback outlives this call.
    static ProjectStore::Reecriture rename(const std::string& name)
    {
        // The callback only sets "name", so every other metadata key stays as the file had it.
        return [name](Json& metadata) { jsonSet(metadata, "name", name); };
    }
    static std::string nameInFile(const QString& path)
    {
        // Reads the file from disk and parses it as a project, then returns its metadata name, or
        // "?" when the key is absent, so a test can tell a missing name from a wrong one.
        return jsonStringOr(lireFichierProjet(contentOf(path).toStdString()).metadata, "name", "?");
    }
};

} // namespace

// ---- folders and places ----------------------------------------------------

TEST_F(ProjectStoreTest, ProjectsFolderComesFromAnAbsoluteSetting)
{
    // projectsDir() is what the store uses when the setting is absent or refused.
    const QString fallback = projectsDir();
    // Absolute drive, UNC and POSIX paths are kept, the last one with its surrounding spaces
    // trimmed. A relative name, an empty value and a relative path with backslashes all fall back.
    const std::pair<QString, QString> cases[] = {
        {"D:\\Projets", "D:\\Projets"},
        {"\\\\serveur\\partage", "\\\\serveur\\partage"},
        {"  /srv/projets  ", "/srv/projets"},
        {"Projets", fallback},
        {"", fallback},
        {"Documents\\Vellumo\\projects", fallback},
    };
    for (const auto& [value, expected] : cases) {
        // Each case overwrites the one setting row, so every call reads only the current value.
        setSetting(SETTING_PROJECTS_DIRECTORY, value);
        // The value is streamed into the failure message so the failing case can be seen.
        EXPECT_EQ(store.getProjectsDir(db()), expected) << value.toStdString();
    }
}

TEST_F(ProjectStoreTest, SavedProjectsAreNamedAfterTheirNames)
{
    // An empty name becomes "projet", and "/" and ":" become "_". The same name a second and third
    // time gets "-2" and then "-3", because the earlier files are already saved. Runs of spaces
    // collapse and the ends are trimmed.
    const std::pair<std::string, QString> cases[] = {
        {"", "projet.vlmo"},
        {"a/b:c", "a_b_c.vlmo"},
        {"a/b:c", "a_b_c-2.vlmo"},
        {"a/b:c", "a_b_c-3.vlmo"},
        {"  a   b ", "a b.vlmo"},
    };
    // n numbers the ids p1 to p5, so every case is a distinct project even when the names repeat.
    int n = 0;
    for (const auto& [name, fileName] : cases) {
        const ProjectFile file = projectFile(QString("p%1").arg(++n).toStdString(), name);
        // The place is asked for before the save, so it reflects only the files that earlier cases
        // left.
        const QString path = store.emplacementPourEnregistrement(db(), file);
        EXPECT_EQ(path, projectsDir() + "/" + fileName);
        // Saving is what makes the name taken for the next case that has the same name.
        store.enregistrerProjet(db(), file, path);
    }
    // All five saves make their own row; no name clash replaced an earlier project.
    EXPECT_EQ(store.listerProjets(db()).size(), 5u);
}

TEST_F(ProjectStoreTest, ImportPlacesRefuseIdsThatAreNotFileNames)
{
    // Letters, digits, "-" and "_" are accepted, and the id itself becomes the file name.
    EXPECT_EQ(store.emplacementPourImport(db(), projectFile("abc-123_X", "A")), projectsDir() + "/abc-123_X.vlmo");
    // Refused: path traversal, a separator, a dot, a bare "..", an id 129 characters long, and a
    // non-ASCII letter.
    const std::string refused[] = {"../../x", "a/b", "a.b", "..", std::string(129, 'a'), "é"};
    for (const std::string& id : refused) {
        // The id is streamed so that a case that did not throw is named.
        EXPECT_THROW(store.emplacementPourImport(db(), projectFile(id, "A")), ProjectStoreError) << id;
    }
    // Checks that the traversal case left no file outside the projects folder.
    EXPECT_FALSE(fileExists(PlatformPaths::documents() + "/x.vlmo"));
}

TEST_F(ProjectStoreTest, TheRowCarriesTheFilesFacts)
{
    // Metadata that sets every column the row takes from the file: folder tags, event code,
    // publication status, the last send, earlier sends and content type.
    const Json extra = {
        {"tags", Json::array({"_dossier:Mariages", "x"})},
        {"event_code", "EV42"},
        {"status", "published"},
        {"lastPublishedAt", "2024-03-01T10:00:00.000Z"},
        {"lastPublishedEventId", "ev1"},
        {"lastPublishedEventName", "Salon"},
        {"evenementsEnvoyes", Json::array({Json{{"id", "ev0"}, {"nom", "Avant"}}})},
        {"content_type", "screen"},
    };
    // Saved with an updated_at of its own, which the row must copy rather than stamp with the
    // current time.
    const QString path = saveProject("p1", "Salon", "Salon.vlmo", extra, "2024-03-02T00:00:00.000Z");
    giveThumbnail("p1");
    // Trashes the row directly in SQL, so only the indexing call below can bring it back.
    db().exec("UPDATE projects SET deleted_at = datetime('now') WHERE id = 'p1'");
    // Writing the row again brings it out of the trash and drops the
    // thumbnail until it is stored again.
    store.indexerProjet(db(), projectFile("p1", "Salon", extra, "2024-03-02T00:00:00.000Z"), path);

    const auto entries = store.listerProjets(db());
    ASSERT_EQ(entries.size(), 1u);
    const ProjectEntry& e = entries[0];
    EXPECT_EQ(e.name, "Salon");
    EXPECT_EQ(e.file_path, path);
    EXPECT_EQ(e.thumbnail_path, std::nullopt);
    EXPECT_EQ(e.event_code, QString("EV42"));
    EXPECT_EQ(e.tags, QStringList({"_dossier:Mariages", "x"}));
    // Canvas size and element and photo zone counts come from the document that projectFile
    // builds, not from the extra metadata.
    EXPECT_EQ(e.canvas_width, 1200);
    EXPECT_EQ(e.canvas_height, 1800);
    EXPECT_EQ(e.element_count, 2);
    EXPECT_EQ(e.photo_zone_count, 1);
    EXPECT_EQ(e.updated_at, "2024-03-02T00:00:00.000Z");
    EXPECT_TRUE(e.is_published);
    EXPECT_EQ(e.status, ProjectStatus::Published);
    EXPECT_EQ(e.lastPublishedEventId, QString("ev1"));
    EXPECT_EQ(e.lastPublishedEventName, QString("Salon"));
    EXPECT_EQ(e.evenementsEnvoyes, (std::vector<EvenementEnvoye>{{"ev0", "Avant"}}));
    EXPECT_EQ(e.content_type, ContentType::Screen);
    EXPECT_FALSE(e.file_missing);
    // The file's lastPublishedAt goes to the published_at column; a project saved by the user has
    // source "user".
    EXPECT_EQ(column("p1", "published_at").toText(), "2024-03-01T10:00:00.000Z");
    EXPECT_EQ(column("p1", "source").toText(), "user");

    // A plain draft: the defaults of the row.
    saveProject("p2", "Brouillon", "Brouillon.vlmo");
    // Without publication metadata the row is a draft, a layout, never published, and has null
    // publication columns.
    EXPECT_EQ(column("p2", "status").toText(), "draft");
    EXPECT_EQ(column("p2", "content_type").toText(), "layout");
    EXPECT_TRUE(column("p2", "evenements_envoyes").isNull());
    EXPECT_TRUE(column("p2", "published_at").isNull());
    EXPECT_EQ(column("p2", "is_published").toInteger(), 0);
}

// ---- atomic writes ---------------------------------------------------------

TEST_F(ProjectStoreTest, AWriteReplacesTheFileThroughItsTemporarySibling)
{
    // saveProject already wrote this file once through a rename, so after this write two renames
    // are expected, one for each atomic write.
    const QString path = saveProject("p1", "A", "A.vlmo");
    store.ecrireFichierAtomique(path, "nouveau");
    EXPECT_EQ(contentOf(path), "nouveau");
    // The temporary ".tmp" sibling is renamed over the target, so none is left after a write that
    // succeeds.
    EXPECT_FALSE(fileExists(path + ".tmp"));
    EXPECT_EQ(files->count(FileOp::Rename), 2);
    // A normal write reports nothing to telemetry.
    EXPECT_TRUE(telemetry.reports.isEmpty());
}

TEST_F(ProjectStoreTest, AFilePickedOutsideTheUserFoldersIsRewrittenThroughItsTemporarySibling)
{
    // A file picked in the open dialog on a USB drive: its grant covers its
    // ".tmp" sibling, so a crash or a full disk never halves the only copy.
    QTemporaryDir elsewhere;
    // The QTemporaryDir path lies outside the projects folder, so only the grant below lets the
    // store write here.
    const QString path = elsewhere.path() + "/Externe.vlmo";
    scratch.writeFile(path, "ancien");
    // The grant is for this one file; the test expects it to cover the ".tmp" sibling as well.
    grants->grantFile(path);

    store.ecrireFichierAtomique(path, "nouveau");

    EXPECT_EQ(contentOf(path), "nouveau");
    EXPECT_FALSE(fileExists(path + ".tmp"));
    // The file was written by scratch and not through the store, so this write's rename is the
    // only one counted.
    EXPECT_EQ(files->count(FileOp::Rename), 1);
    EXPECT_TRUE(telemetry.reports.isEmpty());

    // Outside every scope, the write itself is refused.
    const QString refused = elsewhere.path() + "/Autre.vlmo";
    // Autre.vlmo has no grant, so the store refuses it before it creates any file.
    EXPECT_THROW(store.ecrireFichierAtomique(refused, "x"), ServiceError);
    EXPECT_FALSE(fileExists(refused));
}

TEST_F(ProjectStoreTest, ARefusedTemporarySiblingIsReportedAndTheFileWrittenDirectly)
{
    const QString path = saveProject("p1", "A", "A.vlmo");
    // Only writes to a ".tmp" path are refused, as a scope that does not cover the sibling would
    // refuse them; the direct write to the target still goes through.
    files->fault = [](FileOp op, const QString& p, const QString&) {
        if (op == FileOp::Write && p.endsWith(".tmp"))
            throw ServiceError::forbiddenPath(p);
    };
    LogCapture log;

    store.ecrireFichierAtomique(path, "nouveau");

    EXPECT_EQ(contentOf(path), "nouveau");
    EXPECT_FALSE(fileExists(path + ".tmp"));
    // The fallback is reported once to telemetry and logged once, so it can be seen without the
    // save failing.
    EXPECT_EQ(telemetry.reports, QStringList({"save/E_TMP_HORS_PORTEE"}));
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Fichier temporaire hors des dossiers autorisés : écriture directe du projet."), 1);
}

TEST_F(ProjectStoreTest, AFailedWriteLeavesTheTargetAsItWas)
{
    const QString path = saveProject("p1", "A", "A.vlmo");
    const QByteArray before = contentOf(path);
    // One failure to inject: the operation that throws and whether the cleanup of the temporary
    // file fails too.
    struct Case
    {
        const char* name;
        FileOp failing;
        bool failRemovalToo;
    };
    // A failed rename, a failed rename with a failed cleanup, and a failed write of the temporary
    // file. In each case the target must keep its old bytes.
    const Case cases[] = {
        {"rename fails", FileOp::Rename, false},
        {"rename and cleanup fail", FileOp::Rename, true},
        {"temporary write fails", FileOp::Write, false},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count of the cleanup message is per case.
        LogCapture log;
        // Captured by reference so the hook reads the current case; it throws "disk full" on the
        // chosen operation and, when asked, "locked" on any Remove.
        files->fault = [&](FileOp op, const QString& p, const QString&) {
            if (op == c.failing)
                throw ioFailure("disk full");
            if (c.failRemovalToo && op == FileOp::Remove)
                throw ioFailure("locked");
        };
        EXPECT_THROW(store.ecrireFichierAtomique(path, "moitié"), ServiceError) << c.name;
        // The hook is cleared before the checks, so it cannot reach the steps that follow.
        files->fault = nullptr;
        EXPECT_EQ(contentOf(path), before) << c.name;
        if (c.failRemovalToo) {
            // When the cleanup also fails, the leftover temporary file is logged once rather than
            // hidden.
            EXPECT_EQ(log.count("[Vellumo:ProjectService] Fichier temporaire non retiré :"), 1);
            // Removes the leftover by hand so the next case starts with no ".tmp" file.
            QFile::remove(path + ".tmp");
        } else {
            EXPECT_FALSE(fileExists(path + ".tmp")) << c.name;
        }
    }
}

// A project holding a large picture is written as its text is made, its
// picture encoded piece by piece: the text is never held whole, and the file
// is the text byte for byte.
TEST_F(ProjectStoreTest, ALargeProjectIsWrittenAsItsTextIsMade)
{
    constexpr int PICTURE_MB = 48;
    // 48 shifted left by 20 bits gives 48 × 1,048,576 = 50,331,648 bytes of picture.
    const QByteArray picture = scrambledBytes(qsizetype(PICTURE_MB) << 20, 11);
    Template document;
    document.canvas = Canvas(Json{{"width", 1800}, {"height", 1200}});
    document.elements.emplace_back(Json{{"id", "photo"}, {"type", "image"}, {"width", 1800}, {"height", 1200}});
    // The image element gets its picture as a source built from those bytes, so the saved text
    // must carry all of it.
    document.elements[0] = document.elements[0].with(Patch().setSource("src", ImageSource::fromBytes("image/jpeg", picture)));
    const ProjectFile file = templateToProjectFile(document, Json{{"id", "grand"}, {"name", "Grand"}});
    QDir().mkpath(projectsDir());
    const QString path = projectsDir() + "/Grand.vlmo";

    // Measures peak memory growth during the save only; the document and picture are built before
    // it.
    PeakMemory peak;
    store.enregistrerProjet(db(), file, path);
    const qint64 growth = peak.growthMb();

    // The streamed file must equal, byte for byte, the text that projectFileText builds whole.
    EXPECT_EQ(contentOf(path).toStdString(), projectFileText(file));
    // Where peak memory cannot be measured, only the content check applies.
    if (peak.available()) {
        // Its text alone would weigh a third more than the picture.
        EXPECT_LT(growth, PICTURE_MB / 4);
    }
}

TEST_F(ProjectStoreTest, LoadFailuresAreReportedAndRethrown)
{
    const QString dir = projectsDir();
    scratch.writeFile(dir + "/corrompu.vlmo", "{pas du json");
    // A valid project text whose "1.0" string is replaced by "2.0", so it parses but is too recent
    // to load.
    scratch.writeFile(dir + "/futur.vlmo",
        QByteArray::fromStdString(projectText("f", "F")).replace("\"1.0\"", "\"2.0\""));
    // A missing file fails as a read error (ServiceError), a broken file as a parse error, and a
    // newer format with its own error type. Each is reported and then rethrown.
    EXPECT_THROW(store.chargerProjet(dir + "/absent.vlmo", parse), ServiceError);
    EXPECT_THROW(store.chargerProjet(dir + "/corrompu.vlmo", parse), JsonParseError);
    EXPECT_THROW(store.chargerProjet(dir + "/futur.vlmo", parse), FormatTropRecentErreur);
    // One report per failure, in order; corrupt JSON and a too recent format share the E_CORRUPT
    // code.
    EXPECT_EQ(telemetry.reports, QStringList({"load/E_READ", "load/E_CORRUPT", "load/E_CORRUPT"}));
}

// ---- listings --------------------------------------------------------------

TEST_F(ProjectStoreTest, ListingsFlagFilesThatAreGone)
{
    // The updated_at values fall from a to c, which gives the listing order a, b, c.
    saveProject("a", "A", "A.vlmo", {}, "2024-01-03T00:00:00.000Z");
    const QString b = saveProject("b", "B", "B.vlmo", {}, "2024-01-02T00:00:00.000Z");
    saveProject("c", "C", "C.vlmo", {}, "2024-01-01T00:00:00.000Z");
    QFile::remove(b);
    // The call log is cleared so only the listing's file operations are counted.
    files->calls.clear();

    const auto entries = store.listerProjets(db());
    // The row whose file is gone stays in the list, flagged file_missing, in its place by date.
    EXPECT_EQ(ids(entries), QStringList({"a", "b", "c"}));
    EXPECT_FALSE(entries[0].file_missing);
    EXPECT_TRUE(entries[1].file_missing);
    EXPECT_FALSE(entries[2].file_missing);
    // One listing for the folder; only the name it lacks is tested alone.
    EXPECT_EQ(files->count(FileOp::List), 1);
    EXPECT_EQ(files->count(FileOp::Exists), 1);
}

// The recent list is short: its files are tested one by one rather than
// by reading the whole projects folder.
TEST_F(ProjectStoreTest, RecentListTestsItsFilesWithoutListingTheFolder)
{
    saveProject("a", "A", "A.vlmo");
    const QString b = saveProject("b", "B", "B.vlmo");
    saveProject("c", "C", "C.vlmo");
    // Only a and b are opened; c is never in the recent list.
    store.ajouterRecent(db(), "a", "2024-01-01T00:00:00.000Z");
    store.ajouterRecent(db(), "b", "2024-01-02T00:00:00.000Z");
    QFile::remove(b);
    files->calls.clear();

    // The later opening comes first, so b comes before a even though b's file is gone.
    const auto recents = store.listerRecents(db(), 20);
    ASSERT_EQ(ids(recents), QStringList({"b", "a"}));
    EXPECT_TRUE(recents[0].file_missing);
    EXPECT_FALSE(recents[1].file_missing);
    EXPECT_EQ(files->count(FileOp::List), 0);
    // One existence test for each recent entry, and no folder listing.
    EXPECT_EQ(files->count(FileOp::Exists), 2);
}

TEST_F(ProjectStoreTest, AFolderThatCannotBeListedIsCheckedFileByFileAndWarnedOnce)
{
    saveProject("a", "A", "A.vlmo");
    const QString b = saveProject("b", "B", "B.vlmo");
    QFile::remove(b);
    // The folder listing always fails, so the store must fall back to testing each file.
    files->fault = [](FileOp op, const QString&, const QString&) {
        if (op == FileOp::List)
            throw ioFailure("network folder");
    };
    LogCapture log;
    // Two runs: the fallback must give the same answer both times, but the warning is logged only
    // once across the calls.
    for (int run = 0; run < 2; ++run) {
        QStringList missing;
        for (const ProjectEntry& e : store.listerProjets(db()))
            if (e.file_missing)
                missing.append(e.id);
        EXPECT_EQ(missing, QStringList({"b"}));
    }
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Dossier non lu d'un coup, vérification fichier par fichier : "
        + projectsDir()),
        1);
}

TEST_F(ProjectStoreTest, RecentFilesKeepTheConfiguredNumber)
{
    // The setting caps the recent table at 10 rows.
    setSetting(SETTING_RECENT_FILES_MAX, "10");
    for (int i = 1; i <= 11; ++i) {
        const QString id = QString("p%1").arg(i);
        db().exec("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES (?, ?, ?, 'x', 'x')",
            {id, id, projectsDir() + "/" + id + ".vlmo"});
        // The day is zero-padded, so "01" to "11" sort as text in the same order as in time.
        store.ajouterRecent(db(), id, QString("2024-01-%1T00:00:00.000Z").arg(i, 2, 10, QChar('0')));
    }
    // Opening again moves a project up without adding a row.
    store.ajouterRecent(db(), "p5", "2024-02-01T00:00:00.000Z");
    // A limit of 50 is above the cap, so the count shows what the table kept: 10 of the 11 opened.
    const auto recents = store.listerRecents(db(), 50);
    ASSERT_EQ(recents.size(), 10u);
    EXPECT_EQ(recents[0].id, "p5");
    EXPECT_EQ(recents[0].opened_at, QString("2024-02-01T00:00:00.000Z"));
    EXPECT_EQ(recents[1].id, "p11");
    // p1, the oldest opening, was dropped when the eleventh was added.
    EXPECT_FALSE(ids(recents).contains("p1"));
    // The limit given to the call shortens the answer further, here to 3.
    EXPECT_EQ(store.listerRecents(db(), 3).size(), 3u);
}

// The recent list walks the rows latest first and stops at the limit: a
// trashed project is passed over without taking a place, and a project with
// several rows (a database where the unique index could not be built)
// appears once, at its latest opening.
TEST_F(ProjectStoreTest, RecentListCountsEachActiveProjectOnceAtItsLatestOpening)
{
    // Without the unique index, a project can have several recent rows, which is the case this
    // test builds.
    db().exec("DROP INDEX IF EXISTS idx_recent_files_project_id");
    for (const char* id : {"a", "b", "c", "d"})
        db().exec("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES (?, ?, ?, 'x', 'x')",
            {id, id, projectsDir() + "/" + id + ".vlmo"});
    // a has three openings, the latest of them in March; d is opened last but is trashed below.
    const char* rows[][2] = {{"a", "2024-01-01"}, {"b", "2024-02-01"}, {"a", "2024-03-01"}, {"c", "2024-04-01"},
                             {"d", "2024-05-01"}, {"a", "2023-12-01"}};
    for (const auto& row : rows)
        db().exec("INSERT INTO recent_files (project_id, opened_at) VALUES (?, ?)", {row[0], row[1]});
    // Trashing d directly in SQL leaves its recent row in place, so the listing must skip it.
    db().exec("UPDATE projects SET deleted_at = '2024-06-01' WHERE id = 'd'");

    const auto all = store.listerRecents(db(), 10);
    // d is skipped without taking a place; a appears once, at its March opening, between c and b.
    EXPECT_EQ(ids(all), QStringList({"c", "a", "b"}));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].opened_at, QString("2024-03-01"));
    // With a limit of 2 the walk stops after c and a. A limit of 0 gives an empty list and not the
    // default.
    EXPECT_EQ(ids(store.listerRecents(db(), 2)), QStringList({"c", "a"}));
    EXPECT_TRUE(store.listerRecents(db(), 0).empty());
}

TEST_F(ProjectStoreTest, ARecentLimitThatIsNotAPositiveNumberKeepsTwenty)
{
    // Recent rows need no project rows to be counted.
    const char* values[] = {"0", "abc", "-3", "", " "};
    for (const char* value : values) {
        setSetting(SETTING_RECENT_FILES_MAX, value);
        // 22 openings, with the same ids for every value. The count of 20 shows the trimming to
        // the default.
        for (int i = 1; i <= 22; ++i)
            EXPECT_NO_THROW(store.ajouterRecent(
                db(), QString("p%1").arg(i), QString("2024-01-%1T00:00:00.000Z").arg(i, 2, 10, QChar('0'))));
        // The setting value is streamed so a failing case is named.
        EXPECT_EQ(db().selectValue("SELECT COUNT(*) FROM recent_files")->toInteger(), 20) << value;
    }
    // limiteRecents takes the setting's raw value; spaces around a number are trimmed, and no
    // setting at all gives 20.
    EXPECT_EQ(ProjectStore::limiteRecents(QString("50")), 50);
    EXPECT_EQ(ProjectStore::limiteRecents(QString(" 10 ")), 10);
    EXPECT_EQ(ProjectStore::limiteRecents(std::nullopt), 20);
}

TEST_F(ProjectStoreTest, LookUpAnswersOnlyActiveProjectsWithAFile)
{
    // a is there; b's file is removed; c is trashed; zzz was never indexed.
    const QString a = saveProject("a", "A", "A.vlmo");
    const QString b = saveProject("b", "B", "B.vlmo");
    saveProject("c", "C", "C.vlmo");
    QFile::remove(b);
    store.mettreALaCorbeille(db(), "c");
    // trouverProjet returns the path only for an active row whose file still exists, and nullopt
    // in every other case.
    EXPECT_EQ(store.trouverProjet(db(), "a"), a);
    EXPECT_EQ(store.trouverProjet(db(), "b"), std::nullopt);
    EXPECT_EQ(store.trouverProjet(db(), "c"), std::nullopt);
    EXPECT_EQ(store.trouverProjet(db(), "zzz"), std::nullopt);
}

// ---- rename, status, tags --------------------------------------------------

TEST_F(ProjectStoreTest, RenamingMovesTheFileToItsNewName)
{
    const QString a = saveProject("a", "A", "A.vlmo");
    // A plain file, not a project, takes the name Pris.vlmo, so a rename to "Pris" must not
    // overwrite it.
    scratch.writeFile(projectsDir() + "/Pris.vlmo", "occupé");
    // A project with the older ".vlmdoc" extension, which a rename rewrites with the ".vlmo"
    // extension.
    const QString doc = projectsDir() + "/Ancien.vlmdoc";
    scratch.writeFile(doc, QByteArray::fromStdString(projectText("d", "Ancien")));
    // The row for d is written directly, since saveProject writes ".vlmo" files.
    db().exec("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES ('d', 'Ancien', ?, 'x', 'x')", {doc});

    struct Case
    {
        QString id;
        QString path;
        std::string newName;
        QString expected;
    };
    // The cases run in order and each starts from the file the previous one left.
    const Case cases[] = {
        {"a", a, "A", a},                                  // its own name: stays
        {"a", a, "Pris", projectsDir() + "/Pris-2.vlmo"},  // a taken name gets a counter
        {"d", doc, "Ancien", projectsDir() + "/Ancien.vlmo"}, // .vlmdoc becomes .vlmo
    };
    for (const Case& c : cases) {
        // The new name is passed both to the store and to the rewrite callback; the same fixed
        // timestamp lets updated_at be checked exactly.
        const QString result = store.renommerProjet(db(), c.id, c.path, QString::fromStdString(c.newName),
            "2024-05-01T00:00:00.000Z", rename(c.newName));
        EXPECT_EQ(result, c.expected) << c.newName;
        // The name is checked in the file at the returned path, so the rewrite landed in the moved
        // file.
        EXPECT_EQ(nameInFile(result), c.newName);
        EXPECT_EQ(column(c.id, "file_path").toText(), c.expected);
        EXPECT_EQ(column(c.id, "updated_at").toText(), "2024-05-01T00:00:00.000Z");
    }
    // The clashing file keeps its own content.
    EXPECT_EQ(contentOf(projectsDir() + "/Pris.vlmo"), "occupé");
    // The ".vlmdoc" file no longer exists once it has been moved to ".vlmo".
    EXPECT_FALSE(fileExists(doc));
}

TEST_F(ProjectStoreTest, AFailedFileRenameStillRenamesTheProject)
{
    const QString a = saveProject("a", "A", "A.vlmo");
    // The move to the new name fails, as a locked file would make it fail.
    files->fault = [](FileOp op, const QString&, const QString&) {
        if (op == FileOp::RenameNoReplace)
            throw ioFailure("locked");
    };
    // "a/b" would become the file name "a_b"; the move fails, so the file keeps its old path.
    const QString result = store.renommerProjet(db(), "a", a, "a/b", "2024-05-01T00:00:00.000Z", rename("a/b"));
    // The rename still succeeds: the file's content and the row take the new name, and the path
    // stays the same.
    EXPECT_EQ(result, a);
    EXPECT_EQ(nameInFile(a), "a/b");
    EXPECT_EQ(column("a", "name").toText(), "a/b");
    EXPECT_EQ(column("a", "file_path").toText(), a);
}

TEST_F(ProjectStoreTest, RenamingUndoesTheFileMoveWhenTheRowCannotBeUpdated)
{
    const QString a = saveProject("a", "A", "A.vlmo");
    // The file move succeeds, but the row update that follows throws.
    breakUpdates();
    // The SqlError reaches the caller after the move is undone.
    EXPECT_THROW(store.renommerProjet(db(), "a", a, "B", "2024-05-01T00:00:00.000Z", rename("B")), SqlError);
    EXPECT_TRUE(fileExists(a));
    // No file is left under the new name.
    EXPECT_FALSE(fileExists(projectsDir() + "/B.vlmo"));
}

TEST_F(ProjectStoreTest, StatusKeepsWhatTheCallDoesNotGive)
{
    const Json published = {{"lastPublishedEventId", "ev1"}, {"lastPublishedEventName", "Salon"},
        {"lastPublishedAt", "2024-03-01T00:00:00.000Z"},
        {"evenementsEnvoyes", Json::array({Json{{"id", "ev1"}, {"nom", "Salon"}}})}, {"status", "published"}};
    // A published project with a last send and one earlier send.
    saveProject("a", "A", "A.vlmo", published);
    // keep is a rewrite that changes nothing in the file's metadata, so only the status call's own
    // arguments matter.
    const auto keep = [](Json&) {};
    LogCapture log;

    // An empty object gives no publication fields, so the row keeps every one it had and only the
    // status changes.
    store.ecrireStatut(db(), "a", ProjectStatus::ToRepublish, Json::object(), keep);
    EXPECT_EQ(column("a", "status").toText(), "to_republish");
    EXPECT_EQ(column("a", "last_published_event_id").toText(), "ev1");
    EXPECT_EQ(column("a", "published_at").toText(), "2024-03-01T00:00:00.000Z");
    EXPECT_EQ(column("a", "evenements_envoyes").toText(), R"([{"id":"ev1","nom":"Salon"}])");
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Statut mis à jour: a → to_republish"), 1);

    // publishedAt is given as null; the row's published_at below stays as it was, so a null does
    // not clear it.
    const Json next = {{"lastPublishedEventId", "ev2"}, {"lastPublishedEventName", "Gala"}, {"publishedAt", nullptr},
        {"evenementsEnvoyes", Json::array({Json{{"id", "ev1"}, {"nom", "Salon"}}, Json{{"id", "ev2"}, {"nom", "Gala"}}})}};
    // The file cannot be rewritten: logged, and the row still follows.
    files->fault = [](FileOp op, const QString&, const QString&) {
        // Every file read fails, so the file cannot be updated.
        if (op == FileOp::Read)
            throw ioFailure("locked");
    };
    // The call does not throw; the failed file update is logged and the row still takes the new
    // values.
    store.ecrireStatut(db(), "a", ProjectStatus::Published, next, keep);
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Impossible de mettre à jour le fichier:"), 1);
    EXPECT_EQ(column("a", "last_published_event_id").toText(), "ev2");
    EXPECT_EQ(column("a", "last_published_event_name").toText(), "Gala");
    // The earlier publication time survives the null publishedAt.
    EXPECT_EQ(column("a", "published_at").toText(), "2024-03-01T00:00:00.000Z");
    EXPECT_EQ(column("a", "evenements_envoyes").toText(), R"([{"id":"ev1","nom":"Salon"},{"id":"ev2","nom":"Gala"}])");
}

TEST_F(ProjectStoreTest, TagsNeedAnIndexedProjectAndAWrittenFile)
{
    const QString a = saveProject("a", "A", "A.vlmo");
    const auto setTags = [](Json& metadata) { jsonSet(metadata, "tags", Json::array({"_dossier:Noël"})); };
    // An id with no row throws a ProjectStoreError whose message names the id.
    try {
        store.ecrireEtiquettes(db(), "inconnu", {"x"}, setTags);
        ADD_FAILURE() << "no error for an unknown project";
    } catch (const ProjectStoreError& e) {
        EXPECT_STREQ(e.what(), "[Vellumo:ProjectService] Projet introuvable dans l'index: inconnu");
    }

    // The atomic write of the file fails at its rename.
    files->fault = [](FileOp op, const QString&, const QString&) {
        if (op == FileOp::Rename)
            throw ioFailure("locked");
    };
    EXPECT_THROW(store.ecrireEtiquettes(db(), "a", {"_dossier:Noël"}, setTags), ServiceError);
    // The row's tags stay "[]" when the file write fails, so the row is changed only after the
    // file is written.
    EXPECT_EQ(column("a", "tags").toText(), "[]");

    files->fault = nullptr;
    // With the hook cleared, both the row and the file take the tag.
    store.ecrireEtiquettes(db(), "a", {"_dossier:Noël"}, setTags);
    EXPECT_EQ(column("a", "tags").toText(), R"(["_dossier:Noël"])");
    EXPECT_EQ(lireFichierProjet(contentOf(a).toStdString()).metadata.at("tags"), Json::array({"_dossier:Noël"}));
}

TEST_F(ProjectStoreTest, PublishedEventsCountLastAndEarlierSends)
{
    // Builds publication metadata; a null name leaves out lastPublishedEventName, and a null list
    // leaves out evenementsEnvoyes.
    const auto published = [](const char* id, const char* name, Json sent) {
        Json m = {{"lastPublishedEventId", id}, {"status", "published"}};
        if (name)
            m["lastPublishedEventName"] = name;
        if (!sent.is_null())
            m["evenementsEnvoyes"] = sent;
        return m;
    };
    // a sends ev1 both as its last send and in its list.
    saveProject("a", "A", "A.vlmo", published("ev1", "Zoo", Json::array({Json{{"id", "ev1"}, {"nom", "Zoo"}}})));
    // b sends ev1 only as its last send, with no list.
    saveProject("b", "B", "B.vlmo", published("ev1", "Zoo", nullptr));
    // c's last send ev2 has no name, and c sent ev3 earlier.
    saveProject("c", "C", "C.vlmo", published("ev2", nullptr, Json::array({Json{{"id", "ev3"}, {"nom", "Été"}}})));
    // d's last send is ev4, and its list holds ev1.
    saveProject("d", "D", "D.vlmo", published("ev4", "Bal", Json::array({Json{{"id", "ev1"}, {"nom", "Zoo"}}})));
    saveProject("t", "T", "T.vlmo", published("ev9", "Corbeille", nullptr));
    // t is trashed, so ev9 must not be listed.
    store.mettreALaCorbeille(db(), "t");

    // Sorted as the user reads names, not by code points.
    const QLocale previous;
    // French collation is what makes "Été" sort between "Bal" and "ev2".
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // ev1 counts 3 because the projects a, b and d send it, and a counts once although ev1 is both
    // its last send and in its list. ev2 has no name, so its id stands in as the name. In code
    // point order, "Bal" and "Zoo" would come first and "Été" last.
    const std::vector<PublishedEventSummary> expected = {
        {"ev4", "Bal", 1}, {"ev3", "Été", 1}, {"ev2", "ev2", 1}, {"ev1", "Zoo", 3}};
    EXPECT_EQ(store.listerEvenementsPublies(db()), expected);
    QLocale::setDefault(previous);
}

// ---- re-indexing -----------------------------------------------------------

TEST_F(ProjectStoreTest, ReindexingAddsFilesTheLibraryDoesNotKnow)
{
    LogCapture log;
    // No projects folder yet: nothing is read and nothing is restored.
    EXPECT_EQ(store.reindexer(db(), parse), 0); // no projects folder yet

    const QString dir = projectsDir();
    // Already indexed; its file is listed but not added again.
    saveProject("known", "Connu", "Connu.vlmo");
    // An unknown file; its updated_at also becomes its opening time in the recent table.
    scratch.writeFile(dir + "/Nouveau.vlmo", QByteArray::fromStdString(projectText("new", "Nouveau", {}, "2024-02-02T00:00:00.000Z")));
    // An uppercase ".VLMDOC" extension is still taken as a project file.
    scratch.writeFile(dir + "/Ancien.VLMDOC", QByteArray::fromStdString(projectText("old", "Ancien")));
    // A second file with an id already indexed; the known row keeps its name "Connu".
    scratch.writeFile(dir + "/Copie.vlmo", QByteArray::fromStdString(projectText("known", "Copie")));
    // Broken JSON: it is skipped and logged by file name, and it does not stop the run.
    scratch.writeFile(dir + "/Abime.vlmo", "{");
    // Not a project extension: never read.
    scratch.writeFile(dir + "/notes.txt", "rien");

    // Only "new" and "old" are added, so the count is 2.
    EXPECT_EQ(store.reindexer(db(), parse), 2);
    EXPECT_EQ(column("new", "file_path").toText(), dir + "/Nouveau.vlmo");
    EXPECT_EQ(column("old", "file_path").toText(), dir + "/Ancien.VLMDOC");
    EXPECT_EQ(column("known", "name").toText(), "Connu");
    EXPECT_EQ(db().selectValue("SELECT opened_at FROM recent_files WHERE project_id = 'new'")->toText(),
        "2024-02-02T00:00:00.000Z");
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Ré-index ignoré (fichier illisible): Abime.vlmo"), 1);
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Ré-index bibliothèque: 2 projet(s) restauré(s) dans l'index."), 1);

    // Nothing new: nothing is read again but the broken file (streamed, then
    // read whole to tell its fault as the whole-text reader words it) and
    // the copy.
    files->calls.clear();
    EXPECT_EQ(store.reindexer(db(), parse), 0);
    // Collects the file names of every read, whatever their folder.
    QSet<QString> read;
    for (const auto& [op, path] : files->calls)
        if (op == FileOp::Read)
            read.insert(QFileInfo(path).fileName());
    EXPECT_EQ(read, QSet<QString>({"Abime.vlmo", "Copie.vlmo"}));
}

// The program killed between moving a file and writing its row: the next
// start finds the row on a file that is gone and the file, same id, in the
// other folder or under another name.
TEST_F(ProjectStoreTest, ReindexingPointsARowBackAtAFileWhoseMoveWasInterrupted)
{
    // One interrupted move: whether the file was in the trash before, where it was moved to, and
    // what the row should show afterwards.
    struct Case
    {
        const char* what;
        bool trashedBefore;
        const char* movedTo; // "trash" or a file name in the projects folder
        bool trashedAfter;
        std::string nameAfter;
    };
    // Trashing, restoring and renaming each leave a row that points at a file that is gone.
    const Case cases[] = {
        {"trash", false, "trash", true, "Mariage"},
        {"restore", true, "Mariage.vlmo", false, "Mariage"},
        {"rename", false, "Noces.vlmo", false, "Noces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no rows and with empty projects and trash folders.
        db().exec("DELETE FROM projects");
        QDir(projectsDir()).removeRecursively();
        QDir(trashDir()).removeRecursively();
        // p2 is a bystander that must not be touched by the repair.
        const QString home = saveProject("p1", "Mariage", "Mariage.vlmo");
        saveProject("p2", "Autre", "Autre.vlmo");
        QString before = home;
        // For the restore case, the file and the row are first put in the trash, as a completed
        // earlier trashing would leave them.
        if (c.trashedBefore) {
            QDir().mkpath(trashDir());
            before = trashDir() + "/Mariage.vlmo";
            ASSERT_TRUE(QFile::rename(home, before));
            db().exec("UPDATE projects SET deleted_at = datetime('now'), file_path = ? WHERE id = 'p1'", {before});
        }
        QDir().mkpath(trashDir());
        // "trash" means the trash folder; any other value is a file name in the projects folder.
        const QString after = QString::fromLatin1(c.movedTo) == "trash" ? trashDir() + "/Mariage.vlmo"
                                                                         : projectsDir() + "/" + c.movedTo;
        // The file moved (renamed with its new name inside); the row did not follow.
        scratch.writeFile(after, QByteArray::fromStdString(projectText("p1", c.nameAfter)));
        // Deleting the old file completes the move that the row never followed.
        ASSERT_TRUE(QFile::remove(before));

        LogCapture log;
        // The row is repaired, so it does not count as a restored project.
        EXPECT_EQ(store.reindexer(db(), parse), 0); // mended, not added
        EXPECT_EQ(column("p1", "file_path").toText(), after);
        // deleted_at follows the folder where the file was found: set in the trash, cleared in the
        // projects folder.
        EXPECT_EQ(column("p1", "deleted_at").isNull(), !c.trashedAfter);
        // The row takes the name written in the file, which is how the rename case gets "Noces".
        EXPECT_EQ(column("p1", "name").toText().toStdString(), c.nameAfter);
        EXPECT_EQ(db().selectValue("SELECT COUNT(*) FROM projects")->toText(), "2");
        EXPECT_EQ(column("p2", "file_path").toText(), projectsDir() + "/Autre.vlmo");
        EXPECT_EQ(log.count("[Vellumo:ProjectService] Fichier retrouvé après un déplacement interrompu: p1 → " + after), 1);
    }
}

TEST_F(ProjectStoreTest, ReindexingReportsADatabaseItCannotUse)
{
    scratch.writeFile(projectsDir() + "/A.vlmo", QByteArray::fromStdString(projectText("a", "A")));
    // A folder where the database file should be: it cannot be loaded.
    QDir().mkpath(PlatformPaths::appData() + "/broken.db");
    // The database path is a folder, so loading it fails.
    LocalDatabase broken(PlatformPaths::appData() + "/broken.db");
    // An unusable database makes reindexer return 0 and report once, instead of throwing.
    EXPECT_EQ(store.reindexer(broken, parse), 0);
    EXPECT_EQ(telemetry.reports, QStringList({"reindex/E_DB"}));

    telemetry.reports.clear();
    // A database whose projects table is missing is reported with the same code.
    db().exec("DROP TABLE projects");
    EXPECT_EQ(store.reindexer(db(), parse), 0);
    EXPECT_EQ(telemetry.reports, QStringList({"reindex/E_DB"}));
}

TEST_F(ProjectStoreTest, CountingProjectFiles)
{
    const QString dir = projectsDir();
    // Empty files count: only the extension is checked, without regard to case.
    scratch.writeFile(dir + "/a.vlmo", "");
    scratch.writeFile(dir + "/b.VLMDOC", "");
    scratch.writeFile(dir + "/c.png", "");
    EXPECT_EQ(store.compterFichiersProjet(dir), 2);
    // A folder that does not exist counts 0 rather than failing.
    EXPECT_EQ(store.compterFichiersProjet(dir + "/absent"), 0);
}

// ---- projects stored elsewhere ---------------------------------------------

TEST_F(ProjectStoreTest, ProjectsStoredElsewhereAreReportedByFile)
{
    // The desktop is outside the projects folder, so every row here is a project stored elsewhere.
    const QString outside = PlatformPaths::desktop();
    // Inserts a row whose name is the id in upper case and whose updated_at sets its place in the
    // report order.
    const auto row = [&](const char* id, const QString& path, const char* updated) {
        db().exec("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES (?, ?, ?, 'x', ?)",
            {id, QString(id).toUpper(), path, updated});
    };
    saveProject("inside", "Dedans", "Dedans.vlmo");
    // One file, two rows; the file says it is "second".
    scratch.writeFile(outside + "/Partage.vlmo", QByteArray::fromStdString(projectText("second", "Partage")));
    // "first" is the newer of the two rows, but the file's own id decides which row owns the file.
    row("first", outside + "/Partage.vlmo", "2024-06-01");
    // A backslash and upper case in the path; the row must still be matched to the same file.
    row("second", outside + "\\PARTAGE.vlmo", "2024-01-01");
    // One file, two rows, neither id in the file: the newest row is kept.
    scratch.writeFile(outside + "/Autre.vlmo", QByteArray::fromStdString(projectText("zzz", "Autre")));
    // Neither row's id is in the file, so the newer updated_at decides the owner.
    row("older", outside + "/Autre.vlmo", "2023-01-01");
    row("newer", outside + "/Autre.vlmo", "2023-02-01");
    // Gone, and listed by two rows.
    row("gone1", outside + "/Perdu.vlmo", "2022-01-02");
    // Two rows for one missing file merge into a single report that lists both ids, under the
    // newer row.
    row("gone2", outside + "/Perdu.vlmo", "2022-01-01");
    // Alone.
    scratch.writeFile(outside + "/Seul.vlmo", QByteArray::fromStdString(projectText("seul", "Seul")));
    row("seul", outside + "/Seul.vlmo", "2021-01-01");

    using Kind = ExternalProjectReport::Kind;
    // Reports come in descending updated_at order. The row that owns a file is Movable, the other
    // row Duplicate, a gone file Missing; the fifth field tells whether the file was found.
    const std::vector<ExternalProjectReport> expected = {
        {"first", {"first"}, "FIRST", outside + "/Partage.vlmo", true, Kind::Duplicate},
        {"second", {"second"}, "SECOND", outside + "\\PARTAGE.vlmo", true, Kind::Movable},
        {"newer", {"newer"}, "NEWER", outside + "/Autre.vlmo", true, Kind::Movable},
        {"older", {"older"}, "OLDER", outside + "/Autre.vlmo", true, Kind::Duplicate},
        {"gone1", {"gone1", "gone2"}, "GONE1", outside + "/Perdu.vlmo", false, Kind::Missing},
        {"seul", {"seul"}, "SEUL", outside + "/Seul.vlmo", true, Kind::Movable},
    };
    EXPECT_EQ(store.listerProjetsExternes(db()), expected);
}

TEST_F(ProjectStoreTest, AFileTheProgramMayNotReadIsOutOfReachNotMissing)
{
    // A folder outside every folder the file scope lets the program read.
    QTemporaryDir elsewhere;
    // A valid folder is needed for the test to mean anything.
    ASSERT_TRUE(elsewhere.isValid());
    // The folder must lie outside home, or it would fall within the scope the program may read.
    ASSERT_FALSE(elsewhere.path().startsWith(PlatformPaths::home()));
    const QString foreign = elsewhere.path() + "/Réseau";
    QDir().mkpath(foreign);
    // Written directly with QFile, so the store's own file access is not used to create it.
    QFile present(foreign + "/Là.vlmo");
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write(QByteArray::fromStdString(projectText("la", "Là")));
    present.close();
    const QString desktop = PlatformPaths::desktop();
    const auto row = [&](const char* id, const QString& path, const char* updated) {
        db().exec("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES (?, ?, ?, 'x', ?)",
            {id, QString(id).toUpper(), path, updated});
    };
    // This file exists, but outside the readable scope it is reported as Unreachable and not as
    // present.
    row("la", foreign + "/Là.vlmo", "2024-03-01");
    // Whether this one is there cannot be told either: it is not called gone.
    row("ailleurs", foreign + "/Peut-être.vlmo", "2024-02-01");
    // The desktop is within reach, so a gone file there is Missing.
    row("perdu", desktop + "/Perdu.vlmo", "2024-01-01");

    using Kind = ExternalProjectReport::Kind;
    // Unreachable rows show false in the fifth field, as missing ones do, and are told apart only
    // by their Kind.
    const std::vector<ExternalProjectReport> expected = {
        {"la", {"la"}, "LA", foreign + "/Là.vlmo", false, Kind::Unreachable},
        {"ailleurs", {"ailleurs"}, "AILLEURS", foreign + "/Peut-être.vlmo", false, Kind::Unreachable},
        {"perdu", {"perdu"}, "PERDU", desktop + "/Perdu.vlmo", false, Kind::Missing},
    };
    EXPECT_EQ(store.listerProjetsExternes(db()), expected);
    // The library's list tells them apart the same way.
    for (const ProjectEntry& e : store.listerProjets(db())) {
        // Every row shows file_missing; file_unreachable is what tells the two out-of-reach rows
        // from the gone one.
        EXPECT_TRUE(e.file_missing) << e.id.toStdString();
        EXPECT_EQ(e.file_unreachable, e.id != "perdu") << e.id.toStdString();
    }
    // The check leaves the unreachable file where it is.
    EXPECT_TRUE(present.exists());
}

TEST_F(ProjectStoreTest, RepatriationMovesTheFileUnderAFreeName)
{
    const QString outside = PlatformPaths::desktop();
    // Project a already holds Fête.vlmo in the projects folder.
    saveProject("a", "A", "Fête.vlmo");
    // b's file outside has an upper case extension.
    scratch.writeFile(outside + "/Fête.VLMO", QByteArray::fromStdString(projectText("b", "Fête")));
    db().exec("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES ('b', 'Fête', ?, 'x', 'x')",
        {outside + "/Fête.VLMO"});
    LogCapture log;

    const QString target = store.rapatrier(db(), "b", outside + "/Fête.VLMO");
    // The name is taken, so b gets "-2" and a lowercase ".vlmo" extension.
    EXPECT_EQ(target, projectsDir() + "/Fête-2.vlmo");
    EXPECT_FALSE(fileExists(outside + "/Fête.VLMO"));
    EXPECT_EQ(column("b", "file_path").toText(), target);
    // a's file keeps its own project.
    EXPECT_EQ(nameInFile(projectsDir() + "/Fête.vlmo"), "A");
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Projet rapatrié: " + outside + "/Fête.VLMO -> " + target), 1);
}

TEST_F(ProjectStoreTest, RepatriationAdoptsAMovedFileOnlyWhenItIsTheSameProject)
{
    const QString outside = PlatformPaths::desktop();
    // "mine" was moved by an earlier run whose row update was lost; "other"
    // shares a file name with a different project.
    scratch.writeFile(projectsDir() + "/Mien.vlmo", QByteArray::fromStdString(projectText("mine", "Mien")));
    // "owner" holds Pris.vlmo in the projects folder under its own id.
    saveProject("owner", "Pris", "Pris.vlmo");
    // Both rows point outside at files that do not exist there.
    for (const char* id : {"mine", "other"})
        db().exec("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES (?, 'x', ?, 'x', 'x')",
            {id, outside + (QString(id) == "mine" ? "/Mien.vlmo" : "/Pris.vlmo")});
    LogCapture log;

    // The source is gone, but Mien.vlmo in the projects folder carries the id "mine", so the row
    // is pointed at it and nothing is moved.
    EXPECT_EQ(store.rapatrier(db(), "mine", outside + "/Mien.vlmo"), projectsDir() + "/Mien.vlmo");
    EXPECT_EQ(column("mine", "file_path").toText(), projectsDir() + "/Mien.vlmo");
    // The reconciliation is logged with the old source path.
    EXPECT_EQ(log.count("Ligne réconciliée (source disparue): " + outside + "/Mien.vlmo -> "), 1);

    // Pris.vlmo carries owner's id, so "other" must not adopt it and the missing source is an
    // error.
    try {
        store.rapatrier(db(), "other", outside + "/Pris.vlmo");
        ADD_FAILURE() << "another project's file was adopted";
    } catch (const ProjectStoreError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()),
            "[Vellumo:ProjectService] Source introuvable au déplacement: " + outside + "/Pris.vlmo");
    }
    // The failed row keeps its outside path.
    EXPECT_EQ(column("other", "file_path").toText(), outside + "/Pris.vlmo");
}

TEST_F(ProjectStoreTest, RepatriationPutsTheFileBackWhenTheRowCannotBeUpdated)
{
    const QString outside = PlatformPaths::desktop() + "/Loin.vlmo";
    scratch.writeFile(outside, QByteArray::fromStdString(projectText("b", "Loin")));
    db().exec("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES ('b', 'Loin', ?, 'x', 'x')", {outside});
    // The move into the projects folder succeeds; the row update after it fails.
    breakUpdates();
    // The SqlError is raised only after the file is back outside.
    EXPECT_THROW(store.rapatrier(db(), "b", outside), SqlError);
    EXPECT_TRUE(fileExists(outside));
    EXPECT_FALSE(fileExists(projectsDir() + "/Loin.vlmo"));
}

// ---- trash -----------------------------------------------------------------

TEST_F(ProjectStoreTest, TrashAndRestoreKeepNamesAndCountOnClashes)
{
    const QString a = saveProject("a", "Fête", "Fête.vlmo");
    const QString thumb = giveThumbnail("a");
    // A file already in the trash under the same name makes the trashed file take "-2".
    scratch.writeFile(trashDir() + "/Fête.vlmo", "déjà là");
    // A recent entry, so the test can check that a trashed project leaves the recent list.
    store.ajouterRecent(db(), "a", "2024-01-01T00:00:00.000Z");

    store.mettreALaCorbeille(db(), "a");
    EXPECT_FALSE(fileExists(a));
    // The row follows the file to its new name in the trash.
    EXPECT_EQ(column("a", "file_path").toText(), trashDir() + "/Fête-2.vlmo");
    // The thumbnail moves into the trash's thumbnails folder, named after the id.
    EXPECT_EQ(column("a", "thumbnail_path").toText(), trashDir() + "/thumbnails/a.png");
    EXPECT_FALSE(fileExists(thumb));
    EXPECT_EQ(contentOf(trashDir() + "/Fête.vlmo"), "déjà là");
    // Trashed projects are left out of both the library list and the recent list.
    EXPECT_TRUE(store.listerProjets(db()).empty());
    EXPECT_TRUE(store.listerRecents(db(), 10).empty());
    const auto trashed = store.listerCorbeille(db());
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_TRUE(trashed[0].deletedAt.has_value());
    // No send list in the file gives nullopt, not an empty list.
    EXPECT_EQ(trashed[0].evenementsEnvoyes, std::nullopt);

    // Meanwhile another project took the name.
    saveProject("b", "Fête", "Fête.vlmo");
    // Restoring finds Fête.vlmo taken by b, so a returns as Fête-2.vlmo.
    store.restaurer(db(), "a");
    EXPECT_EQ(column("a", "file_path").toText(), projectsDir() + "/Fête-2.vlmo");
    // The thumbnail goes back to its path from before the trash.
    EXPECT_EQ(column("a", "thumbnail_path").toText(), thumb);
    EXPECT_TRUE(column("a", "deleted_at").isNull());
    EXPECT_EQ(nameInFile(projectsDir() + "/Fête.vlmo"), "Fête");
    EXPECT_EQ(store.listerProjets(db()).size(), 2u);
    EXPECT_TRUE(store.listerCorbeille(db()).empty());
}

TEST_F(ProjectStoreTest, AProjectFromElsewhereIsRestoredIntoTheProjectsFolder)
{
    const QString outside = PlatformPaths::desktop() + "/Dehors.vlmo";
    scratch.writeFile(outside, QByteArray::fromStdString(projectText("x", "Dehors")));
    db().exec("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES ('x', 'Dehors', ?, 'x', 'x')", {outside});
    // Trashing and then restoring moves a file from outside into the projects folder.
    store.mettreALaCorbeille(db(), "x");
    store.restaurer(db(), "x");
    // A restore goes to the projects folder, never back to where the file was outside.
    EXPECT_EQ(column("x", "file_path").toText(), projectsDir() + "/Dehors.vlmo");
    EXPECT_FALSE(fileExists(outside));
}

TEST_F(ProjectStoreTest, TrashingAcrossDrivesCopiesChecksThenRemoves)
{
    const QString a = saveProject("a", "A", "A.vlmo");
    const QByteArray content = contentOf(a);
    const QString trashed = trashDir() + "/A.vlmo";
    // The system refuses to rename between the two folders.
    const auto crossDevice = [&](FileOp op, const QString& from, const QString& to) {
        // Renaming fails only when the source and target folders differ, which forces the copy
        // path between the projects and trash folders.
        if (op == FileOp::RenameNoReplace && dossierDuChemin(from) != dossierDuChemin(to))
            throw ioFailure("Invalid cross-device link");
    };

    // The source cannot be removed after the copy: the copy is taken back.
    files->fault = [&](FileOp op, const QString& from, const QString& to) {
        // Each case combines the cross-device refusal with one further fault.
        crossDevice(op, from, to);
        // The copy succeeds, but the source cannot be removed.
        if (op == FileOp::Remove && from == a)
            throw ioFailure("in use");
    };
    // The move fails, the trash copy is removed, and the row keeps its path.
    EXPECT_THROW(store.mettreALaCorbeille(db(), "a"), ServiceError);
    EXPECT_EQ(contentOf(a), content);
    EXPECT_FALSE(fileExists(trashed));
    // Not even a leftover temporary file remains in the trash.
    EXPECT_TRUE(QDir(trashDir()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(column("a", "file_path").toText(), a);

    // The copy differs from the source: nothing moves.
    files->fault = [&](FileOp op, const QString& from, const QString& to) {
        crossDevice(op, from, to);
        // Overwrites the temporary copy just as it is read back, so the check finds different
        // bytes.
        if (op == FileOp::Read && from.endsWith(".tmp"))
            scratch.writeFile(from, "abîmé en route");
    };
    // A mismatch aborts the move with a runtime_error before the source is removed.
    EXPECT_THROW(store.mettreALaCorbeille(db(), "a"), std::runtime_error);
    EXPECT_EQ(contentOf(a), content);
    EXPECT_TRUE(QDir(trashDir()).entryList(QDir::Files).isEmpty());

    // Only the cross-device refusal is left: copy, check and remove must all succeed.
    files->fault = crossDevice;
    store.mettreALaCorbeille(db(), "a");
    EXPECT_FALSE(fileExists(a));
    EXPECT_EQ(contentOf(trashed), content);
    EXPECT_EQ(QDir(trashDir()).entryList(QDir::Files), QStringList({"A.vlmo"}));
    EXPECT_EQ(column("a", "file_path").toText(), trashed);

    // The restore crosses the same folders and so takes the same copy path in reverse.
    store.restaurer(db(), "a");
    EXPECT_EQ(contentOf(a), content);
    EXPECT_FALSE(fileExists(trashed));
}

TEST_F(ProjectStoreTest, ATrashMoveIsUndoneWhenTheRowCannotBeUpdated)
{
    const QString a = saveProject("a", "A", "A.vlmo");
    const QString thumb = giveThumbnail("a");
    // The file and thumbnail moves succeed; the row update fails.
    breakUpdates();
    // Both moves are undone before the SqlError is raised.
    EXPECT_THROW(store.mettreALaCorbeille(db(), "a"), SqlError);
    EXPECT_TRUE(fileExists(a));
    EXPECT_TRUE(fileExists(thumb));
    const auto entries = store.listerProjets(db());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].file_missing);
    // The trash holds no files afterwards; its thumbnails folder is not counted because only files
    // are listed.
    EXPECT_TRUE(QDir(trashDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(ProjectStoreTest, AThumbnailThatCannotMoveIsDropped)
{
    saveProject("a", "A", "A.vlmo");
    const QString thumb = giveThumbnail("a");
    // The thumbnail can be neither renamed nor copied.
    files->fault = [&](FileOp op, const QString& from, const QString&) {
        // The project file's own moves are not affected.
        if ((op == FileOp::RenameNoReplace || op == FileOp::Copy) && from == thumb)
            throw ioFailure("locked");
    };
    // The trash still succeeds; the thumbnail that could not move is dropped rather than failing
    // the call.
    store.mettreALaCorbeille(db(), "a");
    EXPECT_EQ(column("a", "file_path").toText(), trashDir() + "/A.vlmo");
    // The row no longer points at a thumbnail.
    EXPECT_TRUE(column("a", "thumbnail_path").isNull());
}

TEST_F(ProjectStoreTest, DeletingForGoodKeepsAProjectWhoseFileStays)
{
    const QString a = saveProject("a", "A", "A.vlmo");
    const QString thumb = giveThumbnail("a");
    store.ajouterRecent(db(), "a", "2024-01-01T00:00:00.000Z");
    // The project file cannot be removed.
    files->fault = [&](FileOp op, const QString& p, const QString&) {
        if (op == FileOp::Remove && p == a)
            throw ioFailure("in use");
    };
    // The deletion fails, and the row, thumbnail and recent entry are all kept.
    EXPECT_THROW(store.supprimerDefinitivement(db(), "a"), ServiceError);
    EXPECT_EQ(column("a", "file_path").toText(), a);
    EXPECT_TRUE(fileExists(thumb));
    EXPECT_EQ(store.listerRecents(db(), 10).size(), 1u);

    files->fault = nullptr;
    // With the fault gone, the file, thumbnail, row and recent rows are all removed.
    store.supprimerDefinitivement(db(), "a");
    EXPECT_FALSE(fileExists(a));
    EXPECT_FALSE(fileExists(thumb));
    EXPECT_TRUE(column("a", "id").isNull());
    EXPECT_EQ(db().selectValue("SELECT COUNT(*) FROM recent_files")->toInteger(), 0);

    // A file already gone does not hold the row back.
    const QString b = saveProject("b", "B", "B.vlmo");
    QFile::remove(b);
    // The file is already gone, so the row is deleted without an error.
    store.supprimerDefinitivement(db(), "b");
    EXPECT_TRUE(column("b", "id").isNull());
}

TEST_F(ProjectStoreTest, EmptyingTheTrashAnswersWhatRemains)
{
    // Each project gets a recent row and then goes to the trash, so emptying the trash also covers
    // recent rows.
    for (const char* id : {"a", "b", "c"}) {
        saveProject(id, id, QString(id) + ".vlmo");
        store.ajouterRecent(db(), id, "2024-01-01T00:00:00.000Z");
        store.mettreALaCorbeille(db(), id);
    }
    saveProject("kept", "Actif", "Actif.vlmo");
    // b's trash file is b.vlmo, because a.vlmo, b.vlmo and c.vlmo do not clash in the trash.
    const QString held = trashDir() + "/b.vlmo";
    // Only b's file cannot be removed.
    files->fault = [&](FileOp op, const QString& p, const QString&) {
        if (op == FileOp::Remove && p == held)
            throw ioFailure("in use");
    };
    LogCapture log;
    // supprimes counts the projects deleted; restants counts the projects still in the trash.
    const auto result = store.viderCorbeille(db());
    EXPECT_EQ(result.supprimes, 2);
    EXPECT_EQ(result.restants, 1);
    EXPECT_EQ(ids(store.listerCorbeille(db())), QStringList({"b"}));
    EXPECT_TRUE(fileExists(held));
    // b keeps its recent row, so deletion stops per project at its file.
    EXPECT_EQ(db().selectValue("SELECT COUNT(*) FROM recent_files")->toInteger(), 1);
    EXPECT_EQ(log.count("[Vellumo:ProjectService] Corbeille vidée: 2 projet(s)"), 1);

    files->fault = nullptr;
    // A second call deletes what remains once the file can be removed.
    const auto second = store.viderCorbeille(db());
    EXPECT_EQ(second.supprimes, 1);
    EXPECT_EQ(second.restants, 0);
    EXPECT_TRUE(store.listerCorbeille(db()).empty());
    // The active project survives both calls.
    EXPECT_EQ(ids(store.listerProjets(db())), QStringList({"kept"}));
    EXPECT_EQ(db().selectValue("SELECT COUNT(*) FROM recent_files")->toInteger(), 0);
}

TEST_F(ProjectStoreTest, RemovingFromTheIndexLeavesTheFile)
{
    const QString a = saveProject("a", "A", "A.vlmo");
    store.ajouterRecent(db(), "a", "2024-01-01T00:00:00.000Z");
    // Only the row and its recent rows go; the file is left on disk.
    store.retirerDeLIndex(db(), "a");
    EXPECT_TRUE(fileExists(a));
    EXPECT_TRUE(store.listerProjets(db()).empty());
    EXPECT_EQ(db().selectValue("SELECT COUNT(*) FROM recent_files")->toInteger(), 0);
}
