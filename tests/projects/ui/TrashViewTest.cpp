// The trash over a real library: emptying (all, or all but a file that
// cannot be removed), deleting, restoring, failures shown as messages,
// thumbnails and their preview, and the dates in each language.

#include "support/Translations.h"
#include "ProjectsUiTestSupport.h"

#include "kit/ConfirmModal.h"
#include "kit/OverlayHost.h"
#include "kit/Theme.h"
#include "kit/ToastSlot.h"
#include "imaging/FileThumbnailLoader.h"
#include "projects/ui/TrashDates.h"
#include "projects/ui/TrashListModel.h"
#include "projects/ui/TrashPreview.h"
#include "projects/ui/TrashView.h"
#include "support/LogCapture.h"

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

using namespace vellumo;
using namespace vellumo::test;
using Part = TrashRowDelegate::Part;

namespace {

// Fixture that puts a TrashView over the fixture's library on the test page, records what the view
// reports through its two callbacks, and drives it by clicking where the row delegate says its
// parts are drawn.
class TrashViewTest : public ProjectsUiTest
{
protected:
    // Deleting a null view is harmless, so tests that never call open() tear down the same way;
    // settle() lets the work queued by the deletion run before the base fixture tears down the
    // library.
    void TearDown() override
    {
        delete view;
        settle();
        ProjectsUiTest::TearDown();
    }

    // The first callback appends each trash count the view reports to counts, and the second
    // counts closes; open() returns only after the view's first showing of the list.
    TrashView* open()
    {
        view = new TrashView(projets, thumbnails,
            {[this](int count) { counts.push_back(count); }, [this] { ++closed; }}, page);
        page->layout()->addWidget(view);
        waitShown();
        return view;
    }
    // Waits for the next showing of the list (which may have come already).
    void waitShown()
    {
        // Each call asks for one more showing than the last, and compares with >=, so a showing
        // that came before the call still counts: open() waits for 1, and the next waitShown()
        // waits for 2.
        const int next = ++expected;
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownCount() >= next; }, 10000));
        settle();
    }
    void clickPart(int row, Part part)
    {
        // Row buttons are drawn by the delegate and are not widgets, so the click goes to the
        // viewport at the centre of the rect the view reports for that part.
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, view->partRect(row, part).center());
        settle();
    }
    void click(QPushButton* button)
    {
        // ASSERT_NE returns only from this helper, so a null button skips the click without ending
        // the test.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Waits for the question's work to end.
    void waitIdle(ConfirmModal* question)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !question->isBusy(); }, 10000));
        settle();
    }
    QString toastText() const
    {
        // Gives an empty string while no toast is shown, which the restore test polls for.
        return view->toasts()->toast() ? view->toasts()->toast()->messageText() : QString();
    }
    QStringList names() const
    {
        QStringList out;
        for (const ProjectEntry& e : view->entries())
            out << e.name;
        return out;
    }
    void failRemovalOf(const QString& fileName)
    {
        // Replaces any earlier fault hook: only a Remove of a path ending in "/" plus fileName
        // throws, so every other file and operation goes through.
        files->fault = [fileName](FileOp op, const QString& path, const QString&) {
            if (op == FileOp::Remove && path.endsWith('/' + fileName))
                throw ioFailure(QStringLiteral("fichier verrouillé"));
        };
    }

    // Loader shared with the view, reading each thumbnail file whole; tests also query it directly
    // for a size.
    FileThumbnailLoader thumbnails {&readWholeFile};
    TrashView* view = nullptr;
    // Number of showings waited for so far; see waitShown().
    int expected = 0;
    // Every count passed to the view's first callback, in order.
    std::vector<int> counts;
    // Number of times the view's close callback ran.
    int closed = 0;
};

} // namespace

TEST_F(TrashViewTest, EmptyingThreeShowsItsProgressThenTheNumberDeleted)
{
    trash("a", "Mariage");
    trash("b", "Salon");
    trash("c", "Gala");
    open();
    // The title carries the count in brackets only while the trash is not empty.
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("🗑️ Corbeille (3)"));
    EXPECT_EQ(counts, std::vector<int> {3});
    EXPECT_FALSE(view->deletedLine()->isVisible());

    click(view->emptyAllButton());
    // Emptying asks first; nothing is removed until the question is confirmed.
    ConfirmModal* question = view->question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("Vider la corbeille ?"));
    // The store is held at its first removal while the dialog is looked at.
    std::atomic_bool go = false;
    // The hook spins on every Remove until go is set, keeping the emptying busy so its progress
    // label and the disabled button can be checked; go is atomic so that setting it is seen
    // wherever the hook runs.
    files->fault = [&go](FileOp op, const QString&, const QString&) {
        while (op == FileOp::Remove && !go)
            QThread::msleep(1);
    };
    click(question->confirmButton());
    settle();
    EXPECT_EQ(question->confirmButton()->text(), QStringLiteral("Suppression de 3 projets en cours…"));
    EXPECT_TRUE(question->isBusy());
    EXPECT_FALSE(view->emptyAllButton()->isEnabled());
    go = true;

    // This is the view's second showing, after the first one from open().
    waitShown();
    EXPECT_EQ(view->question(), nullptr);
    EXPECT_TRUE(view->entries().empty());
    EXPECT_TRUE(view->emptyView()->isVisible());
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("🗑️ Corbeille"));
    EXPECT_FALSE(view->emptyAllButton()->isVisible());
    EXPECT_EQ(view->deletedLine()->text(), QStringLiteral("Corbeille vidée : 3 projets supprimés définitivement."));
    EXPECT_TRUE(view->deletedLine()->isVisible());
    EXPECT_FALSE(view->remainingLine()->isVisible());
    // The callback reports again after emptying, so counts holds the count before and after.
    EXPECT_EQ(counts, (std::vector<int> {3, 0}));

    click(view->closeButton());
    EXPECT_EQ(closed, 1);
}

TEST_F(TrashViewTest, AFileThatCannotBeRemovedStaysListedAndIsCounted)
{
    trash("a", "Mariage");
    trash("b", "Salon");
    trash("c", "Gala");
    // Of the three files only Salon's fails, so two are removed and the summary gives both
    // numbers.
    failRemovalOf(QStringLiteral("Salon.vlmo"));
    open();
    click(view->emptyAllButton());
    click(view->question()->confirmButton());
    waitShown();

    EXPECT_EQ(names(), QStringList {"Salon"});
    // With one entry left the list stays shown instead of the empty view.
    EXPECT_TRUE(view->list()->isVisible());
    EXPECT_EQ(view->deletedLine()->text(), QStringLiteral("Corbeille vidée : 2 projets supprimés définitivement."));
    EXPECT_TRUE(view->deletedLine()->isVisible());
    EXPECT_EQ(view->remainingLine()->text(),
        QStringLiteral("1 projet n'a pas pu être supprimé et reste dans la corbeille."));
    EXPECT_TRUE(view->remainingLine()->isVisible());
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("🗑️ Corbeille (1)"));
}

TEST_F(TrashViewTest, AFailedDeletionKeepsItsQuestionAndSaysSo)
{
    trash("a", "Mariage");
    failRemovalOf(QStringLiteral("Mariage.vlmo"));
    open();
    // The delete button of a row asks about that project alone, naming it in the title.
    clickPart(0, Part::Delete);
    ConfirmModal* question = view->question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("Supprimer définitivement \"Mariage\"\u00a0?"));
    // The capture starts before the confirm, so exactly one failure line for id a is expected.
    LogCapture log;
    click(question->confirmButton());
    waitIdle(question);

    // On failure the question stays open with its confirm enabled again, so the same dialog can
    // retry.
    EXPECT_EQ(view->question(), question) << "the question should stay open";
    EXPECT_TRUE(question->confirmButton()->isEnabled());
    EXPECT_EQ(toastText(), QStringLiteral("Impossible de supprimer «\u00a0Mariage\u00a0». Le projet reste dans la corbeille."));
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:Trash] Suppression echouee pour a:")), 1);
    EXPECT_EQ(names(), QStringList {"Mariage"});

    // Once the file can go, the same question deletes it.
    files->fault = nullptr;
    // Same question, now without the fault: the removal succeeds, the question closes and the list
    // is shown again.
    click(question->confirmButton());
    waitShown();
    EXPECT_EQ(view->question(), nullptr);
    EXPECT_TRUE(view->entries().empty());
}

TEST_F(TrashViewTest, RestoringTakesTheProjectOutAndAFailureSaysSo)
{
    trash("a", "Mariage");
    trash("b", "Salon");
    open();
    // Most recently trashed first.
    const int salon = names().indexOf("Salon");
    ASSERT_GE(salon, 0);
    clickPart(salon, Part::Restore);
    waitShown();
    EXPECT_EQ(names(), QStringList {"Mariage"});
    // The restored project is back in the library's own listing.
    EXPECT_EQ(wait(projets.listerProjets()).size(), 1u);

    // Rename, rename without replacing and copy all fail, so the restore cannot move the file by
    // any of them.
    files->fault = [](FileOp op, const QString&, const QString&) {
        if (op == FileOp::Rename || op == FileOp::RenameNoReplace || op == FileOp::Copy)
            throw ioFailure(QStringLiteral("disque plein"));
    };
    LogCapture log;
    clickPart(0, Part::Restore);
    // A failed restore is awaited through its toast rather than a new showing of the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toastText().isEmpty(); }, 10000));
    EXPECT_EQ(toastText(), QStringLiteral("Impossible de restaurer «\u00a0Mariage\u00a0». Le projet reste dans la corbeille."));
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:Trash] Restauration echouee pour a:")), 1);
    EXPECT_EQ(names(), QStringList {"Mariage"});
}

TEST_F(TrashViewTest, ThumbnailsShowAndPreviewOnlyWhenThereIsOne)
{
    trash("a", "Mariage");
    trash("b", "Salon");
    // A 200×120 picture is saved and set as project a's thumbnail, while b's thumbnail path is
    // cleared.
    const QString png = scratch.path() + "/thumb-a.png";
    QImage picture(200, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(png));
    exec(QStringLiteral("UPDATE projects SET thumbnail_path = ? WHERE id = 'a'"), {png});
    exec(QStringLiteral("UPDATE projects SET thumbnail_path = NULL WHERE id = 'b'"));
    open();
    const int mariage = names().indexOf("Mariage");
    const int salon = names().indexOf("Salon");

    // No thumbnail: an empty square that opens nothing.
    clickPart(salon, Part::Thumbnail);
    EXPECT_EQ(view->preview(), nullptr);

    // The list asks for 60×60 thumbnails; the loader returns the 200×120 picture at exactly that
    // size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails.isKnown(png, {60, 60}); }, 5000));
    settle();
    EXPECT_EQ(thumbnails.image(png, {60, 60}).size(), QSize(60, 60));
    clickPart(mariage, Part::Thumbnail);
    ASSERT_NE(view->preview(), nullptr);
    // The preview goes on layer 500 of the overlay host found from the view.
    EXPECT_EQ(OverlayHost::find(view)->layerOf(view->preview()), 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->preview()->image().isNull(); }, 5000));
    // The preview shows the picture at its own 200×120 size, not the list's 60×60.
    EXPECT_EQ(view->preview()->imageRect().size(), QSize(200, 120));

    // A click on the picture keeps it; outside closes; so does Escape.
    const QPoint inside = view->preview()->imageRect().center();
    QTest::mouseClick(view->preview(), Qt::LeftButton, {}, inside);
    settle();
    ASSERT_NE(view->preview(), nullptr);
    // (3, 3) is taken to lie outside the picture, which is centred in the preview.
    QTest::mouseClick(view->preview(), Qt::LeftButton, {}, QPoint(3, 3));
    settle();
    EXPECT_EQ(view->preview(), nullptr);
    clickPart(mariage, Part::Thumbnail);
    ASSERT_NE(view->preview(), nullptr);
    QTest::keyClick(view->preview(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(view->preview(), nullptr);
}

// Rows keep their colours, labels and measures between drawings: a theme
// or language switch must draw them anew, and a click must still find the
// buttons where they are drawn.
TEST_F(TrashViewTest, RowsFollowAThemeAndLanguageSwitch)
{
    trash("a", "Mariage");
    // Dark first, so that the switch to light must change the card colour.
    Theme::setTheme(QString::fromLatin1(Theme::DARK));
    open();
    // Inside the card, right of the texts and left of the buttons.
    const auto cardColor = [&] {
        const QRect restore = view->partRect(0, Part::Restore);
        return view->list()->viewport()->grab().toImage().pixelColor(restore.left() - 6, restore.top() - 8);
    };
    EXPECT_EQ(cardColor(), Theme::color(QStringLiteral("--bg-card")));
    Theme::setTheme(QString::fromLatin1(Theme::LIGHT));
    settle();
    EXPECT_EQ(cardColor(), Theme::color(QStringLiteral("--bg-card")));
    Theme::setTheme(QString::fromLatin1(Theme::DARK));

    // Each label's button must measure its text advance plus 28 in the button font, so a click
    // finds it after the label changes.
    const QFontMetrics fm(TrashRowDelegate::buttonFont(view->list()->font()));
    for (const char* language : {"en", "de", "fr"}) {
        test::translations().changeLanguage(QString::fromLatin1(language));
        settle();
        const QString label = I18n::t("trash.restore");
        EXPECT_EQ(view->partRect(0, Part::Restore).width(), fm.horizontalAdvance(label) + 28) << language;
    }
}

// An arriving thumbnail refreshes the rows that show it, every one of them
// and no other, and only at the list's size.
TEST(TrashListModel, AThumbnailThatArrivesRefreshesTheRowsShowingIt)
{
    // Rows 0 and 2 share one path, row 1 has another and row 3 has no thumbnail.
    FileThumbnailLoader thumbnails {&readWholeFile};
    TrashListModel model(thumbnails);
    std::vector<ProjectEntry> entries(4);
    const QString paths[] = {"/t/a.png", "/t/b.png", "/t/a.png", ""};
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].id = QString::number(i);
        if (!paths[i].isEmpty())
            entries[i].thumbnail_path = paths[i];
    }
    model.setEntries(std::move(entries));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Only rows whose path matches, at the list's size, are told they changed.
    emit thumbnails.thumbnailReady("/t/a.png", TrashListModel::THUMBNAIL_SIZE);
    QList<int> rows;
    for (const QList<QVariant>& args : changed)
        rows.append(args.at(0).toModelIndex().row());
    EXPECT_EQ(rows, QList<int>({0, 2}));

    changed.clear();
    // Neither another size of a known path nor an unknown path refreshes any row.
    emit thumbnails.thumbnailReady("/t/a.png", QSize(400, 400));
    emit thumbnails.thumbnailReady("/t/unknown.png", TrashListModel::THUMBNAIL_SIZE);
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(TrashViewTest, AnEmptyTrashSaysSo)
{
    open();
    EXPECT_TRUE(view->emptyView()->isVisible());
    EXPECT_FALSE(view->emptyAllButton()->isVisible());
    EXPECT_FALSE(view->deletedLine()->isVisible());
    // The callback still reports once, with 0.
    EXPECT_EQ(counts, std::vector<int> {0});
}

TEST(TrashDates, EachLanguageWritesTheDayInItsOwnOrder)
{
    const QTimeZone utc = QTimeZone::utc();
    // UTC−5 and UTC+2.
    const QTimeZone west(-5 * 3600);
    const QTimeZone east(2 * 3600);
    // Just after midnight UTC: still the day before west of Greenwich.
    const QString at = QStringLiteral("2024-03-05 00:30:00");
    // For each language, the date expected in UTC and west of it; east, at 02:30, gives the UTC
    // date.
    const struct
    {
        const char* language;
        const char* utc;
        const char* west;
    } table[] = {
        {"fr", "05/03/2024", "04/03/2024"},
        {"en", "03/05/2024", "03/04/2024"},
        {"de", "05.03.2024", "04.03.2024"},
        {"es", "05/03/2024", "04/03/2024"},
        {"it", "05/03/2024", "04/03/2024"},
        {"pt", "05/03/2024", "04/03/2024"},
    };
    for (const auto& row : table) {
        const QString language = QString::fromLatin1(row.language);
        EXPECT_EQ(trashDate(at, language, utc), row.utc) << row.language;
        EXPECT_EQ(trashDate(at, language, west), row.west) << row.language;
        EXPECT_EQ(trashDate(at, language, east), row.utc) << row.language;
    }
    // An ISO form with a trailing Z is read as UTC too.
    EXPECT_EQ(trashDate(QStringLiteral("2024-03-05T00:30:00.000Z"), QStringLiteral("fr"), west), "04/03/2024");
    // In UTC+2 this is 01:59:59 on the next day, so both the day and the year roll over.
    EXPECT_EQ(trashDate(QStringLiteral("2024-12-31 23:59:59"), QStringLiteral("de"), east), "01.01.2025");
    // Text that is not a date, and an empty string, give an empty result.
    EXPECT_EQ(trashDate(QStringLiteral("en-US"), QStringLiteral("fr"), utc), QString());
    EXPECT_EQ(trashDate(QString(), QStringLiteral("fr"), utc), QString());
}

