/*
 * Behaviour tests of the fonts dialog over a font library harness: importing files, adding Google
 * fonts, searching, selecting and deleting, with the French messages it shows. Each test starts a
 * library through startWith, which builds the harness, a dialog service using a scripted file
 * chooser, and opens the dialog. A fake HTTP server answers the /css and font requests of Google
 * additions. A telemetry spy and log captures record what the dialog reports, and settle or
 * settleUntil let queued work finish before each check.
 */
#include "controls/FontsModal.h"

#include "controls/FontRow.h"
#include "controls/MultiSelection.h"
#include "controls/SelectionBar.h"
#include "kit/ConfirmModal.h"
#include "kit/OverlayHost.h"
#include "telemetry/Telemetry.h"
#include "platform/DialogService.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "support/WindowFixture.h"

#include "FontFixtures.h"
#include "FontLibraryHarness.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>

#include <gtest/gtest.h>

#include <deque>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A file chooser answered by the test: each open() takes the next answer
// and remembers what it was asked.
struct ChosenFiles : FileDialogBackend
{
    // Answers are taken front first; when none are left, open() yields an empty list.
    std::deque<QStringList> answers;
    // Only the options of the last open() are kept.
    OpenDialogOptions asked;
    int opened = 0;

    QFuture<QStringList> open(const OpenDialogOptions& options) override
    {
        asked = options;
        ++opened;
        // The future is finished before it is returned, so the dialog gets its answer without a
        // real chooser.
        QPromise<QStringList> promise;
        promise.start();
        promise.addResult(answers.empty() ? QStringList() : answers.front());
        if (!answers.empty())
            answers.pop_front();
        promise.finish();
        return promise.future();
    }
    QFuture<QString> save(const SaveDialogOptions&) override { return {}; }
};

struct TelemetrySpy : TelemetryRecorder
{
    QStringList events;
    // Each event is kept as its type, a space and its dumped JSON payload, so a test can compare
    // whole strings.
    void record(const QString& type, Json payload) override
    {
        events << type + QLatin1Char(' ') + QString::fromStdString(payload.dump());
    }
};

// The regular Liberation face, read once and used as the bytes of most stored and chosen files.
const QByteArray REGULAR = liberationFont("LiberationSans-Regular.ttf");

class FontsModalTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Routes telemetry to the spy; TearDown uninstalls it before the fixture's members go.
        installTelemetryRecorder(&telemetry);
        // The /css handler answers one @font-face named Ma Police whose src points back at this
        // server's /s/f.ttf, served as REGULAR.
        server.setHandler("/css", [this](const FakeRequest&) {
            FakeResponse r;
            r.contentType = "text/css";
            r.body = "@font-face { font-family: 'Ma Police'; src: url(" + server.url("/s/f.ttf").toString().toUtf8() + "); }";
            return r;
        });
        server.setFile("/s/f.ttf", REGULAR);
    }
    void TearDown() override
    {
        installTelemetryRecorder(nullptr);
        if (modal)
            modal->dismiss();
        settle();
        h.reset();
        WindowFixture::TearDown();
    }

    // The library with these files in its folder, started.
    void startWith(std::initializer_list<const char*> files, QStringList locked = {})
    {
        // Locked files are ones whose deletion the tests expect to fail.
        h = std::make_unique<FontLibraryHarness>(
            FontLibraryHarness::Setup{.googleServer = server.baseUrl(), .lockedFiles = std::move(locked)});
        for (const char* name : files)
            h->storedFile(QString::fromLatin1(name), REGULAR);
        QFuture<void> started = h->library.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.isFinished(); }, 10000));
        // The dialog service shares the fixture's chooser, so answers set after startWith still
        // reach it.
        dialogs = std::make_unique<DialogService>(h->capabilities, h->grants, chooser);
        // The close callback counts each closing into closed.
        modal = FontsModal::open(window.get(), h->library, *dialogs, h->faces, [this] { ++closed; });
        settle();
    }

    // Waits for the dialog to show the library's state.
    void settleUntil(const std::function<bool()>& done)
    {
        ASSERT_TRUE(QTest::qWaitFor(done, 10000));
        settle();
    }

    // Escape as the user presses it: to whatever has the focus.
    void pressEscape()
    {
        QWidget* target = QApplication::focusWidget();
        // With no focus widget, the top modal of the window's overlay host gets the key.
        if (!target)
            target = OverlayHost::find(window.get())->topModal();
        QTest::keyClick(target, Qt::Key_Escape);
        settle();
    }

    FontRow* row(const char* family) const { return modal->rowOf(QString::fromLatin1(family)); }

    FakeHttpServer server;
    TelemetrySpy telemetry;
    std::shared_ptr<ChosenFiles> chooser = std::make_shared<ChosenFiles>();
    std::unique_ptr<FontLibraryHarness> h;
    std::unique_ptr<DialogService> dialogs;
    QPointer<FontsModal> modal;
    int closed = 0;
};

} // namespace

TEST_F(FontsModalTest, EmptyLibraryThenEachRowDrawsItsSampleInItsOwnFace)
{
    startWith({});
    EXPECT_TRUE(modal->findChild<QLabel*>("fonts-modal-empty")->isVisible());
    EXPECT_FALSE(modal->searchField()->isVisible());

    h->storedFile(QStringLiteral("Brand-Bold.ttf"), liberationFont("LiberationSerif-Bold.ttf"));
    // Brand-Bold is stored after the library started; only the imported Brand-Regular is expected
    // in the list.
    chooser->answers = {{h->chosenFile(QStringLiteral("Brand-Regular.ttf"), REGULAR)}};
    modal->importButton()->click();
    settleUntil([&] { return modal->listedFamilies().size() == 1; });
    EXPECT_FALSE(modal->findChild<QLabel*>("fonts-modal-empty")->isVisible());
    const FontSample* sample = row("Brand-Regular")->sample();
    EXPECT_EQ(sample->text(), QStringLiteral("Aa Bb Cc — 123"));
    // The sample's resolved family is the first Qt family registered for Brand-Regular, and
    // differs from the dialog's own font.
    EXPECT_EQ(QFontInfo(sample->font()).family(), h->faces.qtFamilies(QStringLiteral("Brand-Regular")).front());
    EXPECT_NE(QFontInfo(sample->font()).family(), QFontInfo(modal->font()).family());
}

TEST_F(FontsModalTest, TheChooserOffersEveryFileAndEachPickIsAnAttempt)
{
    startWith({});
    const QString brand = h->chosenFile(QStringLiteral("brand.ttf"), REGULAR);
    // Four answers for four clicks: an SVG, the same font twice, and a .ttf holding plain text.
    chooser->answers = {{h->chosenFile(QStringLiteral("logo.svg"), "<svg/>")}, {brand}, {brand},
        {h->chosenFile(QStringLiteral("notes.ttf"), "renamed text")}};

    modal->importButton()->click();
    settleUntil([&] { return !modal->shownMessage().isEmpty(); });
    // The chooser is asked for a single file, with a font filter and an all-files filter.
    ASSERT_EQ(chooser->asked.filters.size(), 2u);
    EXPECT_EQ(chooser->asked.filters[0].extensions, (QStringList{"ttf", "otf", "woff", "woff2"}));
    EXPECT_EQ(chooser->asked.filters[1].extensions, QStringList{"*"});
    EXPECT_FALSE(chooser->asked.multiple);
    EXPECT_EQ(chooser->asked.startIn, DialogStartFolder::Documents);
    EXPECT_EQ(chooser->asked.defaultPath, dialogStartFolder(DialogStartFolder::Documents, {}))
        << "the first chooser opens in the user's folder, not the working folder";
    EXPECT_EQ(modal->shownMessage(), QStringLiteral("Format de police non pris en charge (.ttf, .otf, .woff, .woff2)."));

    // The same file twice imports twice; the new attempt clears the message.
    modal->importButton()->click();
    // The second click picks brand.ttf, and the message left by the refused SVG is cleared.
    settle();
    EXPECT_EQ(chooser->asked.defaultPath, QFileInfo(brand).absolutePath()) << "the next opens where the last pick was";
    EXPECT_EQ(modal->shownMessage(), QString());
    modal->importButton()->click();
    settleUntil([&] { return modal->listedFamilies().size() == 2; });
    // Importing the same name again gets the suffix -2.
    EXPECT_EQ(modal->listedFamilies(), (QStringList{"brand", "brand-2"}));

    modal->importButton()->click();
    settleUntil([&] { return !modal->shownMessage().isEmpty(); });
    EXPECT_EQ(modal->shownMessage(), QStringLiteral("Format de police non pris en charge (.ttf, .otf, .woff, .woff2)."));
    // Refused formats send no telemetry.
    EXPECT_TRUE(telemetry.events.isEmpty());
}

// The dialog grows as a message shows and the first fonts come in: the add
// section stays where it opened, so the next click on "Importer une police"
// still lands on it.
TEST_F(FontsModalTest, TheAddSectionStaysWhereItOpenedAsTheDialogGrows)
{
    startWith({});
    QPushButton* import = modal->importButton();
    // The button's centre in window coordinates, taken before anything grows.
    const QPoint opened = import->mapTo(window.get(), import->rect().center());
    const int openedHeight = modal->box()->height();
    chooser->answers = {{h->chosenFile(QStringLiteral("logo.svg"), "<svg/>")},
        {h->chosenFile(QStringLiteral("brand.ttf"), REGULAR)}, {h->chosenFile(QStringLiteral("other.ttf"), REGULAR)}};

    // clickAt presses that fixed point, so a moved button would miss and chooser->opened would
    // stay below 3.
    clickAt(opened);
    settleUntil([&] { return !modal->shownMessage().isEmpty(); });
    EXPECT_EQ(import->mapTo(window.get(), import->rect().center()), opened) << "after the message";
    clickAt(opened);
    settleUntil([&] { return modal->listedFamilies().size() == 1; });
    EXPECT_EQ(import->mapTo(window.get(), import->rect().center()), opened) << "after the first font";
    EXPECT_GT(modal->box()->height(), openedHeight);
    clickAt(opened);
    settleUntil([&] { return modal->listedFamilies().size() == 2; });
    EXPECT_EQ(chooser->opened, 3);
}

TEST_F(FontsModalTest, AnImportThatFailsOtherwiseIsLoggedAndShown)
{
    startWith({});
    const QString gone = h->chosenFile(QStringLiteral("gone.ttf"), REGULAR);
    // The chosen path no longer exists, so the import fails for a reason other than its format.
    QFile::remove(gone);
    chooser->answers = {{gone}};
    LogCapture log;
    modal->importButton()->click();
    settleUntil([&] { return !modal->shownMessage().isEmpty(); });
    EXPECT_EQ(modal->shownMessage(), QStringLiteral("L'import de la police a échoué. Réessayez."));
    EXPECT_EQ(log.count(QStringLiteral("[FontsModal] Import échoué :")), 1);
}

TEST_F(FontsModalTest, EnterTwiceQuicklyStartsOneAddition)
{
    startWith({});
    // Return on an empty field sends no request and leaves the button disabled.
    QTest::keyClick(modal->googleField(), Qt::Key_Return); // empty: nothing
    settle();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(modal->googleButton()->isEnabled());

    // Holding /css keeps the first addition in flight, so the later Returns and the click arrive
    // while it is still adding.
    server.hold("/css");
    QTest::keyClicks(modal->googleField(), QStringLiteral("  Ma Police "));
    EXPECT_TRUE(modal->googleButton()->isEnabled());
    QTest::keyClick(modal->googleField(), Qt::Key_Return);
    QTest::keyClick(modal->googleField(), Qt::Key_Return);
    // Exactly one held /css request shows the second Return started nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount("/css") == 1; }, 10000));
    QTest::keyClick(modal->googleField(), Qt::Key_Return);
    modal->googleButton()->click();
    settle();
    EXPECT_EQ(server.requestCount("/css"), 1);
    EXPECT_TRUE(modal->isAdding());
    EXPECT_FALSE(modal->googleButton()->isEnabled());
    EXPECT_EQ(modal->googleButton()->text(), QStringLiteral("Ajout…"));

    server.release("/css");
    settleUntil([&] { return !modal->isAdding(); });
    // After release, the family from the served CSS is listed, the field is cleared and the button
    // text restored.
    EXPECT_EQ(modal->listedFamilies(), QStringList{"Ma Police"});
    EXPECT_EQ(modal->googleField()->text(), QString());
    EXPECT_EQ(modal->googleButton()->text(), QStringLiteral("Ajouter"));
    EXPECT_EQ(server.requestCount("/css"), 1);
}

TEST_F(FontsModalTest, GoogleFailuresShowTheirMessage)
{
    startWith({});
    LogCapture log;
    modal->googleField()->setText(QStringLiteral("Open_Sans"));
    modal->googleButton()->click();
    settleUntil([&] { return !modal->isAdding(); });
    // The underscore name gives the invalid-name message, and the field keeps the text.
    EXPECT_EQ(modal->shownMessage(), QStringLiteral("URL ou nom de Google Font invalide."));
    EXPECT_EQ(modal->googleField()->text(), QStringLiteral("Open_Sans"));

    // A 500 with an HTML body gives the download message, one failure log line and one line
    // mentioning CSS.
    server.setStatus("/css", 500, "<b>down</b>");
    modal->googleField()->setText(QStringLiteral("Ma Police"));
    modal->googleButton()->click();
    settleUntil([&] { return !modal->isAdding(); });
    EXPECT_EQ(modal->shownMessage(),
        QStringLiteral("Téléchargement de la police impossible. Vérifiez le nom et votre connexion."));
    EXPECT_EQ(log.count(QStringLiteral("[FontsModal] Ajout Google Font échoué :")), 1);
    EXPECT_EQ(log.count(QStringLiteral("CSS (")), 1);
    EXPECT_TRUE(telemetry.events.isEmpty());
}

TEST_F(FontsModalTest, SearchIsTrimmedAndCaseBlindAndSelectAllTakesTheListedOnly)
{
    startWith({"brand.ttf", "brand-2.ttf", "other.ttf"});
    QTest::keyClicks(modal->searchField(), QStringLiteral("  BRAND "));
    settle();
    // Filtering keeps the folder's order, brand-2 before brand.
    EXPECT_EQ(modal->listedFamilies(), (QStringList{"brand-2", "brand"})); // the folder's order
    EXPECT_FALSE(row("other")->isVisible());
    EXPECT_TRUE(row("brand-2")->isVisible());

    modal->selectButton()->click();
    settle();
    EXPECT_TRUE(modal->selectionBar()->isVisible());
    // In selection mode, rows hide their own delete button.
    EXPECT_FALSE(row("brand")->deleteButton()->isVisible());
    // The toggle selects only the listed rows, so other stays unselected.
    modal->selectionBar()->toggleButton()->click();
    settle();
    EXPECT_EQ(modal->selection().selectedIds(), (QStringList{"brand-2", "brand"}));
    EXPECT_EQ(modal->selectionBar()->countLabel()->text(), QStringLiteral("2 sélectionnée(s)"));
    EXPECT_EQ(modal->selectionBar()->toggleButton()->text(), QStringLiteral("Tout désélectionner"));

    // Matching ignores case: Brand-2 lists brand-2.
    modal->searchField()->setText(QStringLiteral("Brand-2"));
    settle();
    EXPECT_EQ(modal->listedFamilies(), QStringList{"brand-2"});
    modal->searchField()->setText(QStringLiteral("zzz"));
    settle();
    EXPECT_TRUE(modal->findChild<QLabel*>("fonts-modal-no-match")->isVisible());
}

TEST_F(FontsModalTest, EscapeClosesTheConfirmationThenSelectionModeThenTheDialog)
{
    startWith({"a.ttf", "b.ttf"});
    modal->selectButton()->click();
    settle();
    row("a")->checkBox()->click();
    settle();
    modal->selectionBar()->deleteButton()->click();
    settle();
    ASSERT_TRUE(modal->bulkConfirmation());
    EXPECT_EQ(modal->bulkConfirmation()->titleLabel()->text(), QStringLiteral("Supprimer 1 police(s) ?"));

    // The first Escape closes only the confirmation; the second leaves selection mode and clears
    // it; the third closes the dialog.
    pressEscape();
    EXPECT_FALSE(modal->bulkConfirmation());
    EXPECT_TRUE(modal->selection().selectionMode());
    pressEscape();
    EXPECT_FALSE(modal->selection().selectionMode());
    EXPECT_TRUE(modal->selection().selectedIds().isEmpty());
    EXPECT_EQ(closed, 0);
    pressEscape();
    EXPECT_EQ(closed, 1);
    // The QPointer is null once the dialog is gone.
    EXPECT_FALSE(modal);
    EXPECT_EQ(h->library.importedFonts().size(), 2u); // nothing was deleted
}

TEST_F(FontsModalTest, ABulkDeleteKeepsWhatFailedSelectedAndRecordsOneFailure)
{
    // locked.ttf is locked, so its delete is expected to fail.
    startWith({"a.ttf", "b.ttf", "locked.ttf", "keep.ttf"}, {QStringLiteral("locked.ttf")});
    LogCapture log;
    modal->selectButton()->click();
    settle();
    for (const char* family : {"b", "locked", "a"})
        row(family)->checkBox()->click();
    settle();
    modal->selectionBar()->deleteButton()->click();
    settle();
    ASSERT_TRUE(modal->bulkConfirmation());
    EXPECT_EQ(modal->bulkConfirmation()->titleLabel()->text(), QStringLiteral("Supprimer 3 police(s) ?"));
    modal->bulkConfirmation()->confirmButton()->click();
    // Right after confirming, the delete is under way and the delete button is disabled.
    EXPECT_TRUE(modal->isBulkDeleting());
    EXPECT_FALSE(modal->selectionBar()->deleteButton()->isEnabled());
    settleUntil([&] { return !modal->isBulkDeleting(); });

    // b and a are gone; locked stays, still selected, and keep was never chosen.
    EXPECT_EQ(modal->listedFamilies(), (QStringList{"keep", "locked"}));
    EXPECT_FALSE(modal->bulkConfirmation());
    EXPECT_TRUE(modal->selection().selectionMode());
    EXPECT_EQ(modal->selection().selectedIds(), QStringList{"locked"});
    EXPECT_TRUE(row("locked")->checkBox()->isChecked());
    EXPECT_EQ(modal->shownMessage(),
        QStringLiteral("1 police n'a pas pu être supprimée : locked. Elle reste sélectionnée pour réessayer."));
    // One telemetry event and one log line for the whole batch, naming only locked.
    EXPECT_EQ(telemetry.events, QStringList{R"(error.handled {"op":"save","code":"E_FONT_DELETE"})"});
    EXPECT_EQ(log.count(QStringLiteral("[FontsModal] Suppression groupée échouée : locked —")), 1);
    EXPECT_EQ(log.count(QStringLiteral("[FontsModal] Suppression groupée échouée :")), 1);

    // A bulk delete with no failure leaves selection mode.
    row("keep")->checkBox()->click();
    // Unchecking locked leaves keep as the only selection.
    row("locked")->checkBox()->click();
    settle();
    EXPECT_EQ(modal->selection().selectedIds(), QStringList{"keep"});
    modal->selectionBar()->deleteButton()->click();
    settle();
    modal->bulkConfirmation()->confirmButton()->click();
    settleUntil([&] { return !modal->isBulkDeleting(); });
    EXPECT_FALSE(modal->selection().selectionMode());
    EXPECT_EQ(modal->shownMessage(), QString());
    EXPECT_EQ(modal->listedFamilies(), QStringList{"locked"});
}

TEST_F(FontsModalTest, ASingleDeleteThatFailsSaysWhichFont)
{
    startWith({"gone.ttf", "locked.ttf"}, {QStringLiteral("locked.ttf")});
    LogCapture log;
    // Each row's delete button carries an accessible name built from its family.
    EXPECT_EQ(row("locked")->deleteButton()->accessibleName(), QStringLiteral("Supprimer locked"));
    row("locked")->deleteButton()->click();
    settleUntil([&] { return !modal->shownMessage().isEmpty(); });
    EXPECT_EQ(modal->shownMessage(), QStringLiteral("La police «\u00a0locked\u00a0» n'a pas pu être supprimée. Réessayez."));
    EXPECT_EQ(log.count(QStringLiteral("[FontsModal] Suppression échouée : locked —")), 1);
    // A failed single delete records one telemetry event.
    EXPECT_EQ(telemetry.events.size(), 1);

    // A later delete that succeeds clears the message.
    row("gone")->deleteButton()->click();
    settleUntil([&] { return modal->listedFamilies() == QStringList{"locked"}; });
    EXPECT_EQ(modal->shownMessage(), QString());
}
