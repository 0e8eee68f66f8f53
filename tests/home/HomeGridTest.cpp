// The home grid over a library of a couple of hundred projects: after any
// sequence of searches, filters and resizes it shows as many columns as its
// width holds, and every card of the page is within reach of the wheel and
// of the scroll bar.

#include "support/Translations.h"
#include "home/HomePage.h"

#include "ProjectsUiTestSupport.h"

#include "home/HomeLibraryModel.h"
#include "home/ProjectCardListModel.h"
#include "home/ProjectGrid.h"
#include "imaging/FileThumbnailLoader.h"
#include "kit/PageScroller.h"
#include "kit/Theme.h"
#include "live/DeepLinkModel.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>

#include <functional>

namespace vellumo::test {
namespace {

class HomeGridTest : public ProjectsUiTest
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
        s.listProjects = [this] { return projets.listerProjets(); };
        s.reindex = [] { return QtFuture::makeReadyFuture(0); };
        s.listTrash = [this] { return projets.listerCorbeille(); };
        s.listPublishedEvents = [this] { return projets.listerEvenementsPublies(); };
        return s;
    }

    void show(QSize size)
    {
        actions.openProjectFromPath = [](const QString&) { return QtFuture::makeReadyFuture(); };
        actions.navigateToEditor = [] {};
        actions.logDeepLink = [](const QString&) {};
        home = new HomePage({projets, model, thumbnails, &links}, actions);
        window->setCentralWidget(home);
        window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.loaded(); }, 20000));
        settle();
    }

    ProjectGrid* grid() const { return static_cast<ProjectGrid*>(home->grid()); }

    HomeLibraryModel model {sources(), {[](const QString&) { return std::optional<QString>(); }, [](const QString&, const QString&) {}}};
    FileThumbnailLoader thumbnails {&readWholeFile};
    DeepLinkModel links;
    HomeActions actions;
    HomePage* home = nullptr;
};

// What the grid shows: its cards' places and its scroll bar.
QString gridState(QListView* grid)
{
    QStringList parts;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        parts << QStringLiteral("%1,%2").arg(cell.x()).arg(cell.y());
    }
    const QScrollBar* bar = grid->verticalScrollBar();
    parts << QStringLiteral("bar %1 %2 %3").arg(bar->isVisible()).arg(bar->maximum()).arg(grid->viewport()->width());
    return parts.join(QLatin1Char(' '));
}

// Lets the grid lay its cards out and its scroll bar come or go until what
// it shows stays the same from one turn of the event loop to the next.
// False when it never comes to rest.
bool gridAtRest(QListView* grid)
{
    QString before;
    for (int turn = 0; turn < 40; ++turn) {
        QCoreApplication::processEvents();
        // The list view lays its cards out a moment after a resize: now.
        grid->doItemsLayout();
        QCoreApplication::processEvents();
        const QString now = gridState(grid);
        if (now == before)
            return true;
        before = now;
    }
    return false;
}

// Turns the wheel over the grid until it scrolls no further; answers how
// many notches it took.
int wheelTo(QListView* grid, bool down)
{
    QWidget* viewport = grid->viewport();
    const QPoint at = viewport->rect().center();
    for (int notch = 0; notch < 200; ++notch) {
        const int before = grid->verticalScrollBar()->value();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        QCoreApplication::processEvents();
        if (grid->verticalScrollBar()->value() == before)
            return notch;
    }
    return -1;
}

// The columns as many as the width holds, and each card of the page
// brought fully into view by the wheel, then by the scroll bar.
void expectEveryCardReachable(ProjectGrid* grid, const char* step)
{
    SCOPED_TRACE(step);
    ASSERT_TRUE(gridAtRest(grid)) << "the grid never comes to rest: " << gridState(grid).toStdString();
    const int cards = grid->model()->rowCount();
    if (cards == 0)
        return;
    QScrollBar* bar = grid->verticalScrollBar();
    bar->setValue(0);
    QSet<int> columns;
    for (int row = 0; row < cards; ++row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        columns.insert(cell.x());
        // No card is cut at the side.
        EXPECT_LE(cell.right(), grid->viewport()->width()) << "card " << row;
    }
    // The bar's room is kept whether it shows or not, so the columns do not
    // change as it comes and goes; a row ends before the cells reach its
    // edge.
    const int room = grid->width() - bar->sizeHint().width() - 1;
    const int fit = std::max(1, room / (grid->cardWidth() + ProjectCardDelegate::GAP));
    EXPECT_EQ(columns.size(), std::min(cards, fit)) << gridState(grid).toStdString();
    // The cells share the whole row.
    const int cell = grid->gridSize().width();
    EXPECT_LT(room - fit * cell, fit) << gridState(grid).toStdString();

    // A bar shows exactly when there is something to scroll to.
    EXPECT_EQ(bar->isVisible(), bar->maximum() > 0) << gridState(grid).toStdString();
    const auto fullyShown = [grid](int row) {
        return grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(row, 0)));
    };
    int last = 0;
    for (int row = 0; row < cards; ++row)
        if (grid->visualRect(grid->model()->index(row, 0)).bottom() >= grid->visualRect(grid->model()->index(last, 0)).bottom())
            last = row;
    EXPECT_GE(wheelTo(grid, true), 0);
    EXPECT_TRUE(fullyShown(last)) << "by the wheel: " << gridState(grid).toStdString();
    EXPECT_GE(wheelTo(grid, false), 0);
    EXPECT_TRUE(fullyShown(0));
    bar->setValue(bar->maximum());
    EXPECT_TRUE(fullyShown(last)) << "by the bar: " << gridState(grid).toStdString();
    bar->setValue(0);
}

TEST_F(HomeGridTest, EveryCardStaysWithinReachAfterSearchesFiltersAndResizes)
{
    // Ten projects answer "fete 1"; some thirty "ete", a few of them models.
    for (int i = 0; i < 202; ++i) {
        std::string name;
        if (i < 10)
            name = "Fête 1 salle " + std::to_string(i);
        else if (i < 40)
            name = "Été " + std::to_string(2000 + i);
        else
            name = "Mariage " + std::to_string(i);
        saveProject("p" + std::to_string(i), name);
    }
    exec(QStringLiteral("UPDATE projects SET status = 'template' WHERE id IN ('p12', 'p15', 'p21', 'p33')"));
    show(QSize(1366, 728));
    ASSERT_EQ(model.rows().size(), 202u);
    model.setPageSize(20);
    model.setSort(HomeSort::NameAsc);
    expectEveryCardReachable(grid(), "a page of twenty");

    // A window in which the grid's cells, with the scroll bar's room, are
    // `columns` times the least cell exactly.
    const auto exactWidth = [this](int columns) {
        const int around = window->width() - grid()->width() + grid()->verticalScrollBar()->sizeHint().width();
        return around + columns * (grid()->cardWidth() + ProjectCardDelegate::GAP);
    };
    const auto search = [this](const QString& text) {
        home->searchField()->selectAll();
        QTest::keyClicks(home->searchField(), text);
    };
    const auto chooseStatus = [this](const char* status) {
        for (auto* b : home->findChildren<QPushButton*>(QStringLiteral("home-status-filter")))
            if (b->isVisible() && b->property("status").toString() == QLatin1String(status)) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no status button " << status;
    };
    struct Step
    {
        const char* name;
        std::function<void()> run;
        int cards;
    };
    const Step steps[] = {
        {"no result", [&] { search(QStringLiteral("xx")); }, 0},
        {"fete 1", [&] { search(QStringLiteral("fete 1")); }, 10},
        {"no result again", [&] { search(QStringLiteral("xx")); }, 0},
        {"fete 1 again", [&] { search(QStringLiteral("fete 1")); }, 10},
        {"no result a third time", [&] { search(QStringLiteral("xx")); }, 0},
        {"fete 1 a third time", [&] { search(QStringLiteral("fete 1")); }, 10},
        {"ete", [&] { search(QStringLiteral("ete")); }, 20},
        {"ete, models only", [&] { chooseStatus("template"); }, 4},
        {"every status", [&] { chooseStatus("template"); }, 20},
        {"a narrower window", [&] { window->resize(1000, 600); }, 20},
        {"a width that four cards fill to the pixel", [&] { window->resize(exactWidth(4), 600); }, 20},
        {"fete 1, narrow", [&] { search(QStringLiteral("fete 1")); }, 10},
        {"a larger window", [&] { window->resize(1400, 900); }, 10},
        {"larger cards", [&] { model.setCardSize(320); }, 10},
        {"the whole library", [&] { home->searchField()->clear(); }, 20},
    };
    for (const Step& step : steps) {
        step.run();
        settle();
        ASSERT_EQ(grid()->model()->rowCount(), step.cards) << step.name;
        expectEveryCardReachable(grid(), step.name);
    }
}

// Home in the page's scroller, as the program shows it, in the smallest
// windows it is used in: the header yields (its buttons wrap under the
// titles) rather than make the page wider than the window, so the grid shows
// whole columns and its own scroll bar lies in the window, not past its
// right edge where only a sideways scroll of the page would bring it.
class HomeSmallWindowTest : public HomeGridTest, public ::testing::WithParamInterface<std::tuple<const char*, QSize>>
{
protected:
    void TearDown() override
    {
        test::translations().changeLanguage(QStringLiteral("fr"));
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
        HomeGridTest::TearDown();
    }
};

TEST_P(HomeSmallWindowTest, NeedsNoSidewaysScrollAndShowsTheGridWhole)
{
    const QString language = QString::fromLatin1(std::get<0>(GetParam()));
    const QSize size = std::get<1>(GetParam());
    test::translations().changeLanguage(language);
    for (int i = 0; i < 25; ++i)
        saveProject("p" + std::to_string(i), "Mariage " + std::to_string(i));
    // The trash's count shows over its button, on the buttons' row.
    wait(projets.mettreALaCorbeille(QStringLiteral("p24")));
    actions.newProject = [] {};
    actions.openFonts = [] {};
    actions.openSettings = [] {};
    home = new HomePage({projets, model, thumbnails, &links}, actions);
    auto* scroller = new PageScroller;
    window->setCentralWidget(scroller);
    scroller->setPage(home);
    window->resize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.loaded() && model.trashCount() == 1; }, 20000));
    settle();
    ASSERT_EQ(window->size(), size);
    ASSERT_TRUE(gridAtRest(grid()));
    settle();

    for (const char* theme : {Theme::DARK, Theme::LIGHT}) {
        Theme::setTheme(QString::fromLatin1(theme));
        settle();
        const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR) + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        window->grab().save(dir
            + QStringLiteral("/home-small-%1-%2-%3x%4.png").arg(QLatin1String(theme), language).arg(size.width()).arg(size.height()));
    }

    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0) << "page " << home->width() << " px wide";
    EXPECT_LE(home->width(), scroller->viewport()->width());
    const QRect shown(QPoint(), window->size());
    const auto inWindow = [this](const QWidget* w, const QRect& r) {
        return QRect(w->mapTo(window.get(), r.topLeft()), r.size());
    };
    // Every part of the header is whole and in the window.
    for (const QWidget* part : home->newProjectButton()->parentWidget()->findChildren<QWidget*>()) {
        if (!part->isVisible())
            continue;
        EXPECT_TRUE(shown.contains(inWindow(part, part->rect()))) << part->objectName().toStdString();
    }
    // Whole columns, the grid's scroll bar among them.
    ASSERT_GT(grid()->model()->rowCount(), 0);
    for (int row = 0; row < grid()->model()->rowCount(); ++row) {
        const QRect cell = grid()->visualRect(grid()->model()->index(row, 0));
        EXPECT_LE(cell.right(), grid()->viewport()->width() - 1) << "card " << row;
        const QRect inside = inWindow(grid()->viewport(), cell);
        EXPECT_GE(inside.left(), 0) << "card " << row;
        EXPECT_LT(inside.right(), window->width()) << "card " << row;
    }
    QScrollBar* bar = grid()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "twenty-four cards fill more than one screen";
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(shown.contains(inWindow(bar, bar->rect())))
        << "bar at " << inWindow(bar, bar->rect()).x() << " in a window " << window->width() << " px wide";
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, HomeSmallWindowTest,
    ::testing::Combine(::testing::Values("fr", "de"), ::testing::Values(QSize(800, 600), QSize(1024, 768))),
    [](const auto& info) {
        const QSize size = std::get<1>(info.param);
        return std::string(std::get<0>(info.param)) + "_" + std::to_string(size.width()) + "x" + std::to_string(size.height());
    });

} // namespace
} // namespace vellumo::test
