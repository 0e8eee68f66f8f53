#include "home/HomePage.h"

#include "ProjectsUiTestSupport.h"

#include "controls/MultiSelection.h"
#include "document/ProjectFileReader.h"
#include "controls/SelectionBar.h"
#include "controls/ShortcutsModal.h"
#include "frame/base/ConfirmModal.h"
#include "frame/base/Toast.h"
#include "home/HomeLibraryModel.h"
#include "home/ProjectCardListModel.h"
#include "imaging/FileThumbnailLoader.h"
#include "live/DeepLinkModel.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

namespace vellumo::test {
namespace {

QFuture<void> failing(std::exception_ptr error)
{
    QPromise<void> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

// A step of the home screen's start (a listing, the re-index) held until the
// test lets it go, to order the steps as a slow disk would.
class HeldStep
{
public:
    template <class T>
    QFuture<T> pass(std::function<QFuture<T>()> step)
    {
        if (!m_holding)
            return step();
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        m_waiting.push_back([promise, step] {
            step().then([promise](T value) {
                promise->addResult(std::move(value));
                promise->finish();
            });
        });
        return promise->future();
    }
    void hold() { m_holding = true; }
    void release()
    {
        m_holding = false;
        for (auto& go : std::exchange(m_waiting, {}))
            go();
    }

private:
    bool m_holding = false;
    std::vector<std::function<void()>> m_waiting;
};

class HomePageTest : public ProjectsUiTest
{
protected:
    void TearDown() override
    {
        delete home;
        home = nullptr;
        ProjectsUiTest::TearDown();
    }

    HomeLibraryModel::Sources sources()
    {
        HomeLibraryModel::Sources s;
        s.listProjects = [this] {
            return listing.pass<std::vector<ProjectEntry>>([this] { return projets.listerProjets(); });
        };
        // Re-indexing only where a test asks for it.
        s.reindex = [this] {
            if (!reindexes)
                return QtFuture::makeReadyFuture(0);
            return reindexing.pass<int>([this] { return projets.reindexer(); });
        };
        s.listTrash = [this] { return projets.listerCorbeille(); };
        s.listPublishedEvents = [this] { return projets.listerEvenementsPublies(); };
        return s;
    }

    void show(bool untilLoaded = true)
    {
        if (!actions.openProjectFromPath)
            actions.openProjectFromPath = [this](const QString& path) {
                opened << path;
                return QtFuture::makeReadyFuture();
            };
        actions.navigateToEditor = [this] { ++navigations; };
        actions.logDeepLink = [this](const QString& line) { trace << line; };
        home = new HomePage({projets, model, thumbnails, &links}, actions);
        window->setCentralWidget(home);
        window->resize(1200, 800);
        if (untilLoaded)
            waitLoaded();
    }

    void waitLoaded()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.loaded(); }, 10000));
        settle();
    }

    // Waits for the list to settle after a gesture that refreshes it.
    void waitForList(const std::function<bool()>& done)
    {
        EXPECT_TRUE(QTest::qWaitFor(done, 10000));
        settle();
    }

    int rowOf(const QString& id) const { return home->cards()->rowOf(id); }

    void click(const QString& id, ProjectCardDelegate::Part part)
    {
        const int row = rowOf(id);
        ASSERT_GE(row, 0) << id.toStdString();
        QTest::mouseClick(home->grid()->viewport(), Qt::LeftButton, {}, home->partRect(row, part).center());
        settle();
    }

    QPushButton* menuItem(const char* name) const
    {
        return home->cardMenu() ? home->cardMenu()->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }

    HeldStep listing;
    HeldStep reindexing;
    bool reindexes = false;
    HomeActions actions;
    HomeLibraryModel model {sources(), {[](const QString&) { return std::optional<QString>(); }, [](const QString&, const QString&) {}}};
    FileThumbnailLoader thumbnails {&readWholeFile};
    DeepLinkModel links;
    HomePage* home = nullptr;
    QStringList trace;
    QStringList opened;
    int navigations = 0;
};

TEST_F(HomePageTest, ListsTheLibraryAndOpensACardByClickOrKey)
{
    const QString first = saveProject("p1", "Mariage");
    saveProject("p2", "Salon");
    show();
    EXPECT_EQ(home->cards()->rowCount(), 2);

    click("p1", ProjectCardDelegate::Part::Card);
    EXPECT_EQ(opened, QStringList{first});
    EXPECT_EQ(navigations, 1);

    home->grid()->setCurrentIndex(home->cards()->index(rowOf("p2"), 0));
    QTest::keyClick(home->grid(), Qt::Key_Return);
    settle();
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(HomePageTest, TheHelpKeyOpensTheShortcutsOutsideFieldsOnly)
{
    show();
    QTest::keyClicks(home->searchField(), QStringLiteral("?"));
    settle();
    EXPECT_TRUE(window->findChildren<ShortcutsModal*>().isEmpty());
    EXPECT_EQ(home->searchField()->text(), QStringLiteral("?"));
    home->setFocus();
    QTest::keyClick(home, '?');
    settle();
    EXPECT_EQ(window->findChildren<ShortcutsModal*>().size(), 1);
}

TEST_F(HomePageTest, AFailedOpeningStaysHomeAndSaysWhy)
{
    saveProject("p1", "Mariage");
    actions.openProjectFromPath = [](const QString&) -> QFuture<void> {
        return failing(std::make_exception_ptr(FormatTropRecentErreur("9.0")));
    };
    show();
    LogCapture log;
    click("p1", ProjectCardDelegate::Part::Card);
    EXPECT_EQ(navigations, 0);
    ASSERT_TRUE(home->toast());
    EXPECT_EQ(home->toast()->messageText(),
        QStringLiteral("« Mariage » n'a pas pu être ouvert : il vient d'une version plus récente d'Vellumo. Mettez à jour Vellumo."));
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:Accueil] ouverture du projet impossible :")), 1);
}

TEST_F(HomePageTest, DeletingAPresentProjectMovesItToTheTrash)
{
    saveProject("p1", "Mariage");
    show();
    click("p1", ProjectCardDelegate::Part::Menu);
    ASSERT_TRUE(menuItem("home-menu-delete"));
    menuItem("home-menu-delete")->click();
    settle();
    ASSERT_TRUE(home->question());
    home->question()->confirmButton()->click();
    waitForList([&] { return model.rows().empty() && model.trashCount() == 1; });
    EXPECT_EQ(wait(projets.listerCorbeille()).size(), 1u);
}

TEST_F(HomePageTest, RemovingAMissingFileLeavesAFilePutBackInPlace)
{
    const QString path = saveProject("p1", "Mariage");
    const QByteArray content = contentOf(path);
    ASSERT_TRUE(QFile::remove(path));
    show();
    ASSERT_TRUE(model.find("p1") && model.find("p1")->entry.file_missing);
    // A missing file's card does not open.
    click("p1", ProjectCardDelegate::Part::Card);
    EXPECT_TRUE(opened.isEmpty());

    click("p1", ProjectCardDelegate::Part::Menu);
    ASSERT_TRUE(menuItem("home-menu-delete"));
    EXPECT_FALSE(menuItem("home-menu-duplicate"));
    menuItem("home-menu-delete")->click();
    settle();
    ASSERT_TRUE(home->question());
    // The drive comes back while the question is open.
    scratch.writeFile(path, content);
    home->question()->confirmButton()->click();
    waitForList([&] { return model.rows().empty(); });
    EXPECT_TRUE(fileExists(path));
    EXPECT_TRUE(wait(projets.listerCorbeille()).empty());
}

TEST_F(HomePageTest, ABulkDeletionKeepsOnlyTheFailedProjectSelected)
{
    saveProject("p1", "Un");
    saveProject("p2", "Deux");
    saveProject("p3", "Trois");
    show();
    files->fault = [](FileOp op, const QString& path, const QString&) {
        if ((op == FileOp::Rename || op == FileOp::RenameNoReplace || op == FileOp::Copy) && path.contains("Deux"))
            throw ioFailure(QStringLiteral("fichier verrouillé"));
    };
    LogCapture log;
    QTest::mouseClick(home->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(home->selection()->selectionMode());
    QTest::mouseClick(home->selectionBar()->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(home->selection()->selectedIds().size(), 3);
    QTest::mouseClick(home->selectionBar()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(home->question());
    bool finished = false;
    QObject::connect(home, &HomePage::deletionFinished, home, [&] { finished = true; });
    home->question()->confirmButton()->click();
    waitForList([&] { return finished && model.rows().size() == 1; });
    EXPECT_TRUE(home->selection()->selectionMode());
    EXPECT_EQ(home->selection()->selectedIds(), QStringList{"p2"});
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:Home] Suppression groupee echouee pour p2")), 1);
}

TEST_F(HomePageTest, RenamingInTheCardKeepsTheNewName)
{
    const QString path = saveProject("p1", "Avant");
    show();
    home->startRename("p1");
    settle();
    auto* editor = home->grid()->findChild<QLineEdit*>("home-rename");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("Avant"));
    editor->setText(QStringLiteral("  Après  "));
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(model.find("p1")->entry.name, QStringLiteral("Après"));
    waitForList([&] { return model.find("p1") && model.find("p1")->entry.file_path != path; });
    EXPECT_EQ(model.find("p1")->entry.name, QStringLiteral("Après"));
}

TEST_F(HomePageTest, ImportingThreeFilesStopsAtTheFailingSecond)
{
    for (const char* id : {"i1", "i2", "i3"})
        scratch.writeFile(scratch.path() + "/in/" + id + ".vlmo", QByteArray::fromStdString(projectText(id, std::string("Imp ") + id)));
    actions.chooseImportFiles = [this] {
        return QtFuture::makeReadyFuture(QStringList{scratch.path() + "/in/i1.vlmo", scratch.path() + "/in/i2.vlmo",
            scratch.path() + "/in/i3.vlmo"});
    };
    show();
    files->fault = [](FileOp op, const QString& path, const QString&) {
        if (op == FileOp::Write && path.contains("i2"))
            throw ioFailure(QStringLiteral("disque plein"));
    };
    LogCapture log;
    bool finished = false;
    QObject::connect(home, &HomePage::importFinished, home, [&] { finished = true; });
    QTest::mouseClick(home->importButton(), Qt::LeftButton);
    waitForList([&] { return finished && model.rows().size() == 1; });
    EXPECT_EQ(model.rows()[0].entry.id, QStringLiteral("i1"));
    ASSERT_TRUE(home->question());
    QString report;
    for (QLabel* l : home->question()->findChildren<QLabel*>())
        report += l->text() + '\n';
    // The failing second and the third, never tried, were both not added.
    EXPECT_TRUE(report.contains(QStringLiteral("2 fichier(s) non ajouté(s)"))) << report.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:Accueil] import interrompu :")), 1);
    EXPECT_FALSE(fileExists(projectsDir() + "/i3.vlmo"));
}

TEST_F(HomePageTest, ImportReportsWhatIsAlreadyThereAndKeepsOutsideIdsInside)
{
    saveProject("p1", "Mariage");
    scratch.writeFile(scratch.path() + "/in/copy.vlmo", QByteArray::fromStdString(projectText("p1", "Mariage")));
    scratch.writeFile(scratch.path() + "/in/escape.vlmo", QByteArray::fromStdString(projectText("../../x", "Évadé")));
    scratch.writeFile(scratch.path() + "/in/broken.vlmo", "{ not a project");
    actions.chooseImportFiles = [this] {
        return QtFuture::makeReadyFuture(QStringList{scratch.path() + "/in/copy.vlmo", scratch.path() + "/in/escape.vlmo",
            scratch.path() + "/in/broken.vlmo"});
    };
    show();
    bool finished = false;
    QObject::connect(home, &HomePage::importFinished, home, [&] { finished = true; });
    QTest::mouseClick(home->importButton(), Qt::LeftButton);
    waitForList([&] { return finished && model.rows().size() == 2; });
    ASSERT_TRUE(home->question());
    QString report;
    for (QLabel* l : home->question()->findChildren<QLabel*>())
        report += l->text() + '\n';
    EXPECT_TRUE(report.contains(QStringLiteral("Déjà dans la bibliothèque (1) : Mariage"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Fichiers illisibles (1) : broken.vlmo"))) << report.toStdString();
    for (const HomeRow& row : model.rows()) {
        EXPECT_NE(row.entry.id, QStringLiteral("../../x"));
        EXPECT_TRUE(row.entry.file_path.startsWith(projectsDir())) << row.entry.file_path.toStdString();
    }
    EXPECT_FALSE(fileExists(QDir(projectsDir() + "/../..").absoluteFilePath("x.vlmo")));
}

TEST_F(HomePageTest, AnOpenLinkOpensTheProjectOrFallsBackOnItsMask)
{
    const QString path = saveProject("p1", "Mariage");
    const MaskReference mask{QStringLiteral("ev1"), QStringLiteral("Salon"), QStringLiteral("m1"), CaptureMode::Gif};
    links.setPendingOpenProject(QStringLiteral("p1"));
    links.setMasqueDeSecours(mask);
    show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigations == 1; }, 5000));
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_FALSE(links.pendingOpenProject());
    EXPECT_FALSE(links.masqueDeSecours());
    ASSERT_TRUE(links.masqueDOrigine());
    EXPECT_EQ(*links.masqueDOrigine(), (MasqueDOrigine{QStringLiteral("p1"), QStringLiteral("ev1"), {{CaptureMode::Gif, QStringLiteral("m1")}}}));
    EXPECT_TRUE(trace.contains(QStringLiteral("[DL-HOME] Deep link en attente détecté au montage: p1")));
    EXPECT_TRUE(trace.contains(QStringLiteral("[DL-HOME] useEffect monté, pendingOpenProject: null projectsLoaded: true")));

    // Missing, with a fallback mask: the mask-to-edit flow is asked.
    links.setMasqueDeSecours(mask);
    links.setPendingOpenProject(QStringLiteral("gone"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return links.pendingImportMasque().has_value(); }, 5000));
    EXPECT_EQ(links.pendingImportMasque()->raison, QStringLiteral("projet-introuvable"));
    EXPECT_EQ(links.pendingImportMasque()->mask, mask);
    EXPECT_TRUE(home->notFoundAlert()->isHidden());

    // Missing, without one: the alert.
    links.setPendingOpenProject(QStringLiteral("gone-too"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return home->notFoundAlert()->isVisible(); }, 5000));
    EXPECT_EQ(navigations, 1);
}

// An open link whose project file lies in the projects folder without an
// entry yet (a cold start before the re-index): it waits for the re-index
// instead of saying the project is missing, whether the listing or the
// re-index ends first.
TEST_F(HomePageTest, AnOpenLinkWaitsForTheStartReindex)
{
    reindexes = true;
    for (const bool listingFirst : {true, false}) {
        SCOPED_TRACE(listingFirst ? "listing first" : "re-index first");
        const std::string id = listingFirst ? "p-list" : "p-index";
        const QString path = saveProject(id, id);
        wait(projets.retirerDeLIndex(QString::fromStdString(id)));
        opened.clear();
        navigations = 0;
        links.setPendingOpenProject(QString::fromStdString(id));
        (listingFirst ? reindexing : listing).hold();
        show(false);
        if (listingFirst) {
            waitLoaded();
            QTest::qWait(100);
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_TRUE(home->notFoundAlert()->isHidden());
            EXPECT_EQ(links.pendingOpenProject(), QString::fromStdString(id));
            reindexing.release();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model.reindexing(); }, 10000));
            EXPECT_FALSE(model.loaded());
            listing.release();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigations == 1; }, 10000));
        EXPECT_EQ(opened, QStringList{path});
        EXPECT_TRUE(home->notFoundAlert()->isHidden());
        delete home;
        home = nullptr;
    }
}

TEST_F(HomePageTest, APublishRequestKeepsItsEventChosenAndSaysNothingIsThere)
{
    saveProject("p1", "Mariage");
    links.setPendingPublish({QStringLiteral("ev-new"), QStringLiteral("Gala")});
    show();
    ASSERT_TRUE(home->publishBanner()->isVisible());
    EXPECT_EQ(model.filters().eventId, QStringLiteral("ev-new"));
    auto* text = home->findChild<QLabel*>(QStringLiteral("home-empty-title"), Qt::FindChildrenRecursively);
    ASSERT_TRUE(text);
    QStringList shown;
    for (QLabel* l : home->findChildren<QLabel*>(QStringLiteral("home-empty-title")))
        if (l->isVisible())
            shown << l->text();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Aucun projet associé à cet événement. Créez-en un nouveau.")});

    QTest::mouseClick(home->findChild<QToolButton*>(QStringLiteral("home-publish-banner-close")), Qt::LeftButton);
    EXPECT_FALSE(links.pendingPublish());
    EXPECT_FALSE(home->publishBanner()->isVisible());
    EXPECT_FALSE(model.filters().eventId);
    EXPECT_EQ(home->cards()->rowCount(), 1);
}

} // namespace
} // namespace vellumo::test
