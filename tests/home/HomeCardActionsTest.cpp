/*
 * Tests HomeCardActions, which serves a project card: its menu, renaming, status changes,
 * publishing and deletion. The fixture gives it hooks that record toasts and hold on to the
 * confirmation props and status callbacks instead of answering them, so each test decides when a
 * confirmation happens. The HomeActions stubs record opened paths, navigations and publish-on-load
 * flags. An `opening` function, when set, decides whether opening a project fails. Each test
 * builds a fresh HomeCardActions with `make`, over the fixture's store, list model and library
 * folders.
 */
#include "home/HomeCardActions.h"

#include "HomeFlowTestSupport.h"

#include "document/ProjectFileReader.h"
#include "kit/ConfirmModal.h"
#include "kit/PromptModal.h"
#include "projects/DossiersBibliotheque.h"
#include "projects/ProjectTags.h"
#include "support/LogCapture.h"

#include <QPromise>
#include <QTemporaryDir>

namespace vellumo::test {
namespace {

class HomeCardActionsTest : public HomeFlowTest
{
protected:
    HomeCardActions::Hooks hooks()
    {
        HomeCardActions::Hooks h;
        h.showToast = [this](const QString& text) { toasts << text; };
        // The props are kept and not answered; a test confirms by calling their onConfirm itself.
        h.ask = [this](ConfirmModalProps props) { asked = std::move(props); };
        h.prompt = [](PromptModalProps) {};
        // Holds the confirmation callback, so a status change that needs confirming waits until
        // the test runs it.
        h.confirmStatus = [this](std::function<void()> confirmed) { statusConfirmed = std::move(confirmed); };
        h.startRename = [](const QString&) {};
        h.askFiling = [](const QString&) {};
        return h;
    }

    // Every action given, each recording what it was asked.
    HomeActions allActions()
    {
        HomeActions a;
        a.openProjectFromPath = [this](const QString& path) {
            opened << path;
            // If `opening` is set it supplies the future, which lets a test make the open fail;
            // otherwise the open succeeds at once.
            return opening ? opening() : QtFuture::makeReadyFuture();
        };
        a.navigateToEditor = [this] { ++navigations; };
        a.setOpenPublishOnLoad = [this](bool on) { publishOnLoad.push_back(on); };
        a.exportPng = [](const ProjectEntry&) {};
        a.exportPreview = [](const ProjectEntry&) {};
        a.runShell = [](const QString&, const QStringList&) {};
        return a;
    }

    std::unique_ptr<HomeCardActions> make(HomeActions actions)
    {
        return std::make_unique<HomeCardActions>(projets, model, folders, std::move(actions), hooks());
    }

    // Folder tags are written through the project store. The other two callbacks do nothing.
    DossiersBibliotheque folders {[this](const QString& id, const QStringList& tags) { return projets.ecrireEtiquettes(id, tags); },
        [] {}, [] {}};
    QStringList toasts;
    std::optional<ConfirmModalProps> asked;
    std::function<void()> statusConfirmed;
    QStringList opened;
    std::function<QFuture<void>()> opening;
    int navigations = 0;
    std::vector<bool> publishOnLoad;
};

// Each item's name is listed with "-" added when it has no run function, meaning it is disabled. A
// missing file drops duplicate, the exports and publish. A filed project adds unfile. Shown
// publication filters add publish. Without HomeActions, the entries that rely on them are
// disabled, while rename, file, duplicate and delete keep their run function.
TEST_F(HomeCardActionsTest, TheCardMenuOffersWhatTheProjectAllows)
{
    ProjectEntry present;
    present.id = QStringLiteral("p1");
    ProjectEntry filed = present;
    filed.tags = {tagDossier(QStringLiteral("Salons"))};
    ProjectEntry missing = present;
    missing.file_missing = true;
    // Every std::function in this bundle is empty.
    HomeActions none;

    const struct
    {
        const char* name;
        const ProjectEntry& project;
        bool publication;
        bool withActions;
        // Each entry, "-" after a disabled one.
        QStringList items;
    } cases[] = {
        {"present", present, false, true,
            {"home-menu-rename", "home-menu-file", "home-menu-duplicate", "home-menu-export-png",
                "home-menu-export-preview", "home-menu-explorer", "home-menu-delete"}},
        {"filed", filed, false, true,
            {"home-menu-rename", "home-menu-file", "home-menu-unfile", "home-menu-duplicate", "home-menu-export-png",
                "home-menu-export-preview", "home-menu-explorer", "home-menu-delete"}},
        // A missing file can only be renamed, filed, looked for or taken out.
        {"missing", missing, true, true,
            {"home-menu-rename", "home-menu-file", "home-menu-explorer", "home-menu-delete"}},
        {"publication shown", present, true, true,
            {"home-menu-rename", "home-menu-file", "home-menu-duplicate", "home-menu-export-png",
                "home-menu-export-preview", "home-menu-publish", "home-menu-explorer", "home-menu-delete"}},
        // What the program did not hand in shows disabled.
        {"no actions", present, true, false,
            {"home-menu-rename", "home-menu-file", "home-menu-duplicate", "home-menu-export-png-",
                "home-menu-export-preview-", "home-menu-publish-", "home-menu-explorer-", "home-menu-delete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on the model before the actions are built, since the menu is expected to follow this
        // setting.
        model.setPublicationFiltersShown(c.publication);
        auto actions = make(c.withActions ? allActions() : none);
        QStringList items;
        for (const CardMenuItem& item : actions->menuItems(c.project))
            items << QString::fromLatin1(item.name) + (item.run ? "" : "-");
        EXPECT_EQ(items, c.items);
    }
}

TEST_F(HomeCardActionsTest, ARenameIsCommittedOnceForTheCardBeingEdited)
{
    saveProject("p1", "Avant");
    saveProject("p2", "Autre");
    listAgain([&] { return model.rows().size() == 2; });
    auto actions = make(allActions());
    actions->beginRename("p1");
    EXPECT_TRUE(actions->renaming());
    // Another card's editor, then blanks, leave the name alone.
    actions->commitRename("p2", QStringLiteral("Intrus"));
    EXPECT_TRUE(actions->renaming());
    // The name is trimmed before it is stored, and this commit ends the rename.
    actions->commitRename("p1", QStringLiteral("  Après  "));
    EXPECT_FALSE(actions->renaming());
    // Enter then the loss of focus: the second end changes nothing.
    actions->commitRename("p1", QStringLiteral("Encore"));
    // The model shows the new name at once, while the store is written later, which is why
    // listAgain waits for it.
    EXPECT_EQ(model.find("p1")->entry.name, QStringLiteral("Après"));
    listAgain([&] { return stored("p1") && stored("p1")->name == QStringLiteral("Après"); });
    EXPECT_EQ(stored("p2")->name, QStringLiteral("Autre"));
}

TEST_F(HomeCardActionsTest, LeavingAPublishedStatusWaitsForTheAnswer)
{
    saveProject("p1", "Mariage");
    // Sets the status directly in the database, so the project starts out published.
    exec(QStringLiteral("UPDATE projects SET status = 'published' WHERE id = 'p1'"));
    listAgain([&] { return model.find("p1") && model.find("p1")->entry.status == ProjectStatus::Published; });
    auto actions = make(allActions());
    // Choosing the status it already has asks nothing.
    actions->chooseStatus("p1", ProjectStatus::Published, ProjectStatus::Published);
    EXPECT_FALSE(statusConfirmed);
    actions->chooseStatus("p1", ProjectStatus::Published, ProjectStatus::Draft);
    ASSERT_TRUE(statusConfirmed);
    // Gives time for a write that should not happen before the answer; the stored status must
    // still be published.
    QTest::qWait(50);
    EXPECT_EQ(stored("p1")->status, ProjectStatus::Published);
    statusConfirmed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.find("p1")->entry.status == ProjectStatus::Draft; }, 5000));
    EXPECT_EQ(stored("p1")->status, ProjectStatus::Draft);

    // From a draft, the choice is written at once.
    statusConfirmed = nullptr;
    // Leaving a draft needs no confirmation and is written straight away.
    actions->chooseStatus("p1", ProjectStatus::Draft, ProjectStatus::Validated);
    EXPECT_FALSE(statusConfirmed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.find("p1")->entry.status == ProjectStatus::Validated; }, 5000));
}

TEST_F(HomeCardActionsTest, APublishThatCannotOpenTakesBackTheDialogAndSaysWhy)
{
    const QString path = saveProject("p1", "Mariage");
    listAgain([&] { return model.find("p1") != nullptr; });
    // Every open attempt fails with a FormatTropRecentErreur.
    opening = [] {
        QPromise<void> failing;
        failing.start();
        failing.setException(std::make_exception_ptr(FormatTropRecentErreur("9.0")));
        failing.finish();
        return failing.future();
    };
    auto actions = make(allActions());
    LogCapture log;
    actions->publish("p1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.isEmpty(); }, 5000));
    EXPECT_EQ(opened, QStringList{path});
    // Publish-on-load is set and then reset after the failed open, the editor is not shown, and
    // the toast names the project.
    EXPECT_EQ(publishOnLoad, (std::vector<bool>{true, false}));
    EXPECT_EQ(navigations, 0);
    EXPECT_TRUE(toasts[0].contains(QStringLiteral("Mariage"))) << toasts[0].toStdString();
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:Accueil] ouverture du projet impossible :")), 1);

    // It opens: the editor shows, the dialog stays asked for.
    opening = nullptr;
    publishOnLoad.clear();
    // When the open succeeds, the editor is shown and publish-on-load stays set.
    actions->publish("p1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigations == 1; }, 5000));
    EXPECT_EQ(publishOnLoad, std::vector<bool>{true});
}

// A file gone from the disk and one out of reach (a drive not plugged in, a
// folder the program may not open) are both taken off the list only, but
// the question says which: the second may well still be there.
TEST_F(HomeCardActionsTest, DeletingAsksFirstByWhetherTheFileIsThere)
{
    saveProject("p1", "Présent");
    const QString gone = saveProject("p2", "Parti");
    ASSERT_TRUE(QFile::remove(gone));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // p3's file has to lie outside the home folder for its row to be marked unreachable.
    ASSERT_FALSE(elsewhere.path().startsWith(PlatformPaths::home()));
    // A file the program may not read: its row is there, the file too.
    const QString away = elsewhere.path() + "/Ailleurs.vlmo";
    QFile file(away);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(projectText("p3", "Ailleurs")));
    file.close();
    // Inserted directly with the path as a bound parameter, so the row points at the file outside
    // the home folder.
    exec(QStringLiteral("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES ('p3', 'Ailleurs', ?, "
                        "'2024-01-01', '2024-01-01')"),
        {away});
    listAgain([&] { return model.rows().size() == 3; });
    ASSERT_TRUE(model.find("p3")->entry.file_unreachable);
    auto actions = make(allActions());
    int ends = 0;
    QObject::connect(actions.get(), &HomeCardActions::deletionFinished, actions.get(), [&] { ++ends; });
    // Each row gives the translation keys of the title, message and confirm label, and whether the
    // project ends in the trash: only the present file does.
    const struct
    {
        const char* id;
        const char* title;
        const char* message;
        const char* confirm;
        bool trashed;
    } cases[] = {
        {"p1", "trash.moveToTrash", "trash.moveToTrashMessage", "layers.deleteTitle", true},
        {"p2", "home.fileMissing", "home.fileMissingDeleteMessage", "layers.deleteTitle", false},
        {"p3", "home.fileUnreachable", "home.fileUnreachableDeleteMessage", "repatriation.confirmRemoveConfirm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        asked.reset();
        const int before = ends;
        actions->askDelete(QString::fromLatin1(c.id));
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->title.key().toStdString(), c.title);
        ASSERT_EQ(asked->message.size(), 1u);
        EXPECT_EQ(asked->message[0].key().toStdString(), c.message);
        EXPECT_EQ(asked->confirmLabel.key().toStdString(), c.confirm);
        // Nothing goes before the answer.
        QTest::qWait(20);
        EXPECT_TRUE(stored(QString::fromLatin1(c.id)));
        asked->onConfirm();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ends == before + 1; }, 5000));
        EXPECT_FALSE(stored(QString::fromLatin1(c.id)));
        // Scans the trash list for this id.
        bool inTrash = false;
        for (const ProjectEntry& e : wait(projets.listerCorbeille()))
            inTrash |= e.id == QLatin1String(c.id);
        EXPECT_EQ(inTrash, c.trashed);
    }
    // Removing the unreachable row leaves its file on disk.
    EXPECT_TRUE(QFile::exists(away));
}

// What the question says, in every language: a file out of reach is not
// called missing, and its entry alone is said to go.
TEST_F(HomeCardActionsTest, TheQuestionForAFileOutOfReachDoesNotCallItGone)
{
    struct Case
    {
        const char* language;
        const char* missing;
        // Words the text for a file out of reach says: the file may be on a
        // drive not connected, and only the entry goes.
        std::vector<const char*> said;
    };
    const Case cases[] = {
        {"fr", "introuvable", {"disque", "branché", "Seule l'entrée"}},
        {"en", "cannot be found", {"drive", "not connected", "Only the entry"}},
        {"es", "No se encuentra", {"disco", "conectado", "Solo se quita la entrada"}},
        {"de", "nicht zu finden", {"Laufwerk", "angeschlossen", "Nur der Eintrag"}},
        {"it", "non si trova", {"disco", "collegato", "solo la voce"}},
        {"pt", "não foi encontrado", {"disco", "ligado", "Só a entrada"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Switches the language before reading the two delete messages in it.
        translations().changeLanguage(QString::fromLatin1(c.language));
        const QString unreachable = I18n::t(QStringLiteral("home.fileUnreachableDeleteMessage"));
        const QString missing = I18n::t(QStringLiteral("home.fileMissingDeleteMessage"));
        EXPECT_TRUE(missing.contains(QString::fromUtf8(c.missing))) << missing.toStdString();
        EXPECT_FALSE(unreachable.contains(QString::fromUtf8(c.missing))) << unreachable.toStdString();
        for (const char* word : c.said)
            EXPECT_TRUE(unreachable.contains(QString::fromUtf8(word))) << word << " in " << unreachable.toStdString();
        // The two titles must also differ in each language.
        EXPECT_NE(I18n::t(QStringLiteral("home.fileUnreachable")), I18n::t(QStringLiteral("home.fileMissing")));
    }
    // Restores French so later tests see the default language.
    translations().changeLanguage(QStringLiteral("fr"));
}

} // namespace
} // namespace vellumo::test
