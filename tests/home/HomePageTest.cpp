/*
 * Tests of the home page through its widgets. The HomePageTest fixture builds a HomeLibraryModel
 * whose sources read the test project store, and HomeActions that record opened paths, navigations
 * and deep-link log lines. Its show() then puts a HomePage in the window and by default waits
 * until the model is loaded. Tests drive the page with clicks on card parts, keys and Tab, then
 * check the model, the recorded actions, toasts, dialogs and grabbed pixels. HeldStep lets a test
 * hold back the listing or the re-index to choose which start step ends first, and the fixture's
 * file fault hook makes chosen file operations throw.
 */
#include "support/Translations.h"
#include "home/HomePage.h"

#include "ProjectsUiTestSupport.h"

#include "controls/MultiSelection.h"
#include "document/ProjectFileReader.h"
#include "controls/SelectionBar.h"
#include "controls/ShortcutsModal.h"
#include "kit/ConfirmModal.h"
#include "kit/KeyboardFocus.h"
#include "kit/Theme.h"
#include "kit/Toast.h"
#include "home/HomeLibraryModel.h"
#include "home/LibraryFoldersPanel.h"
#include "home/ProjectCardListModel.h"
#include "imaging/FileThumbnailLoader.h"
#include "live/DeepLinkModel.h"
#include "projects/ProjectTags.h"
#include "projects/ui/TrashView.h"
#include "controls/StatusBadge.h"
#include "kit/I18n.h"
#include "support/StaleTexts.h"
#include "support/KeyboardSupport.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QLineEdit>
#include <QPromise>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace vellumo::test {
namespace {

// Returns a future that is already finished with the given exception, so whoever waits on it or
// chains on it sees the error rather than a result.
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
    // Unheld, the step runs at once and its own future is returned. Held, the step is not even
    // started: a fresh promise's future is returned now, and a closure is queued that runs the
    // step on release and passes its value into that promise.
    template <class T>
    QFuture<T> pass(std::function<QFuture<T>()> step)
    {
        if (!m_holding)
            return step();
        // The promise sits in a shared_ptr because QPromise is move-only while a closure stored in
        // std::function must be copyable; the queued closure and the continuation share the one
        // promise.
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
    // Holding is cleared before the queued steps run, so any step they start passes straight
    // through. std::exchange takes the queue out first, leaving the member empty and not changed
    // while it is iterated.
    void release()
    {
        m_holding = false;
        for (auto& go : std::exchange(m_waiting, {}))
            go();
    }

private:
    // False by default, so an untouched HeldStep behaves as a plain call.
    bool m_holding = false;
    std::vector<std::function<void()>> m_waiting;
};

class HomePageTest : public ProjectsUiTest
{
protected:
    // The page is deleted before the base teardown, since it refers to the store, the model and
    // the window. The language goes back to French because some tests switch it.
    void TearDown() override
    {
        delete home;
        home = nullptr;
        test::translations().changeLanguage(QStringLiteral("fr"));
        ProjectsUiTest::TearDown();
    }

    // Every source reads the fixture's projets store. The listing always goes through the
    // `listing` HeldStep. The re-index returns a ready 0 unless `reindexes` is set, and then goes
    // through `reindexing`. This runs from model's member initializer, so the HeldStep members it
    // captures must be declared before model.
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

    // An openProjectFromPath set by the test before show() is kept; otherwise it records the path
    // and succeeds at once. Pass false when a start step is held and the test waits on its own.
    void show(bool untilLoaded = true)
    {
        if (!actions.openProjectFromPath)
            actions.openProjectFromPath = [this](const QString& path) {
                opened << path;
                return QtFuture::makeReadyFuture();
            };
        actions.navigateToEditor = [this] { ++navigations; };
        actions.logDeepLink = [this](const QString& line) { trace << line; };
        // The trash the page root hands the page.
        actions.makeTrashView = [this](QWidget* parent, std::function<void(int)> onTrashChange,
                                    std::function<void()> onEmpty) -> QWidget* {
            return new TrashView(projets, thumbnails, {std::move(onTrashChange), std::move(onEmpty)}, parent);
        };
        home = new HomePage({projets, model, thumbnails, &links}, actions);
        window->setCentralWidget(home);
        window->resize(1200, 800);
        if (untilLoaded)
            waitLoaded();
    }

    // A failing ASSERT here returns only from this helper, so callers go on unless they check for
    // a fatal failure themselves.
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

    // A negative row means the id is not on the current page of cards, as the callers check.
    int rowOf(const QString& id) const { return home->cards()->rowOf(id); }

    // Clicks the centre of the chosen part of the card in the grid's viewport, so the delegate's
    // own hit areas decide what happens.
    void click(const QString& id, ProjectCardDelegate::Part part)
    {
        const int row = rowOf(id);
        ASSERT_GE(row, 0) << id.toStdString();
        QTest::mouseClick(home->grid()->viewport(), Qt::LeftButton, {}, home->partRect(row, part).center());
        settle();
    }

    // The colour a card's picture shows, away from its badge and buttons.
    QColor pictureColour(const QString& id) const
    {
        const int row = rowOf(id);
        // An empty QColor never equals a real colour, so a wait on a card that is not shown keeps
        // waiting.
        if (row < 0)
            return {};
        const QRect magnifier = home->partRect(row, ProjectCardDelegate::Part::Magnifier);
        const QImage shot = home->grid()->viewport()->grab().toImage();
        // The point 40 pixels left and 20 above the magnifier's top-left corner falls on the
        // picture, clear of the badge and buttons.
        return shot.pixelColor(magnifier.topLeft() - QPoint(40, 20));
    }

    static void writePicture(const QString& path, const QColor& colour)
    {
        // Writes a 400×272 PNG of one colour, first creating its folder.
        QDir().mkpath(QFileInfo(path).path());
        QImage image(400, 272, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    // The picture area of a card, painted alone.
    QImage paintedPicture(const QString& id) const
    {
        // The card is painted alone at 240 pixels wide and its own height, into a transparent
        // image, so the result does not depend on where the grid has placed or scrolled it.
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 240, ProjectCardDelegate::cardHeight(240));
        option.font = home->grid()->font();
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        home->cardDelegate()->paint(&painter, option, home->cards()->index(rowOf(id), 0));
        painter.end();
        // Only the picture rectangle of the card's geometry is kept, so texts below it do not
        // affect comparisons.
        return image.copy(ProjectCardDelegate::geometry(option.rect, option.font).picture);
    }

    // A click at a point of the window: whatever is shown there takes it.
    void clickWhereShown(QPoint at)
    {
        // childAt gives the topmost widget at that point of the window, so the click goes to
        // whatever covers it now and not to a widget the test names.
        QWidget* under = window->childAt(at);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window.get(), at));
        settle();
    }

    QPushButton* menuItem(const char* name) const
    {
        // nullptr both when no card menu is open and when the open menu has no button of that
        // name.
        return home->cardMenu() ? home->cardMenu()->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }

    HeldStep listing;
    HeldStep reindexing;
    // Set by a test that needs the start re-index to pass through `reindexing`.
    bool reindexes = false;
    HomeActions actions;
    // Built after listing, reindexing, reindexes and actions, which sources() uses through `this`.
    // The second argument supplies a callback that returns no value for any string and one that
    // does nothing.
    HomeLibraryModel model {sources(), {[](const QString&) { return std::optional<QString>(); }, [](const QString&, const QString&) {}}};
    // Outlives the page, so a page deleted and shown again meets the pictures already loaded.
    FileThumbnailLoader thumbnails {&readWholeFile};
    DeepLinkModel links;
    HomePage* home = nullptr;
    QStringList trace;
    QStringList opened;
    int navigations = 0;
};

// Both ways of opening go through openProjectFromPath: a click on p1 records its saved path and
// one navigation, then Return on p2, made current, records a second path.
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

TEST_F(HomePageTest, TheHeaderAnswersTheKeyboardAndShowsItsFocus)
{
    // Kept alive for the whole test, around all the Tab presses.
    const KeyboardFocus keys;
    int newProjects = 0;
    int fonts = 0;
    actions.newProject = [&] { ++newProjects; };
    actions.openFonts = [&] { ++fonts; };
    saveProject("p1", "Mariage");
    show();
    // The rings round the header's buttons may be drawn past the header's
    // own edges, in the page.
    QWidget* header = home;
    auto* fontsButton = home->findChild<QToolButton*>(QStringLiteral("home-fonts"));
    ASSERT_TRUE(fontsButton);

    for (const char* theme : {"dark", "light"}) {
        Theme::setTheme(QString::fromLatin1(theme));
        // Focus given with the mouse reason, so no ring shows in the reference grab.
        home->searchField()->setFocus(Qt::MouseFocusReason);
        settle();
        const QImage unfocused = header->grab().toImage();
        for (QWidget* control : std::initializer_list<QWidget*>{fontsButton, home->trashButton(), home->importButton(),
                 home->newProjectButton()}) {
            ASSERT_TRUE(tabTo(control)) << control->objectName().toStdString();
            // For each control in turn, more than 90% of the band where its ring lies must differ
            // from the unfocused grab.
            EXPECT_GT(ringBandChange(unfocused, header->grab().toImage(), header, control), 0.9)
                << theme << " " << control->objectName().toStdString();
        }
    }
    // The dark theme is put back for the remaining checks and later tests.
    Theme::setTheme(QString::fromLatin1(Theme::DARK));

    ASSERT_TRUE(tabTo(home->newProjectButton()));
    // Return on the new-project button and keypad Enter on the fonts button each start their
    // action exactly once.
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(tabTo(fontsButton));
    QTest::keyClick(window->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    EXPECT_EQ(newProjects, 1);
    EXPECT_EQ(fonts, 1);
}

// Share of the band round `card` (viewport coordinates) where a focus ring
// lies that differs clearly between two grabs of the grid's viewport.
double cardRingChange(const QImage& before, const QImage& after, const QRect& card)
{
    const QRect inner = card.adjusted(-FocusRing::GAP, -FocusRing::GAP, FocusRing::GAP, FocusRing::GAP);
    const QRect outer = inner.adjusted(-FocusRing::WIDTH, -FocusRing::WIDTH, FocusRing::WIDTH, FocusRing::WIDTH);
    const qreal ratio = before.devicePixelRatio();
    int band = 0;
    int changed = 0;
    for (int x = outer.left() + 16; x < outer.right() - 16; ++x)
        for (int y : {outer.top(), outer.top() + 1, outer.bottom() - 1, outer.bottom()}) {
            const QPoint p(int(x * ratio), int(y * ratio));
            if (!before.rect().contains(p))
                continue;
            ++band;
            const QColor a = before.pixelColor(p), b = after.pixelColor(p);
            changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60;
        }
    return band ? double(changed) / band : 0;
}

TEST_F(HomePageTest, TheKeyboardShowsTheCardEnterOpens)
{
    const KeyboardFocus keys;
    for (int i = 0; i < 4; ++i)
        saveProject("p" + std::to_string(i), "Projet " + std::to_string(i));
    show();
    QListView* grid = home->grid();
    // A card's rectangle inside its grid cell, from the delegate's geometry for that cell and the
    // grid's font.
    const auto card = [&](int row) {
        return ProjectCardDelegate::geometry(grid->visualRect(home->cards()->index(row, 0)), grid->font()).card;
    };
    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        Theme::setTheme(QString::fromLatin1(theme));
        home->searchField()->setFocus(Qt::MouseFocusReason);
        // With no current card and focus in the search field, the reference grab shows no ring in
        // the grid.
        grid->setCurrentIndex(QModelIndex());
        settle();
        const QImage unfocused = grid->viewport()->grab().toImage();

        ASSERT_TRUE(tabTo(grid));
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Right);
        settle();
        ASSERT_EQ(grid->currentIndex().row(), 2);
        const QImage moved = grid->viewport()->grab().toImage();
        // The ring round the third card, and round no other.
        EXPECT_GT(cardRingChange(unfocused, moved, card(2)), 0.9);
        for (int row : {0, 1, 3})
            EXPECT_LT(cardRingChange(unfocused, moved, card(row)), 0.1) << row;

        // A press of the mouse puts it away, as everywhere.
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, QPoint(grid->viewport()->width() - 2, 2));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(grid->viewport()->width() - 2, 2));
        settle();
        EXPECT_LT(cardRingChange(unfocused, grid->viewport()->grab().toImage(), card(2)), 0.1);
    }
    Theme::setTheme(QString::fromLatin1(Theme::DARK));

    grid->setCurrentIndex(QModelIndex());
    ASSERT_TRUE(tabTo(grid));
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    settle();
    // Return on the card the keyboard reached opens that card's file, read back from the row at
    // position 2.
    EXPECT_EQ(opened, QStringList {home->cards()->rowAt(2)->entry.file_path});
}

TEST_F(HomePageTest, TabFollowsTheControlsInTheOrderTheyShow)
{
    saveProject("p1", "Mariage");
    saveProject("p2", "Salon");
    // Marking p2 validated is done before show(), so the page is built with that status present.
    exec(QStringLiteral("UPDATE projects SET status = 'validated' WHERE id = 'p2'"));
    show();
    // One round of Tab from the search field.
    const auto round = [&] {
        QList<QWidget*> stops;
        home->searchField()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 80 && QApplication::focusWidget(); ++i) {
            stops << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == home->searchField())
                break;
        }
        return stops;
    };
    // Built, then made again in the other theme's colours.
    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        Theme::setTheme(QString::fromLatin1(theme));
        settle();
        const QList<QWidget*> stops = round();
        // The page itself must never be a Tab stop.
        EXPECT_FALSE(stops.contains(home));
        QList<QWidget*> statuses;
        for (auto* b : home->findChildren<QPushButton*>(QStringLiteral("home-status-filter")))
            if (b->isVisible())
                statuses << b;
        // Exactly three status filter buttons are visible with these two projects.
        ASSERT_EQ(statuses.size(), 3);
        // The status buttons after the card size, in a row, then the content
        // types (no event filter without events), all before the cards.
        int at = stops.indexOf(home->cardSizeSlider());
        ASSERT_GE(at, 0);
        for (QWidget* b : statuses) {
            EXPECT_EQ(stops.indexOf(b), at + 1) << qobject_cast<QPushButton*>(b)->text().toStdString();
            at = stops.indexOf(b);
        }
        auto* firstType = home->findChild<QPushButton*>(QStringLiteral("home-type-filter"));
        EXPECT_EQ(stops.indexOf(firstType), at + 1);
        // The grid comes after the last status button.
        EXPECT_GT(stops.indexOf(home->grid()), at);
    }
    Theme::setTheme(QString::fromLatin1(Theme::DARK));
}

// The width a select gives its chosen text, between its padding and its arrow.
int textRoom(QComboBox* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.currentText = box->currentText();
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
}

TEST_F(HomePageTest, TheSortSelectShowsEachChoiceWholeInEveryLanguage)
{
    // The dark theme is set before show(), since the style sheet it brings sets the select's
    // padding that textRoom measures.
    Theme::setTheme(QString::fromLatin1(Theme::DARK)); // the style sheet sets the select's padding
    saveProject("p1", "Mariage");
    test::translations().changeLanguage(QStringLiteral("en"));
    show();
    QComboBox* sort = home->sortBox();
    // Built in English, then switched: a select sized once for the English
    // texts cut "Nombre (A → Z)".
    for (const char* language : {"en", "es", "fr", "de", "it", "pt"}) {
        test::translations().changeLanguage(QString::fromLatin1(language));
        settle();
        // Every choice, not just the shown one, must fit the edit field in every language after
        // the switch.
        for (int i = 0; i < sort->count(); ++i) {
            EXPECT_GE(textRoom(sort), sort->fontMetrics().horizontalAdvance(sort->itemText(i)))
                << language << " " << sort->itemText(i).toStdString();
        }
    }
}

TEST_F(HomePageTest, TheHelpKeyOpensTheShortcutsOutsideFieldsOnly)
{
    // No projects are saved: this test needs only the page.
    show();
    // Typed into the search field, the character goes into the text and opens nothing.
    QTest::keyClicks(home->searchField(), QStringLiteral("?"));
    settle();
    EXPECT_TRUE(window->findChildren<ShortcutsModal*>().isEmpty());
    EXPECT_EQ(home->searchField()->text(), QStringLiteral("?"));
    home->setFocus();
    // With the page focused, the same key opens exactly one shortcuts modal.
    QTest::keyClick(home, '?');
    settle();
    EXPECT_EQ(window->findChildren<ShortcutsModal*>().size(), 1);
}

TEST_F(HomePageTest, AFailedOpeningStaysHomeAndSaysWhy)
{
    saveProject("p1", "Mariage");
    actions.openProjectFromPath = [](const QString&) -> QFuture<void> {
        // Every open fails with this error, handed back through a future that is already finished.
        return failing(std::make_exception_ptr(FormatTropRecentErreur("9.0")));
    };
    show();
    LogCapture log;
    click("p1", ProjectCardDelegate::Part::Card);
    // No navigation follows a failed open; the toast names the project and the cause, and the
    // failure is logged once.
    EXPECT_EQ(navigations, 0);
    ASSERT_TRUE(home->toast());
    EXPECT_EQ(home->toast()->messageText(),
        QStringLiteral("«\u00a0Mariage\u00a0» n'a pas pu être ouvert : il vient d'une version plus récente d'Vellumo. Mettez à jour Vellumo."));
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
    // The wait ends only when the card has left the rows and the trash count has reached one; the
    // store is then asked on its own for the trash.
    waitForList([&] { return model.rows().empty() && model.trashCount() == 1; });
    EXPECT_EQ(wait(projets.listerCorbeille()).size(), 1u);
}

TEST_F(HomePageTest, RemovingAMissingFileLeavesAFilePutBackInPlace)
{
    const QString path = saveProject("p1", "Mariage");
    const QByteArray content = contentOf(path);
    ASSERT_TRUE(QFile::remove(path));
    show();
    // The file is removed before show(), so the first listing already marks p1 as missing.
    ASSERT_TRUE(model.find("p1") && model.find("p1")->entry.file_missing);
    // A missing file's card does not open.
    click("p1", ProjectCardDelegate::Part::Card);
    EXPECT_TRUE(opened.isEmpty());

    click("p1", ProjectCardDelegate::Part::Menu);
    ASSERT_TRUE(menuItem("home-menu-delete"));
    // A missing file's menu still offers deletion but has no duplicate item.
    EXPECT_FALSE(menuItem("home-menu-duplicate"));
    menuItem("home-menu-delete")->click();
    settle();
    ASSERT_TRUE(home->question());
    // The drive comes back while the question is open.
    scratch.writeFile(path, content);
    home->question()->confirmButton()->click();
    waitForList([&] { return model.rows().empty(); });
    // After the confirmation the card is gone, yet the file is left in place and nothing goes to
    // the trash.
    EXPECT_TRUE(fileExists(path));
    EXPECT_TRUE(wait(projets.listerCorbeille()).empty());
}

TEST_F(HomePageTest, ABulkDeletionKeepsOnlyTheFailedProjectSelected)
{
    saveProject("p1", "Un");
    saveProject("p2", "Deux");
    saveProject("p3", "Trois");
    show();
    // Any rename or copy whose path contains "Deux", the name saved for p2, throws, so only p2's
    // move to the trash fails.
    files->fault = [](FileOp op, const QString& path, const QString&) {
        if ((op == FileOp::Rename || op == FileOp::RenameNoReplace || op == FileOp::Copy) && path.contains("Deux"))
            throw ioFailure(QStringLiteral("fichier verrouillé"));
    };
    LogCapture log;
    QTest::mouseClick(home->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(home->selection()->selectionMode());
    // The toggle selects all three cards, as the next line checks.
    QTest::mouseClick(home->selectionBar()->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(home->selection()->selectedIds().size(), 3);
    QTest::mouseClick(home->selectionBar()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(home->question());
    bool finished = false;
    // Connected before the confirmation is clicked, so the signal cannot be missed.
    QObject::connect(home, &HomePage::deletionFinished, home, [&] { finished = true; });
    home->question()->confirmButton()->click();
    // One card is left, and selection mode stays on with only the failed project selected.
    waitForList([&] { return finished && model.rows().size() == 1; });
    EXPECT_TRUE(home->selection()->selectionMode());
    EXPECT_EQ(home->selection()->selectedIds(), QStringList{"p2"});
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:Home] Suppression groupee echouee pour p2")), 1);
}

TEST_F(HomePageTest, ABulkDeletionWithoutFailureEndsSelectionModeAndTheNextClickReachesItsButton)
{
    saveProject("p1", "Un");
    saveProject("p2", "Deux");
    saveProject("p3", "Trois");
    show();
    // A widget's centre in window coordinates, to compare positions across layout changes.
    const auto shownAt = [&](QWidget* widget) { return widget->mapTo(window.get(), widget->rect().center()); };
    const QPoint trashAt = shownAt(home->trashButton());
    QTest::mouseClick(home->selectButton(), Qt::LeftButton);
    settle();
    // Nothing of the header moves under the pointer as selection begins...
    const QPoint trashWhileSelecting = shownAt(home->trashButton());
    EXPECT_EQ(trashWhileSelecting, trashAt);
    click("p1", ProjectCardDelegate::Part::Check);
    click("p3", ProjectCardDelegate::Part::Check);
    ASSERT_EQ(home->selection()->selectedIds(), (QStringList{"p1", "p3"}));
    QTest::mouseClick(home->selectionBar()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(home->question());
    bool finished = false;
    QObject::connect(home, &HomePage::deletionFinished, home, [&] { finished = true; });
    home->question()->confirmButton()->click();
    // Two of the three went to the trash without failure, which ends selection mode and hides the
    // selection bar.
    waitForList([&] { return finished && model.rows().size() == 1 && model.trashCount() == 2; });
    EXPECT_FALSE(home->selection()->selectionMode());
    EXPECT_TRUE(home->selection()->selectedIds().isEmpty());
    EXPECT_FALSE(home->selectionBar()->isVisible());
    EXPECT_TRUE(home->selectButton()->isVisible());
    // ...nor as it ends: the next click where the trash button was opens
    // the trash, instead of landing on the select button come back there.
    EXPECT_EQ(shownAt(home->trashButton()), trashWhileSelecting);
    // The click goes to whatever is shown at the point recorded during selection, checking that
    // the trash opens there.
    clickWhereShown(trashWhileSelecting);
    EXPECT_FALSE(home->selection()->selectionMode());
    EXPECT_NE(home->trashView(), nullptr);
    EXPECT_TRUE(home->trashButton()->isChecked());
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
    // The spaces round the typed name are trimmed when the rename is committed.
    editor->setText(QStringLiteral("  Après  "));
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    // The model shows the new name right after Return, before the file itself has been renamed.
    EXPECT_EQ(model.find("p1")->entry.name, QStringLiteral("Après"));
    // Once the file path has changed, the name must still be the new one.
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
    // The fault is set after show(), so only the import's write of i2 fails.
    files->fault = [](FileOp op, const QString& path, const QString&) {
        if (op == FileOp::Write && path.contains("i2"))
            throw ioFailure(QStringLiteral("disque plein"));
    };
    LogCapture log;
    bool finished = false;
    // Connected before the click, so the end of the import cannot be missed.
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
    // The third file was never tried, so no copy of it exists in the projects folder.
    EXPECT_FALSE(fileExists(projectsDir() + "/i3.vlmo"));
}

TEST_F(HomePageTest, ImportReportsWhatIsAlreadyThereAndKeepsOutsideIdsInside)
{
    saveProject("p1", "Mariage");
    // Holds the same id as p1, already in the library.
    scratch.writeFile(scratch.path() + "/in/copy.vlmo", QByteArray::fromStdString(projectText("p1", "Mariage")));
    // Its id points two folders above the projects folder.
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
    // Two rows means p1 plus one imported file, the one with the odd id.
    waitForList([&] { return finished && model.rows().size() == 2; });
    ASSERT_TRUE(home->question());
    QString report;
    for (QLabel* l : home->question()->findChildren<QLabel*>())
        report += l->text() + '\n';
    EXPECT_TRUE(report.contains(QStringLiteral("Déjà dans la bibliothèque (1) : Mariage"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Fichiers illisibles (1) : broken.vlmo"))) << report.toStdString();
    // No row keeps the odd id, and every file path lies under the projects folder.
    for (const HomeRow& row : model.rows()) {
        EXPECT_NE(row.entry.id, QStringLiteral("../../x"));
        EXPECT_TRUE(row.entry.file_path.startsWith(projectsDir())) << row.entry.file_path.toStdString();
    }
    // Nothing was written two folders above the projects folder.
    EXPECT_FALSE(fileExists(QDir(projectsDir() + "/../..").absoluteFilePath("x.vlmo")));
}

TEST_F(HomePageTest, ACardShowsTheThumbnailWrittenSinceThePageLastShowed)
{
    saveProject("p1", "Mariage");
    const QString thumbnail = scratch.path() + "/thumbnails/p1.png";
    writePicture(thumbnail, Qt::red);
    exec(QStringLiteral("UPDATE projects SET thumbnail_path = ? WHERE id = 'p1'"), {thumbnail});
    show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictureColour("p1") == QColor(Qt::red); }, 5000));

    // Edited and saved in the editor: its thumbnail is written anew, then
    // the home screen shows again, with the pictures it already held.
    delete home;
    home = nullptr;
    writePicture(thumbnail, Qt::blue);
    QFile written(thumbnail);
    ASSERT_TRUE(written.open(QIODevice::ReadWrite));
    // The modification time is pushed 5 seconds ahead, so it differs from the first write even
    // when both writes fall within the same clock tick.
    written.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    written.close();
    // The same thumbnail loader serves the new page, so the blue picture shows only if its changed
    // file is read again.
    show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictureColour("p1") == QColor(Qt::blue); }, 5000));
}

TEST_F(HomePageTest, AnImportedProjectShowsTheThumbnailStoredForIt)
{
    scratch.writeFile(scratch.path() + "/in/i1.vlmo", QByteArray::fromStdString(projectText("i1", "Importé")));
    actions.chooseImportFiles = [this] { return QtFuture::makeReadyFuture(QStringList{scratch.path() + "/in/i1.vlmo"}); };
    // Started but left unfinished, so the import waits on the thumbnail until the test finishes
    // it.
    QPromise<void> storing;
    storing.start();
    bool asked = false;
    actions.refreshThumbnail = [&](const ProjectFile&, const QString&) {
        asked = true;
        return storing.future();
    };
    show();
    bool finished = false;
    QObject::connect(home, &HomePage::importFinished, home, [&] { finished = true; });
    QTest::mouseClick(home->importButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 10000));

    // The thumbnail is rendered and stored after the project came in.
    const QString thumbnail = scratch.path() + "/thumbnails/i1.png";
    writePicture(thumbnail, Qt::green);
    exec(QStringLiteral("UPDATE projects SET thumbnail_path = ? WHERE id = 'i1'"), {thumbnail});
    // Finishing only after the database points at the green picture makes the page read it once
    // the refresh ends.
    storing.finish();
    waitForList([&] { return finished && rowOf("i1") >= 0; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictureColour("i1") == QColor(Qt::green); }, 5000));
}

TEST_F(HomePageTest, AMissingFileCardSaysSoInsteadOfItsSize)
{
    for (const char* id : {"here-a", "here-b", "gone-a", "gone-b"}) {
        const QString path = saveProject(id, id);
        // Only the "gone" files are removed; their database entries stay.
        if (QString::fromLatin1(id).startsWith("gone")) {
            ASSERT_TRUE(QFile::remove(path));
        }
    }
    // The two "-b" projects get a 3000×2000 canvas, so each pair has one card of each size.
    exec(QStringLiteral("UPDATE projects SET canvas_width = 3000, canvas_height = 2000 WHERE id LIKE '%-b'"));
    // And one in a folder the program may not read: it may well be there.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString far = elsewhere.path() + "/Gala.vlmo";
    {
        QFile file(far);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(projectText("far", "Gala")));
    }
    exec(QStringLiteral("INSERT INTO projects (id, name, file_path, created_at, updated_at) "
                        "VALUES ('far', 'Gala', ?, 'x', '2000-01-01')"),
        {far});
    show();
    // Both the removed file and the outside one count as missing.
    ASSERT_TRUE(model.find("gone-a")->entry.file_missing);
    ASSERT_FALSE(model.find("here-a")->entry.file_missing);
    ASSERT_TRUE(model.find("far")->entry.file_missing);
    // Cards of two sizes: a present file without picture shows its size, a
    // missing one only says it is missing.
    const struct
    {
        const char* name;
        QString small, large;
        bool sizeShown;
    } cases[] = {
        {"present", "here-a", "here-b", true},
        {"missing", "gone-a", "gone-b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A present card without picture paints its size, so the two sizes paint differently; a
        // missing card paints the same at both sizes.
        EXPECT_EQ(paintedPicture(c.small) != paintedPicture(c.large), c.sizeShown);
    }
    // A present card and a missing one paint differently at the same size.
    EXPECT_NE(paintedPicture("here-a"), paintedPicture("gone-a"));
    // Out of reach is not gone: the card says what the repatriation dialog
    // says of it.
    EXPECT_EQ(home->cardDelegate()->missingLine(*model.find("gone-a")), QStringLiteral("Fichier introuvable"));
    // The outside file gets its own line and paints differently from a removed one.
    EXPECT_EQ(home->cardDelegate()->missingLine(*model.find("far")), QStringLiteral("Inaccessible"));
    EXPECT_NE(paintedPicture("far"), paintedPicture("gone-a"));
}

TEST_F(HomePageTest, AnOpenLinkOpensTheProjectOrFallsBackOnItsMask)
{
    const QString path = saveProject("p1", "Mariage");
    const MaskReference mask{QStringLiteral("ev1"), QStringLiteral("Salon"), QStringLiteral("m1"), CaptureMode::Gif};
    links.setPendingOpenProject(QStringLiteral("p1"));
    links.setMasqueDeSecours(mask);
    show();
    // The pending link opens p1 once, is cleared along with the fallback mask, and the original
    // mask records the project, the event and the capture mode with its mask id.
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
    // With a fallback mask, no not-found alert shows.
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
    // The start re-index goes through `reindexing` instead of returning a ready 0.
    reindexes = true;
    for (const bool listingFirst : {true, false}) {
        SCOPED_TRACE(listingFirst ? "listing first" : "re-index first");
        const std::string id = listingFirst ? "p-list" : "p-index";
        const QString path = saveProject(id, id);
        // The file stays in the projects folder; only its index entry is removed.
        wait(projets.retirerDeLIndex(QString::fromStdString(id)));
        opened.clear();
        navigations = 0;
        links.setPendingOpenProject(QString::fromStdString(id));
        (listingFirst ? reindexing : listing).hold();
        show(false);
        if (listingFirst) {
            waitLoaded();
            // After a 100 ms pause with the listing loaded, the link is still pending, nothing
            // opened and no alert shown.
            QTest::qWait(100);
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_TRUE(home->notFoundAlert()->isHidden());
            EXPECT_EQ(links.pendingOpenProject(), QString::fromStdString(id));
            reindexing.release();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model.reindexing(); }, 10000));
            // The re-index is done while the held listing keeps the model unloaded.
            EXPECT_FALSE(model.loaded());
            listing.release();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigations == 1; }, 10000));
        EXPECT_EQ(opened, QStringList{path});
        EXPECT_TRUE(home->notFoundAlert()->isHidden());
        // Deleted so the next round builds a fresh page over the other held step.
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
    // The pending publish sets the event filter, so no card matches it.
    EXPECT_EQ(model.filters().eventId, QStringLiteral("ev-new"));
    auto* text = home->findChild<QLabel*>(QStringLiteral("home-empty-title"), Qt::FindChildrenRecursively);
    ASSERT_TRUE(text);
    QStringList shown;
    // Only visible labels are collected, since more than one may carry this name.
    for (QLabel* l : home->findChildren<QLabel*>(QStringLiteral("home-empty-title")))
        if (l->isVisible())
            shown << l->text();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Aucun projet associé à cet événement. Créez-en un nouveau.")});

    // Closing the banner clears the pending publish and the event filter, showing the one card
    // again.
    QTest::mouseClick(home->findChild<QToolButton*>(QStringLiteral("home-publish-banner-close")), Qt::LeftButton);
    EXPECT_FALSE(links.pendingPublish());
    EXPECT_FALSE(home->publishBanner()->isVisible());
    EXPECT_FALSE(model.filters().eventId);
    EXPECT_EQ(home->cards()->rowCount(), 1);
}

TEST_F(HomePageTest, EveryTextFollowsALanguageSwitch)
{
    // 27 projects with a page size of 20 make two pages, so the pagination bar shows.
    for (int i = 0; i < 27; ++i)
        saveProject("p" + std::to_string(i), "Projet " + std::to_string(i));
    // A folder too, so that its panel shows.
    for (const char* id : {"p25", "p26"})
        wait(projets.ecrireEtiquettes(QString::fromLatin1(id), {tagDossier(QStringLiteral("Salons"))}));
    // p3 published to an event makes the event filter button show; p4 is validated.
    exec(QStringLiteral("UPDATE projects SET status = 'published', last_published_event_id = 'ev1', "
                        "last_published_event_name = 'Gala' WHERE id = 'p3'"));
    exec(QStringLiteral("UPDATE projects SET status = 'validated' WHERE id = 'p4'"));
    show();
    model.setPageSize(20);
    settle();
    ASSERT_TRUE(home->paginationBar()->isVisible());
    ASSERT_TRUE(home->eventFilterButton()->isVisible());
    ASSERT_TRUE(home->foldersPanel()->isVisible());
    const auto switchTo = [&](const char* before, const char* after) {
        test::translations().changeLanguage(QLatin1String(after));
        settle();
        // StaleTexts lists the texts under the window still in the old language; an empty result
        // means all followed.
        return StaleTexts(QLatin1String(before), QLatin1String(after)).under(window.get()).join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_EQ(switchTo("fr", "en"), "");
    EXPECT_EQ(switchTo("en", "de"), "");
    // A status chosen and a page turned, in the new language.
    model.setStatus(ProjectStatus::Validated);
    model.setStatus(std::nullopt);
    model.setPage(2);
    settle();
    EXPECT_EQ(switchTo("de", "fr"), "");
}

TEST_F(HomePageTest, TheStatusBadgeHasItsOwnMenuAndTellsTheEvents)
{
    saveProject("p1", "Mariage");
    saveProject("p2", "Salon");
    exec(QStringLiteral("UPDATE projects SET status = 'published', last_published_event_id = 'ev3', "
                        "last_published_event_name = 'Gala', evenements_envoyes = ? WHERE id = 'p1'"),
        {QStringLiteral(R"([{"id":"ev1","nom":"Salon Lyon"},{"id":"ev2","nom":"Mariage Nice"},{"id":"ev3","nom":"Gala"}])")});
    show();
    const int row = rowOf("p1");
    ASSERT_GE(row, 0);
    const QRect cell = home->grid()->visualRect(home->cards()->index(row, 0));
    // The point 12 right and 8 below the badge's top-left lies inside the badge.
    const QPoint badge = home->partRect(row, ProjectCardDelegate::Part::Badge).topLeft() + QPoint(12, 8);
    EXPECT_EQ(home->cardDelegate()->toolTipAt(row, cell, home->grid()->font(), badge),
        QStringLiteral("Envoyé — Salon Lyon, Mariage Nice, Gala"));
    // The badge shows the last event and the number of others: 3 events, so "+2".
    EXPECT_EQ(home->cardDelegate()->badgeText(*model.find("p1")), QStringLiteral("Gala +2 ▾"));
    EXPECT_EQ(home->cardDelegate()->badgeText(*model.find("p2")), QStringLiteral("Brouillon ▾"));

    // The badge opens the status menu, not the card menu: the events, then
    // the statuses the user may choose.
    QTest::mouseClick(home->grid()->viewport(), Qt::LeftButton, {}, badge);
    settle();
    ASSERT_TRUE(home->cardMenu());
    EXPECT_EQ(home->cardMenu()->objectName(), QStringLiteral("status-badge-menu"));
    EXPECT_EQ(home->cardMenu()->findChild<QLabel*>(QStringLiteral("status-badge-menu-group"))->text(),
        QStringLiteral("Envoyé à 3 événements"));
    QStringList statuses;
    for (auto* option : home->cardMenu()->findChildren<QPushButton*>(QStringLiteral("status-badge-option")))
        statuses << option->property("status").toString();
    EXPECT_EQ(statuses, (QStringList{"draft", "in_progress", "validated", "template"}));
    // The badge click opened no project.
    EXPECT_TRUE(opened.isEmpty());

    // Leaving "published" asks first; cancelling changes nothing.
    home->cardMenu()->findChildren<QPushButton*>(QStringLiteral("status-badge-option"))[2]->click();
    settle();
    ASSERT_TRUE(home->statusQuestion());
    home->statusQuestion()->findChild<QPushButton*>(QStringLiteral("status-confirm-cancel"))->click();
    settle();
    EXPECT_EQ(model.find("p1")->entry.status, ProjectStatus::Published);

    // From a draft the choice is written at once.
    QTest::mouseClick(home->grid()->viewport(), Qt::LeftButton, {},
        home->partRect(rowOf("p2"), ProjectCardDelegate::Part::Badge).topLeft() + QPoint(12, 8));
    settle();
    ASSERT_TRUE(home->cardMenu());
    // A draft sent to no event has no event group in its menu.
    EXPECT_FALSE(home->cardMenu()->findChild<QLabel*>(QStringLiteral("status-badge-menu-group")));
    // Option 1 is "in_progress", written without any question.
    home->cardMenu()->findChildren<QPushButton*>(QStringLiteral("status-badge-option"))[1]->click();
    waitForList([&] { return model.find("p2")->entry.status == ProjectStatus::InProgress; });
    EXPECT_FALSE(home->statusQuestion());
}

TEST_F(HomePageTest, TheCardMenuHoldsTheProjectActionsOnly)
{
    saveProject("p1", "Mariage");
    show();
    click("p1", ProjectCardDelegate::Part::Menu);
    ASSERT_TRUE(home->cardMenu());
    QStringList names;
    for (auto* item : home->cardMenu()->findChildren<QPushButton*>())
        names << item->objectName();
    // The menu holds exactly these items, in this order.
    EXPECT_EQ(names, (QStringList{"home-menu-rename", "home-menu-file", "home-menu-duplicate", "home-menu-export-png",
                          "home-menu-export-preview", "home-menu-publish", "home-menu-explorer", "home-menu-delete"}));
}

TEST_F(HomePageTest, StatusButtonsTakeTheirStatusColours)
{
    saveProject("p1", "Mariage");
    saveProject("p2", "Salon");
    exec(QStringLiteral("UPDATE projects SET status = 'validated' WHERE id = 'p2'"));
    show();
    const auto buttonOf = [&](const char* status) -> QPushButton* {
        for (auto* b : home->findChildren<QPushButton*>(QStringLiteral("home-status-filter")))
            if (b->isVisible() && b->property("status").toString() == QLatin1String(status))
                return b;
        return nullptr;
    };
    // How much of a button's picture is close to `colour`.
    const auto share = [](QWidget* widget, const QColor& colour) {
        const QImage image = widget->grab().toImage();
        int near = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                        + std::abs(c.blue() - colour.blue()) < 40;
            }
        return double(near) / (image.width() * image.height());
    };
    for (const char* status : {"draft", "validated"}) {
        SCOPED_TRACE(status);
        QPushButton* b = buttonOf(status);
        ASSERT_TRUE(b);
        const ProjectStatus value = *fromString<ProjectStatus>(status);
        // The dot before the label is in the status's colour.
        ASSERT_FALSE(b->icon().isNull());
        // The dot's centre pixel must match the status colour exactly, and the label carries no
        // bullet character.
        const QImage dot = b->icon().pixmap(QSize(10, 10)).toImage();
        EXPECT_EQ(dot.pixelColor(dot.width() / 2, dot.height() / 2).rgb(), statusColour(value).rgb());
        EXPECT_FALSE(b->text().contains(QStringLiteral("●")));
    }
    QPushButton* validated = buttonOf("validated");
    const double before = share(validated, statusColour(ProjectStatus::Validated));
    validated->click();
    settle();
    // Looked up again after the click, so the check holds even if the filter buttons were rebuilt.
    validated = buttonOf("validated");
    ASSERT_TRUE(validated && validated->isChecked());
    // Chosen, its border and words take the status's colour.
    EXPECT_GT(share(validated, statusColour(ProjectStatus::Validated)), before + 0.02);
}

} // namespace
} // namespace vellumo::test
