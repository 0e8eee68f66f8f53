// Pictures of the home screen (empty library, cards at the smallest and the
// largest size, selection, folders and the filing prompt) in both themes and
// the six languages, kept in the build folder (tests/home/screenshots/) for a
// look, with the facts a picture must hold checked on it: a card's picture
// shows its thumbnail, the card size changes the cells, a selected card's
// box is drawn checked, menus and panels open whole inside the window.

#include "support/Translations.h"
#include "home/HomePage.h"

#include "ProjectsUiTestSupport.h"

#include "controls/MultiSelection.h"
#include "kit/Theme.h"
#include "home/HomeLibraryModel.h"
#include "home/LibraryFoldersPanel.h"
#include "home/ProjectCardDelegate.h"
#include "home/RangerDossierPrompt.h"
#include "home/ProjectCardListModel.h"
#include "imaging/FileThumbnailLoader.h"
#include "projects/ProjectTags.h"
#include "projects/ui/TrashView.h"

#include <QImage>
#include <QListView>
#include <QPainter>

namespace vellumo::test {
namespace {

using Look = std::tuple<const char*, const char*>; // theme, language

// Each instance gets one (theme, language) pair; every test fills the library it needs, calls
// show(), and saves its pictures under names built from both parts of the pair.
class HomeScreenshot : public ProjectsUiTest, public ::testing::WithParamInterface<Look>
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the window and the project store exist; theme and language
        // are then set before any home widget is built, so the page is created in that look.
        ProjectsUiTest::SetUp();
        Theme::setTheme(QString::fromLatin1(std::get<0>(GetParam())));
        test::translations().changeLanguage(QString::fromLatin1(std::get<1>(GetParam())));
        // The output folder must exist before grab() saves into it, or every save would fail.
        QDir().mkpath(outDir());
    }
    void TearDown() override
    {
        // The page is deleted while the model, the loader and the store it was built on still
        // exist; deleting a null pointer does nothing, so tests that never call show() are fine.
        delete home;
        // The theme is global, so it goes back to dark for whatever runs next.
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
        ProjectsUiTest::TearDown();
    }

    static QString outDir() { return QStringLiteral(VELLUMO_TEST_OUTPUT_DIR) + "/screenshots"; }

    void show()
    {
        // The model reads straight from the project store; its preference store finds nothing and
        // drops every write, so each run starts from the default sort, page size and card size.
        HomeLibraryModel::Sources s;
        s.listProjects = [this] { return projets.listerProjets(); };
        s.listTrash = [this] { return projets.listerCorbeille(); };
        s.listPublishedEvents = [this] { return projets.listerEvenementsPublies(); };
        model = std::make_unique<HomeLibraryModel>(s,
            HomeLibraryModel::PreferenceStore{[](const QString&) { return std::optional<QString>(); }, [](const QString&, const QString&) {}});
        HomeActions actions;
        actions.newProject = [] {};
        // The clock is pinned to one instant so the age texts on the cards come out the same on
        // every run.
        actions.now = [] { return QDateTime(QDate(2024, 1, 3), QTime(12, 0)); };
        actions.makeTrashView = [this](QWidget* parent, std::function<void(int)> onTrashChange,
                                    std::function<void()> onEmpty) -> QWidget* {
            // The trash view gets the same store and thumbnail loader as the page, plus the two
            // callbacks it is handed.
            return new TrashView(projets, thumbnails, {std::move(onTrashChange), std::move(onEmpty)}, parent);
        };
        home = new HomePage({projets, *model, thumbnails}, actions);
        window->setCentralWidget(home);
        window->resize(1300, 860);
        // A failed ASSERT here returns only from show(), so the test goes on and its later checks
        // report what is wrong.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->loaded(); }, 10000));
        settle();
    }

    QImage grab(const QString& name)
    {
        // Let the pictures decode and arrive.
        QTest::qWait(300);
        settle();
        // The window is rendered into an image of its own logical size, so pixels here are in
        // window coordinates; window->grab() in waitForThumbnails scales by the device pixel ratio
        // instead.
        QImage shot(window->size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        QPainter painter(&shot);
        window->render(&painter);
        painter.end();
        // The file is named home-<theme>-<language>-<name>.png, for example
        // home-dark-fr-empty.png.
        const QString file = outDir() + QStringLiteral("/home-%1-%2-%3.png")
                                            .arg(QString::fromLatin1(std::get<0>(GetParam())),
                                                QString::fromLatin1(std::get<1>(GetParam())), name);
        // A failed save is only an expectation, so the picture is still returned for the checks.
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
        return shot;
    }

    QRect inWindow(const QWidget* widget) const
    {
        // The widget's top-left is mapped through global coordinates into the window; the size is
        // kept as is.
        return QRect(window->mapFromGlobal(widget->mapToGlobal(QPoint())), widget->size());
    }
    // The part of project `id`'s card, in window pixels.
    QRect cardPart(const QString& id, QRect ProjectCardDelegate::Geometry::*part) const
    {
        // A missing id gives row -1; the expectation reports it and the code goes on with an
        // invalid index.
        const int row = home->cards()->rowOf(id);
        EXPECT_GE(row, 0) << id.toStdString();
        // visualRect is in viewport coordinates, so the delegate's part is shifted by the
        // viewport's offset inside the window at the end.
        const QRect cell = home->grid()->visualRect(home->cards()->index(row, 0));
        const QRect r = ProjectCardDelegate::geometry(cell, home->grid()->font()).*part;
        return r.translated(window->mapFromGlobal(home->grid()->viewport()->mapToGlobal(QPoint())));
    }
    // The colour of the thumbnail written for project i.
    static QColor thumbnailColour(int i) { return QColor::fromHsv((i * 47) % 360, 120, 210); }
    static int gap(QColor a, QColor b)
    {
        // The largest difference of any one channel, 0 to 255; for example (10, 20, 30) against
        // (15, 20, 60) gives 30. Every threshold below is measured in this unit.
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    }
    // The picture of card `id` shows the thumbnail of project i, away from
    // its number and its badge.
    QPoint thumbnailProbe(const QString& id) const
    {
        const QRect picture = cardPart(id, &ProjectCardDelegate::Geometry::picture);
        // One fifth across and 6 px above the bottom edge, clear of the number drawn in the middle
        // of each thumbnail.
        return QPoint(picture.left() + picture.width() / 5, picture.bottom() - 6);
    }
    void expectThumbnailShown(const QImage& shot, const QString& id, int i)
    {
        const QPoint probe = thumbnailProbe(id);
        // A probe outside the window stops this check, so pixelColor is never read off the image.
        ASSERT_TRUE(window->rect().contains(probe));
        // Within 16 of the colour library() filled that thumbnail with; the message prints the
        // colour actually found.
        EXPECT_LT(gap(shot.pixelColor(probe), thumbnailColour(i)), 16)
            << id.toStdString() << " shows " << shot.pixelColor(probe).name().toStdString();
    }
    // Decodes take their time on a busy machine: wait until the cards show
    // these thumbnails (or give up and let the checks say what shows).
    void waitForThumbnails(const std::vector<std::pair<QString, int>>& cards)
    {
        // The result of the wait is ignored: after 20 s the caller goes on and its own checks tell
        // what shows.
        QTest::qWaitFor(
            [&] {
                const QImage shot = window->grab().toImage();
                for (const auto& [id, i] : cards) {
                    // window->grab() yields device pixels, so the window-coordinate probe is
                    // scaled by the image's pixel ratio.
                    const QPoint probe = thumbnailProbe(id) * shot.devicePixelRatio();
                    // Every listed card has to match at the same time; one probe off the image or
                    // one wrong colour keeps the wait going.
                    if (!shot.rect().contains(probe) || gap(shot.pixelColor(probe), thumbnailColour(i)) >= 16)
                        return false;
                }
                return true;
            },
            20000);
    }

    void library()
    {
        QDir().mkpath(scratch.path() + "/thumbs");
        // Forty projects p0 to p39; every fourth one gets an accented name, so folding and sorting
        // meet accents.
        for (int i = 0; i < 40; ++i) {
            const std::string id = "p" + std::to_string(i);
            saveProject(id, (i % 4 == 0 ? "Été " : "Mariage de Léa et Hugo ") + std::to_string(i));
            // Projects whose index is a multiple of three (p0, p3, p6, …) get no thumbnail file.
            if (i % 3 == 0)
                continue; // the size stands in for the picture
            QImage image(400, 300, QImage::Format_RGB32);
            // The same formula as thumbnailColour, which the checks compare against; for p5 the
            // hue is 235. Both places have to change together.
            image.fill(QColor::fromHsv((i * 47) % 360, 120, 210));
            QPainter p(&image);
            p.setPen(Qt::white);
            p.setFont(QFont(QStringLiteral("Liberation Sans"), 48));
            p.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
            p.end();
            const QString path = scratch.path() + QStringLiteral("/thumbs/%1.png").arg(i);
            image.save(path);
            // The row gets the thumbnail path, a 1800×1200 canvas and an element count equal to
            // its index.
            exec(QStringLiteral("UPDATE projects SET thumbnail_path = ?, canvas_width = 1800, canvas_height = 1200, "
                                "element_count = ? WHERE id = ?"),
                {path, qint64(i), QString::fromStdString(id)});
        }
        // Statuses for the filter and badge tests: p1 and p5 validated, p2, p7 and p9 in progress,
        // p3 published with three sent events, the last one ev3.
        exec(QStringLiteral("UPDATE projects SET status = 'validated' WHERE id IN ('p1', 'p5')"));
        exec(QStringLiteral("UPDATE projects SET status = 'in_progress' WHERE id IN ('p2', 'p7', 'p9')"));
        exec(QStringLiteral("UPDATE projects SET status = 'published', last_published_event_id = 'ev3', "
                            "last_published_event_name = 'Gala', evenements_envoyes = ? WHERE id = 'p3'"),
            {QStringLiteral(R"([{"id":"ev1","nom":"Salon Lyon"},{"id":"ev2","nom":"Mariage Nice"},{"id":"ev3","nom":"Gala"}])")});
    }

    std::unique_ptr<HomeLibraryModel> model;
    // The loader reads image files through readWholeFile; the page and any trash view share it.
    FileThumbnailLoader thumbnails {&readWholeFile};
    // Null until show(); deleted in TearDown.
    HomePage* home = nullptr;
};

TEST_P(HomeScreenshot, EmptyLibrary)
{
    // library() is not called, so the store holds no project.
    show();
    EXPECT_TRUE(home->cards()->rowCount() == 0);
    grab(QStringLiteral("empty"));
    // For a look; the header's actions stay whole in the window.
    for (const QWidget* action : {static_cast<QWidget*>(home->newProjectButton()), static_cast<QWidget*>(home->importButton())})
        EXPECT_TRUE(window->rect().contains(inWindow(action)));
}

TEST_P(HomeScreenshot, CardsSmallAndLarge)
{
    library();
    // The first card's file is gone.
    ASSERT_TRUE(QFile::remove(projectsDir() + QStringLiteral("/Été 0.vlmo")));
    show();
    // 150 is the smallest card size, the value a stored "30" is raised to in HomeViewTest.
    model->setCardSize(150);
    settle();
    // p1 and p5 are both outside the multiples of three, so both have thumbnail files.
    waitForThumbnails({{QStringLiteral("p1"), 1}, {QStringLiteral("p5"), 5}});
    QImage shot = grab(QStringLiteral("cards-150"));
    expectThumbnailShown(shot, QStringLiteral("p1"), 1);
    expectThumbnailShown(shot, QStringLiteral("p5"), 5);
    // The picture stays inside the card's border: the border looks the same
    // along the picture as along the texts.
    {
        const QRect box = cardPart(QStringLiteral("p1"), &ProjectCardDelegate::Geometry::card);
        const QRect picture = cardPart(QStringLiteral("p1"), &ProjectCardDelegate::Geometry::picture);
        // The border is sampled in the middle of the top and bottom edges, then on the left and
        // right edges level with the picture against 20 px above the bottom, where only the texts
        // are.
        const QColor bottom = shot.pixelColor(box.center().x(), box.bottom());
        EXPECT_LT(gap(shot.pixelColor(box.center().x(), box.top()), bottom), 12)
            << "top edge " << shot.pixelColor(box.center().x(), box.top()).name().toStdString() << " bottom edge "
            << bottom.name().toStdString();
        EXPECT_LT(gap(shot.pixelColor(box.left(), picture.center().y()), shot.pixelColor(box.left(), box.bottom() - 20)), 12);
        EXPECT_LT(gap(shot.pixelColor(box.right(), picture.center().y()), shot.pixelColor(box.right(), box.bottom() - 20)), 12);
    }
    // Pointing at one card's menu button shows that card's buttons, and no
    // other card's.
    {
        const QRect menu = cardPart(QStringLiteral("p1"), &ProjectCardDelegate::Geometry::menu);
        const QRect otherMenu = cardPart(QStringLiteral("p5"), &ProjectCardDelegate::Geometry::menu);
        const QRect otherMagnifier = cardPart(QStringLiteral("p5"), &ProjectCardDelegate::Geometry::magnifier);
        QWidget* viewport = home->grid()->viewport();
        // The pointer goes to the centre of p1's menu button, mapped from window into viewport
        // coordinates.
        QTest::mouseMove(viewport, viewport->mapFrom(window.get(), menu.center()));
        settle();
        const QImage pointed = window->grab().toImage();
        // Over 30 of change under the pointer, while p5's menu and magnifier move by less than 8.
        EXPECT_GT(gap(pointed.pixelColor(menu.center()), shot.pixelColor(menu.center())), 30) << "no button under the pointer";
        EXPECT_LT(gap(pointed.pixelColor(otherMenu.center()), shot.pixelColor(otherMenu.center())), 8);
        EXPECT_LT(gap(pointed.pixelColor(otherMagnifier.center()), shot.pixelColor(otherMagnifier.center())), 8);
        // The pointer moves off the cards and the grid gets a Leave event, so no hover is left in
        // the later pictures.
        QTest::mouseMove(viewport, QPoint(viewport->width() - 2, viewport->height() - 2));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(home->grid(), &leave);
        settle();
    }
    // Width at size 150, kept to compare with size 320 below.
    const int small = cardPart(QStringLiteral("p1"), &ProjectCardDelegate::Geometry::card).width();
    // The smallest card has the dates whole, on two lines when one is too
    // short, both inside the card.
    const HomeRow* row = home->cards()->rowAt(home->cards()->rowOf(QStringLiteral("p1")));
    ASSERT_NE(row, nullptr);
    const QRect dates = cardPart(QStringLiteral("p1"), &ProjectCardDelegate::Geometry::dates);
    // The wrapped date lines, joined with single spaces, have to give back the one-line text, so
    // wrapping drops nothing.
    const QStringList lines = home->cardDelegate()->datesLines(*row, home->grid()->font(), dates.width());
    EXPECT_EQ(lines.join(QLatin1Char(' ')), home->cardDelegate()->datesLine(*row));
    const QRect card = cardPart(QStringLiteral("p1"), &ProjectCardDelegate::Geometry::card);
    EXPECT_TRUE(card.contains(cardPart(QStringLiteral("p1"), &ProjectCardDelegate::Geometry::datesMore)));
    model->setCardSize(320);
    settle();
    waitForThumbnails({{QStringLiteral("p1"), 1}});
    shot = grab(QStringLiteral("cards-320"));
    expectThumbnailShown(shot, QStringLiteral("p1"), 1);
    // The card at 320 has to be more than half as wide again as at 150; a 150 px card must then
    // exceed 225 px.
    EXPECT_GT(cardPart(QStringLiteral("p1"), &ProjectCardDelegate::Geometry::card).width(), small * 3 / 2);
    // p3 and p4 are checked, p5 is not; in selection mode the menu area of each card is where the
    // check box is sampled.
    home->selection()->enterSelection();
    home->selection()->toggle(QStringLiteral("p3"));
    home->selection()->toggle(QStringLiteral("p4"));
    settle();
    shot = grab(QStringLiteral("selection"));
    // A checked box looks unlike an unchecked one.
    const QRect checked = cardPart(QStringLiteral("p4"), &ProjectCardDelegate::Geometry::menu);
    const QRect unchecked = cardPart(QStringLiteral("p5"), &ProjectCardDelegate::Geometry::menu);
    ASSERT_TRUE(window->rect().contains(checked) && window->rect().contains(unchecked));
    // Checked and unchecked boxes differ by more than 40.
    EXPECT_GT(gap(shot.pixelColor(checked.center()), shot.pixelColor(unchecked.center())), 40);
}

TEST_P(HomeScreenshot, StatusChosenAndBadgeMenu)
{
    library();
    show();
    // Only the validated projects, p1 and p5, remain for the first picture; the filter is cleared
    // before the menu opens.
    model->setStatus(ProjectStatus::Validated);
    settle();
    grab(QStringLiteral("status-chosen"));
    model->setStatus(std::nullopt);
    settle();
    // p3 is the published project, so its badge is the one the menu opens under.
    home->openStatusMenu(QStringLiteral("p3"));
    settle();
    grab(QStringLiteral("badge-menu"));
    // The menu opens under the card's badge, whole in the window.
    QWidget* menu = nullptr;
    // The menu is found as a visible widget whose projectId property is "p3"; when several match,
    // the last one found wins.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->property("projectId").toString() == QStringLiteral("p3") && w->isVisible())
            menu = w;
    ASSERT_TRUE(menu);
    const QRect box = inWindow(menu), badge = cardPart(QStringLiteral("p3"), &ProjectCardDelegate::Geometry::badge);
    EXPECT_TRUE(window->rect().contains(box));
    // The menu overlaps the badge horizontally, and its top lies within 12 px of the badge's
    // bottom.
    EXPECT_TRUE(box.left() <= badge.right() && box.right() >= badge.left());
    EXPECT_LE(std::abs(box.top() - badge.bottom()), 12);
}

TEST_P(HomeScreenshot, FoldersAndFilingPrompt)
{
    library();
    // p0 to p11 are filed, odd indices into one folder and even ones into the other; p12 to p39
    // stay unfiled.
    for (int i = 0; i < 12; ++i)
        wait(projets.ecrireEtiquettes(QStringLiteral("p%1").arg(i), {tagDossier(i % 2 ? QStringLiteral("Mariages 2024") : QStringLiteral("Salons"))}));
    show();
    EXPECT_TRUE(home->foldersPanel()->isVisible());
    grab(QStringLiteral("folders"));
    // The folders beside the cards, both whole in the window.
    const QRect folders = inWindow(home->foldersPanel()), grid = inWindow(home->grid());
    EXPECT_TRUE(window->rect().contains(folders));
    EXPECT_TRUE(window->rect().contains(grid));
    // Panel and grid sit side by side without overlapping.
    EXPECT_FALSE(folders.intersects(grid));
    // p20 is one of the unfiled projects.
    home->askFiling(QStringLiteral("p20"));
    settle();
    ASSERT_TRUE(home->filingPrompt());
    grab(QStringLiteral("filing"));
    EXPECT_TRUE(home->filingPrompt()->isVisible());
    EXPECT_TRUE(window->rect().contains(inWindow(home->filingPrompt())));
}

// Two themes times six languages: each test runs twelve times.
INSTANTIATE_TEST_SUITE_P(Looks, HomeScreenshot,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "en", "es", "de", "it", "pt")));

} // namespace
} // namespace vellumo::test
