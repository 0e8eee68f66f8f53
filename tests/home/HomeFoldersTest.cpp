/*
 * Widget tests of the home page's folders: the filing prompt, the folder panel's cap of twenty
 * tiles, filing a card by dragging it onto a tile, where a tile opens when clicked, and a search
 * that sets the open folder aside. HomeFoldersTest builds a HomeLibraryModel over the fixture's
 * project service and puts a HomePage in the window. Projects are filed through folder tags
 * written with ecrireEtiquettes before show(), so the first listing already sees them. show()
 * waits until the model has loaded, then settles, before any test reads the panel or grid.
 */
#include "home/HomePage.h"

#include "ProjectsUiTestSupport.h"

#include "home/HomeLibraryModel.h"
#include "home/LibraryFoldersPanel.h"
#include "home/ProjectCardListModel.h"
#include "home/RangerDossierPrompt.h"
#include "imaging/FileThumbnailLoader.h"
#include "projects/DossiersBibliotheque.h"
#include "projects/ProjectTags.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace vellumo::test {
namespace {

// An empty folder leaves the entry with no tags, so it counts as unfiled.
ProjectEntry filed(const QString& id, const QString& folder)
{
    ProjectEntry e;
    e.id = id;
    e.name = id;
    if (!folder.isEmpty())
        e.tags = {tagDossier(folder)};
    return e;
}

class FilingPromptTest : public WindowFixture
{
};

TEST_F(FilingPromptTest, TheTargetFollowsWhatIsTypedOrChosen)
{
    // Two folders and one unfiled project; the prompt offers the two folders as choices.
    const std::vector<ProjectEntry> library = {filed("a", "Mariage"), filed("b", "Salon"), filed("c", "")};
    const struct
    {
        const char* name;
        std::optional<QString> current;
        QString typed;
        std::optional<QString> target;
    } cases[] = {
        {"typing an existing folder's name in another case files there", std::nullopt, "mariage", "Mariage"},
        {"a new name files under it as typed", std::nullopt, "  Anniversaire ", "Anniversaire"},
        {"blanks leave the chosen folder", "Salon", "   ", "Salon"},
        {"no folder and nothing typed: no target", std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<QString> filedUnder;
        // Created with new and deleted at the end of each case; the callback records the folder
        // the prompt files under.
        auto* prompt = new RangerDossierPrompt({library, c.current, [&](const QString& d) { filedUnder = d; }, {}});
        prompt->openOver(page);
        prompt->field()->setText(c.typed);
        // The typed text is trimmed and matched against existing folders regardless of case. A new
        // name becomes the target as typed, and blank text keeps the current folder.
        EXPECT_EQ(prompt->target(), c.target) << c.name;
        EXPECT_EQ(prompt->confirmButton()->isEnabled(), c.target.has_value()) << c.name;
        int checked = 0;
        for (QRadioButton* choice : prompt->choices())
            if (choice->isChecked()) {
                ++checked;
                EXPECT_EQ(choice->property("dossier").toString(), c.target.value_or(QString())) << c.name;
            }
        // A choice is checked only when the target is an existing folder; a new name such as
        // "Anniversaire", or no target at all, leaves every choice unchecked.
        EXPECT_EQ(checked, c.target && c.target != QStringLiteral("Anniversaire") ? 1 : 0) << c.name;
        if (c.target) {
            // Return in the field confirms and passes the target to the callback.
            QTest::keyClick(prompt->field(), Qt::Key_Return);
            EXPECT_EQ(filedUnder, c.target) << c.name;
        }
        delete prompt;
    }
}

class HomeFoldersTest : public ProjectsUiTest
{
protected:
    void TearDown() override
    {
        // The page is deleted while the model and thumbnail loader it was built over are still
        // alive; they are members destroyed after TearDown.
        delete home;
        ProjectsUiTest::TearDown();
    }

    void show()
    {
        HomeLibraryModel::Sources s;
        s.listProjects = [this] { return projets.listerProjets(); };
        s.listTrash = [this] { return projets.listerCorbeille(); };
        s.listPublishedEvents = [this] { return projets.listerEvenementsPublies(); };
        model = std::make_unique<HomeLibraryModel>(s,
            HomeLibraryModel::PreferenceStore{[](const QString&) { return std::optional<QString>(); }, [](const QString&, const QString&) {}});
        home = new HomePage({projets, *model, thumbnails}, {});
        window->setCentralWidget(home);
        window->resize(1200, 900);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->loaded(); }, 10000));
        settle();
    }

    std::unique_ptr<HomeLibraryModel> model;
    FileThumbnailLoader thumbnails {&readWholeFile};
    HomePage* home = nullptr;
};

TEST_F(HomeFoldersTest, TwentyRecentFoldersShowUntilTheUserAsksForAll)
{
    for (int i = 0; i < 25; ++i)
        saveProject("p" + std::to_string(i), "Projet " + std::to_string(i));
    // Each project gets its own folder, making 25 distinct folders against the cap of twenty.
    for (int i = 0; i < 25; ++i)
        wait(projets.ecrireEtiquettes(QStringLiteral("p%1").arg(i), {tagDossier(QStringLiteral("Dossier %1").arg(i))}));
    show();
    LibraryFoldersPanel* panel = home->foldersPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->tiles().size(), 20);
    // Five of the 25 folders are hidden past the cap; clicking the cap button shows all of them
    // and turns its text into "Afficher moins".
    EXPECT_EQ(panel->capLabel()->text(), QStringLiteral("5 dossiers masqués"));
    QTest::mouseClick(panel->capButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(panel->tiles().size(), 25);
    EXPECT_EQ(panel->capButton()->text(), QStringLiteral("Afficher moins"));
    // Every project is filed: the unfiled grid is empty under its heading.
    EXPECT_EQ(home->cards()->rowCount(), 0);
}

TEST_F(HomeFoldersTest, ACardDroppedOnATileIsFiledThere)
{
    saveProject("loose", "Sans dossier");
    saveProject("filed", "Rangé");
    wait(projets.ecrireEtiquettes(QStringLiteral("filed"), {tagDossier(QStringLiteral("Mariage"))}));
    show();
    ASSERT_EQ(home->foldersPanel()->tiles().size(), 1);
    QWidget* tile = home->foldersPanel()->tiles().front();
    const int row = home->cards()->rowOf(QStringLiteral("loose"));
    ASSERT_GE(row, 0);

    QWidget* viewport = home->grid()->viewport();
    // The press starts at the centre of the unfiled card's cell in viewport coordinates.
    const QPoint from = home->partRect(row, ProjectCardDelegate::Part::Card).center();
    const QPoint over = tile->mapToGlobal(tile->rect().center());
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    const auto move = [&](QPoint global) {
        // Moves are sent straight to the viewport with the left button held, since the drag is
        // followed there even when the point is over the tile.
        QMouseEvent event(QEvent::MouseMove, viewport->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &event);
    };
    // Moving 20 pixels down and right is enough to start the drag and show its ghost.
    move(viewport->mapToGlobal(from + QPoint(20, 20)));
    ASSERT_TRUE(home->dragGhost());
    EXPECT_EQ(home->folders()->creationGlissee(), QStringLiteral("loose"));
    move(over);
    EXPECT_EQ(home->folders()->dossierVise(), QStringLiteral("Mariage"));
    // Filing is asynchronous, so after the release the test waits until the model row reports the
    // new folder.
    QMouseEvent release(QEvent::MouseButtonRelease, viewport->mapFromGlobal(over), over, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(viewport, &release);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const HomeRow* r = model->find(QStringLiteral("loose"));
        return r && r->folder == QStringLiteral("Mariage");
    }, 10000));
    EXPECT_FALSE(home->folders()->creationGlissee());
    EXPECT_FALSE(home->dragGhost());
    settle();
    // Still one tile, since the card joined the existing folder; the drag state and ghost were
    // already cleared.
    EXPECT_EQ(home->foldersPanel()->tiles().size(), 1);
}

TEST_F(HomeFoldersTest, ALoneTileKeepsItsSizeAndOpensWhereverItIsClicked)
{
    saveProject("loose", "Sans dossier");
    saveProject("filed", "Rangé");
    wait(projets.ecrireEtiquettes(QStringLiteral("filed"), {tagDossier(QStringLiteral("Mariage"))}));
    show();
    LibraryFoldersPanel* panel = home->foldersPanel();
    ASSERT_EQ(panel->tiles().size(), 1);
    // One column of a row that has room for several.
    const int columns = panel->width() / LibraryFoldersPanel::TILE_MIN_WIDTH;
    ASSERT_GE(columns, 3);
    EXPECT_LE(panel->tiles().front()->width(), panel->width() / columns);

    const struct
    {
        const char* where;
        std::function<QPoint(QWidget* tile)> at;
        bool opens;
    } cases[] = {
        {"its name", [](QWidget* t) { return t->findChild<QLabel*>(QStringLiteral("home-folder-name"))->geometry().center(); }, true},
        {"its count", [](QWidget* t) { return t->findChild<QLabel*>(QStringLiteral("home-folder-count"))->geometry().center(); }, true},
        {"its edge", [](QWidget* t) { return QPoint(3, t->height() / 2); }, true},
        {"its rename button", [](QWidget* t) { return t->findChild<QWidget*>(QStringLiteral("home-folder-rename"))->geometry().center(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // Closes any folder a previous case opened, so each click starts from the panel.
        home->folders()->fermer();
        settle();
        ASSERT_EQ(panel->tiles().size(), 1);
        QWidget* tile = panel->tiles().front();
        const QPoint at = c.at(tile);
        // Clicks the child widget under the point, or the tile itself where no child is,
        // translating the point into that widget's coordinates.
        QWidget* under = tile->childAt(at) ? tile->childAt(at) : tile;
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(tile, at));
        settle();
        // Clicking the name, the count or the edge opens the folder; the rename button does not.
        EXPECT_EQ(home->folders()->dossierEffectif(), c.opens ? std::optional<QString>(QStringLiteral("Mariage")) : std::nullopt);
    }
}

TEST_F(HomeFoldersTest, ASearchSetsTheOpenFolderAsideAndBackReturnsToIt)
{
    saveProject("loose", "Sans dossier");
    saveProject("filed", "Rangé");
    wait(projets.ecrireEtiquettes(QStringLiteral("filed"), {tagDossier(QStringLiteral("Mariage"))}));
    show();
    home->folders()->ouvrir(QStringLiteral("Mariage"));
    settle();
    EXPECT_EQ(home->cards()->rowCount(), 1);
    // "an" matches both "Sans dossier" and "Rangé", so the search covers the whole library rather
    // than only the open folder.
    home->searchField()->setText(QStringLiteral("an"));
    settle();
    EXPECT_EQ(home->cards()->rowCount(), 2);
    auto* back = home->foldersPanel()->findChild<QPushButton*>(QStringLiteral("home-folders-back"));
    ASSERT_TRUE(back && back->isVisible());
    EXPECT_EQ(back->text(), QStringLiteral("← Revenir au dossier Mariage"));
    // Back clears the search and reopens the folder, leaving its single card.
    QTest::mouseClick(back, Qt::LeftButton);
    settle();
    EXPECT_TRUE(home->searchField()->text().isEmpty());
    EXPECT_EQ(home->cards()->rowCount(), 1);
}

} // namespace
} // namespace vellumo::test
