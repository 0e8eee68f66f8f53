// The open project over a real library: binding, saves and autosave, the
// unsaved-changes question, import, duplicate, rename, following the
// library, and the faults of overlapping or failing writes.

#include "OpenProjectFixture.h"

#include "core/JsonWriter.h"
#include "document/JsonParser.h"
#include "document/ProjectFileReader.h"
#include "projects/open/AutoSavePeriod.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Answers "" when the metadata has no status.
QString statusIn(const Json& metadata)
{
    return QString::fromStdString(jsonStringOr(metadata, "status", ""));
}

// The names of .tmp files left directly in the folder; an empty list means no write left its
// temporary file behind.
QStringList tmpFilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files);
}

} // namespace

// ---- the edge cases of the open project -----------------------------------------

TEST_F(OpenProjectTest, ANeverSavedProjectIsNotAutosavedAndItsFirstSaveAsksAName)
{
    ASSERT_TRUE(wait(model->newProject()));
    edit();
    // A tick on a project with no file writes nothing; the project stays dirty and unbound.
    model->autoSaveTick();
    settle();
    EXPECT_TRUE(model->isDirty());
    EXPECT_FALSE(model->currentFilePath());
    // Passes when the projects folder is missing or holds no file.
    EXPECT_FALSE(QDir(projectsDir()).exists() && !QDir(projectsDir()).entryList(QDir::Files).isEmpty());

    // The queued name has blanks around it; the saved path and metadata show it trimmed. The
    // prompt itself is offered "Nouveau projet" as its suggestion.
    ui.names.push_back(QStringLiteral("  Mariage Julie  "));
    EXPECT_TRUE(wait(model->saveProject()));
    EXPECT_EQ(ui.namePrompts, QStringList{"Nouveau projet"});
    // The path is bound after the save's future completes, hence the wait of up to 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->currentFilePath().has_value(); }, 5000));
    EXPECT_EQ(*model->currentFilePath(), projectsDir() + "/Mariage Julie.vlmo");
    EXPECT_FALSE(model->isDirty());
    EXPECT_EQ(jsonStringOr(metadataIn(*model->currentFilePath()), "name", ""), "Mariage Julie");
    EXPECT_EQ(model->windowTitle(), "Mariage Julie — Vellumo v0.24.14");
    EXPECT_TRUE(spy.types().contains("project.saved"));
}

TEST_F(OpenProjectTest, EditingAPublishedProjectMakesItToRepublishUntilTheNextSave)
{
    const QString path = saveInLibrary("pub", "Salon", {{"status", "published"}});
    open(path);
    // The edit turns the in-memory status to "to_republish" at once. The file keeps "published"
    // until the save writes it, and the save updates the library's status column as well.
    edit();
    EXPECT_EQ(statusIn(model->currentProject()->metadata), "to_republish");
    EXPECT_EQ(statusIn(metadataIn(path)), "published");
    wait(model->saveProject());
    EXPECT_EQ(statusIn(metadataIn(path)), "to_republish");
    EXPECT_EQ(column("pub", "status").toText(), "to_republish");
}

TEST_F(OpenProjectTest, AutosaveFollowsItsSettingsWithoutRestart)
{
    // Each setting change acts on the running timer at once. With no interval stored, the period
    // is the 300000 ms default; "60" makes it 60000.
    setSetting(AUTO_SAVE_KEY, "false");
    EXPECT_FALSE(model->autoSaveRunning());
    setSetting(AUTO_SAVE_KEY, "true");
    EXPECT_TRUE(model->autoSaveRunning());
    EXPECT_EQ(model->autoSaveIntervalMs(), 300000);
    setSetting(AUTO_SAVE_INTERVAL_KEY, "60");
    EXPECT_TRUE(model->autoSaveRunning());
    EXPECT_EQ(model->autoSaveIntervalMs(), 60000);
    // Another setting leaves the timer alone.
    setSetting("theme", "dark");
    EXPECT_EQ(model->autoSaveIntervalMs(), 60000);
    setSetting(AUTO_SAVE_KEY, "false");
    EXPECT_FALSE(model->autoSaveRunning());
}

TEST_F(OpenProjectTest, TitleMarksUnsavedChangesOfANeverSavedProject)
{
    QStringList titles;
    // Every title emitted from here on is collected. The expected list holds only the dirty title
    // of the new project and then the opened project's title.
    QObject::connect(model.get(), &ProjectModel::windowTitleChanged, [&](const QString& t) { titles << t; });
    wait(model->newProject());
    edit();
    EXPECT_EQ(model->windowTitle(), "● Nouveau projet — Vellumo v0.24.14");
    const QString path = saveInLibrary("t", "Soirée");
    // Opening replaces a dirty project, so a yes is queued for the discard question.
    ui.confirmations.push_back(true);
    open(path);
    EXPECT_EQ(titles, (QStringList{"● Nouveau projet — Vellumo v0.24.14", "Soirée — Vellumo v0.24.14"}));
}

TEST_F(OpenProjectTest, ImportOfAnIdInTheLibraryAsksOpenOrCopy)
{
    const QString existing = saveInLibrary("same", "Existant");
    // The outside file carries the same id "same" as a library project. The grant lets the file
    // service read it.
    const QString outside = scratch.path() + "/Clef/apporte.vlmo";
    scratch.writeFile(outside, QByteArray::fromStdString(projectText("same", "Apporté")));
    grants->grantFile(outside);

    struct Case
    {
        OpenProjectUi::ChoixCollision choice;
        QString name;
        bool navigated;
        QStringList toasts;
    };
    // Cancelling does nothing and does not navigate. Opening the existing project navigates to the
    // library's copy, named "Existant". Importing as a copy navigates, names it with " (copie)"
    // and shows the success toast.
    const Case cases[] = {
        {OpenProjectUi::ChoixCollision::Annuler, "", false, {}},
        {OpenProjectUi::ChoixCollision::OuvrirExistant, "Existant", true, {}},
        {OpenProjectUi::ChoixCollision::ImporterCommeCopie, "Apporté (copie)", true, {"import.success"}},
    };
    for (const Case& c : cases) {
        ui.toasts.clear();
        int navigations = 0;
        auto connection = QObject::connect(model.get(), &ProjectModel::navigateToEditor, [&] { ++navigations; });
        // The picked file, then the collision answer, are queued for each pass; the connection is
        // dropped afterwards so counts do not add up across cases.
        backend->answer = {outside};
        ui.collisions.push_back(c.choice);
        wait(model->importProject());
        QObject::disconnect(connection);
        EXPECT_EQ(navigations, c.navigated ? 1 : 0);
        EXPECT_EQ(ui.toasts, c.toasts);
        if (!c.name.isEmpty()) {
            EXPECT_EQ(QString::fromStdString(jsonStringOr(model->currentProject()->metadata, "name", "")), c.name);
        }
    }
    // The question was asked once per case, and the library file's name is untouched after all
    // three.
    EXPECT_EQ(ui.collisionsAsked, 3);
    EXPECT_EQ(jsonStringOr(metadataIn(existing), "name", ""), "Existant");
}

TEST_F(OpenProjectTest, ImportOfAnIdWhoseLibraryFileIsGoneWritesItAsNew)
{
    // The library still has the id but its file is gone. The import then asks nothing and writes
    // the project as new under projectsDir/same.vlmo, named after the id. It ends clean with the
    // success toast.
    const QString gone = saveInLibrary("same", "Parti");
    QFile::remove(gone);
    const QString outside = scratch.path() + "/Clef/apporte.vlmo";
    scratch.writeFile(outside, QByteArray::fromStdString(projectText("same", "Apporté")));
    grants->grantFile(outside);
    backend->answer = {outside};
    wait(model->importProject());
    EXPECT_EQ(ui.collisionsAsked, 0);
    EXPECT_EQ(model->currentFilePath(), projectsDir() + "/same.vlmo");
    EXPECT_EQ(ui.toasts, QStringList{"import.success"});
    EXPECT_FALSE(model->isDirty());
}

TEST_F(OpenProjectTest, CancellingTheUnsavedQuestionLeavesEverything)
{
    const QString path = saveInLibrary("keep", "Gardé");
    open(path);
    // The edit makes the project dirty, so each operation below first asks whether to discard it.
    edit("#abcdef");
    const Template before = document.currentTemplate();
    using Operation = std::function<void()>;
    // The last three are run for their effect only; the first three must also answer false.
    const std::vector<std::pair<const char*, Operation>> operations = {
        {"new", [&] { EXPECT_FALSE(wait(model->newProject())); }},
        {"fromTemplate", [&] { EXPECT_FALSE(wait(model->newProjectFromTemplate(projectFile("tpl", "Modèle")))); }},
        {"open", [&] { EXPECT_FALSE(wait(model->openProject())); }},
        {"openPath", [&] { wait(model->openProjectFromPath(path)); }},
        {"import", [&] { wait(model->importProject()); }},
        {"close", [&] { wait(model->closeProject()); }},
    };
    // One refusal is queued per operation. After each, the document, the dirty flag and the bound
    // path are as before, and all six questions were asked.
    for (const auto& [name, run] : operations) {
        ui.confirmations.push_back(false);
        run();
        EXPECT_EQ(document.currentTemplate(), before) << name;
        EXPECT_TRUE(model->isDirty()) << name;
        EXPECT_EQ(model->currentFilePath(), path) << name;
    }
    EXPECT_EQ(ui.confirmationsAsked, 6);
}

TEST_F(OpenProjectTest, DuplicatingADirtyProjectSavesTheSourceThenEditsTheCopy)
{
    // The dirty source is saved first, so its file holds #111111. The copy's name prompt suggests
    // "Copie de Source". The copy then gets its own path, a new id and the given name, keeps the
    // edited content and ends clean.
    const QString source = saveInLibrary("src", "Source");
    open(source);
    edit("#111111");
    ui.names.push_back(QStringLiteral("La copie"));
    wait(model->duplicateProject());
    EXPECT_EQ(ui.namePrompts, QStringList{"Copie de Source"});
    EXPECT_EQ(parseJson(contentOf(source).toStdString()).at("canvas").value("backgroundColor", ""), "#111111");
    ASSERT_TRUE(model->currentFilePath());
    EXPECT_NE(*model->currentFilePath(), source);
    EXPECT_EQ(jsonStringOr(model->currentProject()->metadata, "name", ""), "La copie");
    EXPECT_NE(jsonStringOr(model->currentProject()->metadata, "id", ""), "src");
    EXPECT_EQ(document.currentTemplate().canvas.backgroundColor(), "#111111");
    EXPECT_FALSE(model->isDirty());
}

TEST_F(OpenProjectTest, NewProjectsRecordTheirFormatAndTemplate)
{
    // The blank project's project.created event carries "screen", the size as its format
    // ("1234x567", not a table entry) and a null from_template.
    wait(model->newProject({1234, 567, false, ContentType::Screen}));
    ProjectFile tpl = projectFile("tpl-1", "Modèle", {{"content_type", "video"}, {"tags", {"noël"}}});
    // The copy from a template records "tpl-1" as from_template. It takes the name given in the
    // options and stays unbound to any file.
    wait(model->newProjectFromTemplate(tpl, {std::nullopt, std::string("Mon projet")}));
    std::vector<Json> created;
    for (const auto& [type, payload] : spy.events())
        if (type == "project.created")
            created.push_back(payload);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(jsonStringOr(created[0], "content_type", ""), "screen");
    EXPECT_EQ(jsonStringOr(created[0], "format", ""), "1234x567");
    EXPECT_TRUE(created[0].at("from_template").is_null());
    EXPECT_EQ(jsonStringOr(created[1], "from_template", ""), "tpl-1");
    EXPECT_EQ(document.currentTemplate().name, "Mon projet");
    EXPECT_FALSE(model->currentProject());
}

TEST_F(OpenProjectTest, RenameTrimsAndFollowsTheMovedFile)
{
    const QString path = saveInLibrary("r", "Avant");
    open(path);
    // A name that trims to empty changes nothing. "  Après  " is trimmed, the file moves to
    // Après.vlmo, the model follows the new path and stays clean.
    wait(model->renameCurrentProject("   "));
    EXPECT_EQ(model->currentFilePath(), path);
    wait(model->renameCurrentProject("  Après  "));
    EXPECT_EQ(model->currentFilePath(), projectsDir() + "/Après.vlmo");
    EXPECT_EQ(jsonStringOr(model->currentProject()->metadata, "name", ""), "Après");
    EXPECT_FALSE(model->isDirty());
}

TEST_F(OpenProjectTest, ExportWritesACopyAndKeepsTheBinding)
{
    const QString path = saveInLibrary("e", "Exporté");
    open(path);
    // The edit before export must survive it: the export writes a copy elsewhere, the binding
    // stays on the library file, and the project stays dirty.
    edit();
    const QString target = scratch.path() + "/Clef/copie.vlmo";
    QDir().mkpath(QFileInfo(target).path());
    backend->answer = {target};
    EXPECT_TRUE(wait(model->exportCurrentProject()));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(ui.toasts, QStringList{"export.success {path=" + target + "}"});
    EXPECT_EQ(model->currentFilePath(), path);
    EXPECT_TRUE(model->isDirty());
    // An empty answer stands for a cancelled dialog, and export answers false.
    backend->answer = {};
    EXPECT_FALSE(wait(model->exportCurrentProject()));
}

// An export that fails says why, and leaves a copy exported earlier as it was.
TEST_F(OpenProjectTest, AFailedExportNamesItsCauseAndKeepsTheEarlierCopy)
{
    const QString path = saveInLibrary("x", "Exporté");
    open(path);
    const QString target = scratch.path() + "/Clef/copie.vlmo";
    QDir().mkpath(QFileInfo(target).path());
    backend->answer = {target};
    // A first export succeeds so that the later failed ones have an earlier copy to leave alone.
    ASSERT_TRUE(wait(model->exportCurrentProject()));
    const QByteArray earlier = contentOf(target);
    edit();
    const struct
    {
        const char* name;
        ServiceError::Kind kind;
        const char* toast;
    } rows[] = {
        {"full disk", ServiceError::Kind::DiskFull, "export.echecDisquePlein"},
        {"read-only disk", ServiceError::Kind::ReadOnly, "export.echecLectureSeule"},
        {"refused folder", ServiceError::Kind::AccessDenied, "export.echecAccesRefuse"},
        {"any other failure", ServiceError::Kind::Io, "export.echec"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ServiceError::Kind kind = row.kind;
        // The hook throws the row's error kind on writes only; every other file operation goes
        // through.
        files->fault = [kind](FileOp op, const QString& p, const QString&) {
            if (op == FileOp::Write)
                throw ServiceError(kind, QStringLiteral("cannot write ") + p);
        };
        ui.toasts.clear();
        // Each kind maps to its own toast, and the export's future throws. The earlier copy keeps
        // its bytes, and no .tmp file is left beside it.
        EXPECT_THROW(wait(model->exportCurrentProject()), std::exception);
        EXPECT_EQ(ui.toasts, QStringList {row.toast});
        EXPECT_EQ(contentOf(target), earlier);
        EXPECT_TRUE(tmpFilesIn(QFileInfo(target).path()).isEmpty());
    }
    // Cleared so the hook does not reach later tests.
    files->fault = nullptr;
}

// ---- bad input ----------------------------------------------------------------

TEST_F(OpenProjectTest, AnInvalidOrTooRecentImportShowsItsToastAndChangesNothing)
{
    struct Case
    {
        QByteArray content;
        QString toast;
    };
    // Text that is not JSON, and JSON that is not a project, both give import.invalid. The third
    // case takes a valid project text and replaces its "1.0" with "9.2"; the toast carries the
    // version found.
    const Case cases[] = {
        {"pas du json", "import.invalid"},
        {R"({"formatVersion":"1.0","metadata":{}})", "import.invalid"},
        {QByteArray::fromStdString(projectText("x", "Futur")).replace("\"1.0\"", "\"9.2\""),
            "import.formatTropRecent {version=9.2}"},
    };
    const QString path = saveInLibrary("here", "Ici");
    open(path);
    const Template before = document.currentTemplate();
    // The same file path is rewritten and granted again each pass. The open project and its
    // binding must come through every failure.
    for (const Case& c : cases) {
        ui.toasts.clear();
        const QString file = scratch.path() + "/Clef/mauvais.vlmo";
        scratch.writeFile(file, c.content);
        grants->grantFile(file);
        backend->answer = {file};
        wait(model->importProject());
        EXPECT_EQ(ui.toasts, QStringList{c.toast});
        EXPECT_EQ(document.currentTemplate(), before);
        EXPECT_EQ(model->currentFilePath(), path);
    }
}

// ---- following the library ------------------------------------------------------

TEST_F(OpenProjectTest, FollowsTagsStatusAndTrashOfItsOwnProject)
{
    const QString path = saveInLibrary("f", "Suivi");
    saveInLibrary("other", "Autre");
    open(path);
    // Tags written for the open project's id reach its metadata without marking it dirty. Tags
    // written for another id leave it alone.
    wait(service->ecrireEtiquettes("f", {"fête"}));
    wait(service->ecrireEtiquettes("other", {"ailleurs"}));
    settle();
    EXPECT_EQ(model->currentProject()->metadata.at("tags"), Json::array({"fête"}));
    EXPECT_FALSE(model->isDirty());

    // Sending its own project to the trash unbinds it and drops the project. The document's
    // content stays, and it counts as unsaved.
    wait(service->mettreALaCorbeille("f"));
    settle();
    EXPECT_FALSE(model->currentFilePath());
    EXPECT_FALSE(model->currentProject());
    EXPECT_TRUE(model->isDirty());
    // Nothing writes it back where it was.
    model->autoSaveTick();
    settle();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// ---- overlapping and failing writes ---------------------------------------------

TEST_F(OpenProjectTest, AnEditDuringAHeldWriteStaysDirty)
{
    const QString path = saveInLibrary("held", "Tenu");
    open(path);
    edit("#000001");
    // A closed gate makes the write hook block inside pass() until the gate opens, which holds the
    // save mid-write.
    Gate gate;
    gate.close();
    files->fault = [&](FileOp op, const QString&, const QString&) {
        if (op == FileOp::Write)
            gate.pass();
    };
    QFuture<bool> saving = model->saveProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.holding(); }, 5000));
    edit("#000002");
    // A tick while the write is pending does not start another.
    model->autoSaveTick();
    EXPECT_EQ(model->pendingWrites(), 1);
    gate.open();
    // The held save succeeds with the first edit only (#000001). The second edit was made after
    // the document was taken, so the project stays dirty.
    EXPECT_TRUE(wait(saving));
    files->fault = nullptr;
    EXPECT_TRUE(model->isDirty());
    EXPECT_EQ(parseJson(contentOf(path).toStdString()).at("canvas").value("backgroundColor", ""), "#000001");
    // The next tick writes the newer content and clears the dirty flag.
    model->autoSaveTick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isDirty(); }, 5000));
    EXPECT_EQ(parseJson(contentOf(path).toStdString()).at("canvas").value("backgroundColor", ""), "#000002");
}

TEST_F(OpenProjectTest, AFailedManualOrFirstSaveShowsAToastAndStaysDirty)
{
    // The hook fails every write with an I/O error whose message names a full disk.
    files->fault = [](FileOp op, const QString& path, const QString&) {
        if (op == FileOp::Write)
            throw ioFailure(QStringLiteral("No space left on device: ") + path);
    };
    wait(model->newProject());
    edit();
    ui.names.push_back(QStringLiteral("Premier"));
    // For a never-saved project the failure only shows as a toast, which arrives later; the
    // project stays dirty and unbound.
    wait(model->saveProject());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.toasts.size() == 1; }, 5000));
    EXPECT_EQ(ui.toasts, QStringList{"savePrompt.echec"});
    EXPECT_TRUE(model->isDirty());
    EXPECT_FALSE(model->currentFilePath());

    files->fault = nullptr;
    const QString path = saveInLibrary("m", "Manuel");
    // The never-saved project is still dirty, so opening needs a yes to discard it.
    ui.confirmations.push_back(true);
    open(path);
    edit();
    files->fault = [](FileOp op, const QString& path, const QString&) {
        if (op == FileOp::Write)
            throw ioFailure(QStringLiteral("No space left on device: ") + path);
    };
    // On a bound project the manual save's future throws. It shows the same toast and records
    // error.handled telemetry.
    QFuture<bool> failed = model->saveProject();
    EXPECT_THROW(wait(failed), std::exception);
    EXPECT_EQ(ui.toasts.last(), "savePrompt.echec");
    EXPECT_TRUE(model->isDirty());
    EXPECT_TRUE(spy.types().contains("error.handled"));

    // Saved at the next try: the failure no longer shows.
    files->fault = nullptr;
    // The failure toast stays shown until a save succeeds, which takes it down.
    EXPECT_EQ(ui.toastShown, "savePrompt.echec");
    EXPECT_TRUE(wait(model->saveProject()));
    EXPECT_TRUE(ui.toastShown.isEmpty());
}

TEST_F(OpenProjectTest, AFailedSaveNamesTheCauseTheUserCanActOn)
{
    const QString path = saveInLibrary("cause", "Cause");
    open(path);
    // Autosave must be on for the tick below to write.
    setSetting(AUTO_SAVE_KEY, "true");
    const struct
    {
        const char* name;
        ServiceError::Kind kind;
        const char* manual;
        const char* automatic;
        const char* colour;
    } rows[] = {
        {"full disk", ServiceError::Kind::DiskFull, "savePrompt.echecDisquePlein", "autoSave.echecDisquePlein", "#000001"},
        {"read-only disk", ServiceError::Kind::ReadOnly, "savePrompt.echecLectureSeule", "autoSave.echecLectureSeule",
         "#000002"},
        {"refused folder", ServiceError::Kind::AccessDenied, "savePrompt.echecAccesRefuse", "autoSave.echecAccesRefuse",
         "#000003"},
        {"any other failure", ServiceError::Kind::Io, "savePrompt.echec", "autoSave.echec", "#000004"},
    };
    // Each row edits to its own colour, because the previous row's successful save left the
    // project clean. Without a new edit the tick would have nothing to write.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ServiceError::Kind kind = row.kind;
        files->fault = [kind](FileOp op, const QString& p, const QString&) {
            if (op == FileOp::Write)
                throw ServiceError(kind, QStringLiteral("cannot write ") + p);
        };
        edit(row.colour);
        ui.toasts.clear();
        EXPECT_THROW(wait(model->saveProject()), std::exception);
        // A manual save names the cause with a savePrompt toast. The tick that follows names it
        // with the matching autoSave toast, and the project stays dirty.
        EXPECT_EQ(ui.toasts, QStringList {row.manual});
        model->autoSaveTick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui.toasts.size() == 2; }, 5000));
        EXPECT_EQ(ui.toasts.last(), row.automatic);
        EXPECT_TRUE(model->isDirty());

        // Saved at the next try: the cause no longer shows.
        files->fault = nullptr;
        EXPECT_TRUE(wait(model->saveProject()));
        EXPECT_TRUE(ui.toastShown.isEmpty());
    }
}

// Which file operation fails, and the system-style message its ioFailure carries.
struct DiskFault
{
    const char* name;
    FileOp op;
    const char* message;
};

// Runs the open-project fixture once per DiskFault value.
class AutosaveOnAFailingDisk : public OpenProjectTest, public ::testing::WithParamInterface<DiskFault>
{
};

TEST_P(AutosaveOnAFailingDisk, KeepsTheFileAndTheChangesAndRecovers)
{
    const QString path = saveInLibrary("disk", "Disque");
    open(path);
    setSetting(AUTO_SAVE_KEY, "true");
    const QByteArray before = contentOf(path);
    edit("#ff0000");
    const DiskFault fault = GetParam();
    // Failing on Rename as well as Write covers both steps of a write: the file and any .tmp must
    // be left as they were either way.
    files->fault = [fault](FileOp op, const QString& p, const QString&) {
        if (op == fault.op)
            throw ioFailure(QString::fromUtf8(fault.message) + ": " + p);
    };
    LogCapture log;
    model->autoSaveTick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.toasts.isEmpty(); }, 5000));
    // Whatever the message, an ioFailure gives only the generic autoSave.echec toast.
    EXPECT_EQ(ui.toasts, QStringList{"autoSave.echec"});
    // Exactly one error line is logged. The failure is also reported as error.handled with code
    // E_AUTOSAVE.
    EXPECT_EQ(log.count("[Vellumo:AutoSave] Erreur de sauvegarde automatique :"), 1);
    bool reported = false;
    for (const auto& [type, payload] : spy.events())
        reported = reported || (type == "error.handled" && jsonStringOr(payload, "code", "") == "E_AUTOSAVE");
    EXPECT_TRUE(reported);
    EXPECT_TRUE(model->isDirty());
    EXPECT_EQ(contentOf(path), before);
    EXPECT_TRUE(tmpFilesIn(projectsDir()).isEmpty()) << tmpFilesIn(projectsDir()).join(',').toStdString();
    EXPECT_TRUE(model->autoSaveRunning());

    // Closing still asks.
    ui.confirmations.push_back(false);
    wait(model->closeProject());
    EXPECT_EQ(ui.confirmationsAsked, 1);

    files->fault = nullptr;
    // The failure toast stays up until a tick succeeds. That tick logs one success line, takes the
    // toast down and writes the edit.
    EXPECT_EQ(ui.toastShown, "autoSave.echec");
    model->autoSaveTick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isDirty(); }, 5000));
    EXPECT_EQ(log.count("[Vellumo:AutoSave] Sauvegarde automatique effectuée"), 1);
    EXPECT_TRUE(ui.toastShown.isEmpty());
    EXPECT_EQ(parseJson(contentOf(path).toStdString()).at("canvas").value("backgroundColor", ""), "#ff0000");
}

INSTANTIATE_TEST_SUITE_P(OpenProject, AutosaveOnAFailingDisk,
    ::testing::Values(DiskFault{"NoSpaceOnWrite", FileOp::Write, "No space left on device"},
        DiskFault{"ReadOnlyOnWrite", FileOp::Write, "Read-only file system"},
        DiskFault{"NoSpaceOnRename", FileOp::Rename, "No space left on device"},
        DiskFault{"ReadOnlyOnRename", FileOp::Rename, "Read-only file system"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenProjectTest, AnOlderThumbnailFinishingLateIsDropped)
{
    const QString path = saveInLibrary("th", "Vignette");
    open(path);
    std::vector<std::shared_ptr<QPromise<QByteArray>>> renders;
    // Each render records the background colour it was given and returns an unfinished future. The
    // test keeps these futures so it can finish them in the order it chooses.
    render = [&](const Template& t) {
        thumbnails << QString::fromStdString(t.canvas.backgroundColor().value_or(""));
        auto p = std::make_shared<QPromise<QByteArray>>();
        p->start();
        renders.push_back(p);
        return p->future();
    };
    storedThumbnails.clear();
    edit("#000001");
    wait(model->saveProject());
    edit("#000002");
    wait(model->saveProject());
    ASSERT_EQ(renders.size(), 2u);
    const auto finish = [](std::shared_ptr<QPromise<QByteArray>>& p, const QByteArray& png) {
        p->addResult(png);
        p->finish();
    };
    // The newer render finishes first and the older one last. Only the newer result is stored, as
    // "th:new" (project id, then bytes); the late older one is dropped.
    finish(renders[1], "new");
    settle();
    finish(renders[0], "old");
    settle();
    EXPECT_EQ(storedThumbnails, QStringList{"th:new"});
}

// ---- closing through the model -----------------------------------------------------

TEST_F(OpenProjectTest, TheCloseHandlerAsksOnlyWhenThereAreUnsavedChanges)
{
    int destroyed = 0, held = 0;
    // The callbacks only count calls, so the test can see what the handler chose.
    ProjectModel::ActionsFenetre actions;
    actions.retenir = [&] { ++held; };
    actions.terminerSession = [] { return QtFuture::makeReadyFuture(); };
    actions.detruire = [&] {
        ++destroyed;
        return true;
    };
    actions.quitterDeForce = [] {};
    const auto handler = model->gestionnaireFermeture(actions);
    edit();
    ui.confirmations.push_back(false);
    // With a dirty project and a refusal, the handler asks once and holds the window. It destroys
    // nothing and leaves the project dirty.
    handler();
    settle();
    EXPECT_EQ(ui.confirmationsAsked, 1);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(model->isDirty());

    // With a yes, the window is destroyed, though only after the handler's asynchronous steps run.
    ui.confirmations.push_back(true);
    handler();
    ASSERT_TRUE(QTest::qWaitFor([&] { return destroyed == 1; }, 5000));
}

TEST_F(OpenProjectTest, ClosingDuringASaveEndsAfterTheQueuedWrite)
{
    const QString path = saveInLibrary("q", "File");
    open(path);
    edit("#0000ff");
    Gate gate;
    gate.close();
    files->fault = [&](FileOp op, const QString&, const QString&) {
        if (op == FileOp::Write)
            gate.pass();
    };
    // The save is not awaited; its write blocks at the gate.
    model->saveProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.holding(); }, 5000));
    // The window goes; the library thread is joined within its limit and
    // the write it holds completes first.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.open();
    });
    EXPECT_TRUE(library.shutdown(std::chrono::milliseconds(5000)));
    release.join();
    EXPECT_EQ(parseJson(contentOf(path).toStdString()).at("canvas").value("backgroundColor", ""), "#0000ff");
    EXPECT_TRUE(tmpFilesIn(projectsDir()).isEmpty());
}
