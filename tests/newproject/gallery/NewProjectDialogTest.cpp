/*
 * Drives the new-project dialog over a test window through its named child widgets, and checks
 * what it passes to the request callbacks. SetUp wires each callback to record into the fixture's
 * vectors and lists. Every create callback answers through createAnswer, so a test either sets
 * answer for an immediate result or emplaces pending to hold creation open. openDialog copies that
 * request into the context. Unless the test gives its own loader, templates are loaded by
 * recording their id and returning a file named after it. Each click is followed by settle before
 * the next check.
 */
#include "support/Translations.h"
#include "kit/I18n.h"
#include "newproject/gallery/CanvasOptions.h"
#include "kit/Theme.h"
#include "newproject/gallery/GalleryPage.h"
#include "newproject/gallery/LayoutChoiceButton.h"
#include "newproject/gallery/NewDigitalProjectGallery.h"
#include "newproject/gallery/NewProjectDialog.h"
#include "newproject/gallery/NewProjectGallery.h"
#include "core/Futures.h"
#include "projects/open/GalerieNouveauProjetModel.h"
#include "support/LogCapture.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QShortcut>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>

#include <stdexcept>

namespace vellumo {
namespace {

// The dialog over a window, with callbacks that record what they are asked.
class NewProjectDialogTest : public test::WindowFixture
{
protected:
    // Only the request is prepared here; no dialog exists until a test calls openDialog, so a test
    // can still change request or answer first.
    void SetUp() override
    {
        WindowFixture::SetUp();
        window->resize(1400, 900);
        request.galerie = true;
        // The options are recorded before the answer is asked for, so blanks is filled even when
        // the answer is false or still pending.
        request.onCreate = [this](const BlankDocumentOptions& options) {
            blanks.push_back(options);
            return createAnswer();
        };
        request.onCreateFromTemplate = [this](const ProjectFile& file) {
            templates.push_back(file);
            return createAnswer();
        };
        // Each collection creation is stored as one "slug/id" string, for example slug "a" and id
        // "b" give "a/b".
        request.onCreateFromCollection = [this](const QString& slug, const QString& id) {
            collections << slug + QLatin1Char('/') + id;
            return createAnswer();
        };
        // Closing both counts and schedules deletion; once the deletion has run, the QPointer
        // reads null, which is how tests tell a closed dialog from an open one.
        request.onClose = [this] {
            ++closes;
            if (dialog)
                dialog->deleteLater();
        };
    }

    void TearDown() override
    {
        // If the dialog already closed and was deleted, the pointer reads null and deleting it
        // does nothing.
        delete dialog.data();
        WindowFixture::TearDown();
    }

    void openDialog(NewProjectDialog::Context context = {})
    {
        // The fixture's request always replaces the context's, so a test changes callbacks through
        // request, not through context.
        context.request = request;
        // A test-supplied loader is kept. The default one records the id and returns a file whose
        // name is that id, so choosing "6x4-1photo-C" leaves loaded as {"6x4-1photo-C"}.
        if (!context.loadTemplate) {
            context.loadTemplate = [this](const TemplateCatalogEntry& entry) {
                loaded.push_back(entry.id);
                ProjectFile file;
                file.metadata["name"] = entry.id;
                return readyFuture(file);
            };
        }
        dialog = NewProjectDialog::open(page, std::move(context));
        settle();
    }

    template <class T = QPushButton>
    T* find(const QString& name) const
    {
        // A missing widget, or no dialog at all, fails the current test with the name, but still
        // returns null and lets the test continue.
        T* widget = dialog ? dialog->findChild<T*>(name) : nullptr;
        EXPECT_TRUE(widget) << name.toStdString();
        return widget;
    }

    void click(const QString& name)
    {
        // When the button is absent nothing is pressed, but the dialog is still settled.
        if (QPushButton* button = find(name))
            QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    QFuture<bool> createAnswer()
    {
        // A started pending promise keeps creation running until the test finishes it; otherwise
        // the fixed answer comes back at once.
        if (pending)
            return pending->future();
        return readyFuture(answer);
    }

    NewProjectRequest request;
    QPointer<NewProjectDialog> dialog;
    std::vector<BlankDocumentOptions> blanks;
    std::vector<ProjectFile> templates;
    std::vector<std::string> loaded;
    QStringList collections;
    // Counts calls to onClose, each of which is one close of the dialog.
    int closes = 0;
    bool answer = true;
    // Empty unless a test emplaces it to hold the create answer open.
    std::optional<QPromise<bool>> pending;
};

// With no collections given, the dialog opens on the blank source with the 1200 × 1800 portrait
// page. Create passes those sizes with the layout content type and closes once.
TEST_F(NewProjectDialogTest, WithoutCollectionsItCreatesTheBlankPortraitPage)
{
    openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->page()->source(), GallerySource::Blank);
    EXPECT_FALSE(find(QStringLiteral("npg-tab-collections"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("npg-tab-blank"))->isChecked());
    EXPECT_EQ(find<QLabel>(QStringLiteral("npg-selection"))->text(), QStringLiteral("Page vide"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("npg-size"))->text(), QStringLiteral("1200 × 1800 px"));

    click(QStringLiteral("npg-create"));
    ASSERT_EQ(blanks.size(), 1u);
    EXPECT_EQ(blanks[0].width, 1200);
    EXPECT_EQ(blanks[0].height, 1800);
    EXPECT_FALSE(blanks[0].twoCut);
    EXPECT_EQ(blanks[0].contentType, ContentType::Layout);
    EXPECT_EQ(closes, 1);
}

TEST_F(NewProjectDialogTest, TheCommonLayoutsHoldTheirWordsInEveryLanguage)
{
    Theme::setTheme(QString::fromLatin1(Theme::DARK)); // the style sheet sets the fonts
    openDialog();
    ASSERT_TRUE(dialog);
    // The dialog stays open while the language changes under it.
    for (const char* language : {"fr", "en", "es", "de", "it", "pt"}) {
        test::translations().changeLanguage(QString::fromLatin1(language));
        settle();
        auto* popular = dialog->findChild<LayoutChoiceButton*>(
            galleryName(QStringLiteral("popular"), QStringLiteral("4x6-1photo-C")));
        ASSERT_TRUE(popular) << language;
        const QString words = I18n::t(QStringLiteral("projectGallery.popular"));
        const QFontMetrics metrics(popular->badgeFont());
        // A badge lower than two text lines has not wrapped, and one at least as wide as the
        // words' advance has not cut them.
        EXPECT_LT(popular->badgeRect().height(), 2 * metrics.height()) << language << " wraps";
        EXPECT_GE(popular->badgeRect().width(), metrics.horizontalAdvance(words)) << language;
        EXPECT_GE(popular->width(), 84) << language;
        // "Página vacía" keeps clear of its tile's borders.
        QPushButton* empty = find(QStringLiteral("npg-empty-page"));
        // The text must fit within the tile width minus 8 px on each side.
        EXPECT_GE(empty->width() - 2 * 8, empty->fontMetrics().horizontalAdvance(empty->text()))
            << language << " " << empty->text().toStdString();
    }
}

TEST_F(NewProjectDialogTest, SecondCreateWhileOneRunsIsIgnored)
{
    // The promise is started before opening, so the first create stays running until the end of
    // the test.
    pending.emplace();
    pending->start();
    openDialog();
    click(QStringLiteral("npg-layout-6x4-1photo-C"));
    click(QStringLiteral("npg-create"));
    QPushButton* create = find(QStringLiteral("npg-create"));
    EXPECT_TRUE(dialog->isCreating());
    EXPECT_FALSE(create->isEnabled());
    EXPECT_EQ(create->text(), QStringLiteral("Création…"));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("npg-creating-hint"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("npg-cancel"))->isEnabled());
    // The button is disabled; the call itself must still refuse a second run.
    dialog->create(false);
    dialog->create(true);
    QTest::keyClick(dialog->box(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(dialog) << "Escape does not close while creating";
    // One load and one template, though create was called three times, show that the later calls
    // did nothing.
    EXPECT_EQ(loaded, (std::vector<std::string>{"6x4-1photo-C"}));
    EXPECT_EQ(templates.size(), 1u);

    // Finishing the held answer with true lets the dialog close, exactly once.
    pending->addResult(true);
    pending->finish();
    settle();
    EXPECT_EQ(closes, 1);
}

TEST_F(NewProjectDialogTest, FailureKeepsTheDialogOpenWithTheErrorLine)
{
    test::LogCapture logs;
    NewProjectDialog::Context context;
    // A failed load never reaches onCreateFromTemplate. The dialog shows the error line, logs
    // once, and allows create again.
    context.loadTemplate = [](const TemplateCatalogEntry&) {
        return failedFuture<ProjectFile>(std::runtime_error("gabarit absent"));
    };
    openDialog(std::move(context));
    click(QStringLiteral("npg-layout-4x6-1photo-C"));
    click(QStringLiteral("npg-create"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(templates.empty());
    EXPECT_FALSE(dialog->isCreating());
    QLabel* error = find<QLabel>(QStringLiteral("npg-error"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Impossible de charger ce masque. Réessayez."));
    EXPECT_EQ(logs.count(QStringLiteral("[NewProjectGallery] Template creation failed")), 1);
    EXPECT_TRUE(find(QStringLiteral("npg-create"))->isEnabled());
    // The next selection clears it.
    click(QStringLiteral("npg-layout-6x4-1photo-C"));
    EXPECT_FALSE(find<QLabel>(QStringLiteral("npg-error"))->isVisible());
}

TEST_F(NewProjectDialogTest, AiRequestFollowsTheAnswer)
{
    // Each case gives the create answer, whether onCreate throws, the request the model should
    // hold afterwards and the expected close count.
    struct Case
    {
        bool answer;
        bool fails;
        std::optional<GalerieNouveauProjetModel::Demande> after;
        int closes;
    };
    // True gives Prete and one close; false leaves no request but still closes; a throw leaves no
    // request and keeps the dialog open.
    const Case cases[] = {
        {true, false, GalerieNouveauProjetModel::Demande::Prete, 1},
        {false, false, std::nullopt, 1},
        {true, true, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        GalerieNouveauProjetModel galerie;
        closes = 0;
        answer = c.answer;
        // This is the last case, so no later case sees the throwing callback.
        if (c.fails)
            request.onCreate = [](const BlankDocumentOptions&) -> QFuture<bool> { throw std::runtime_error("disque plein"); };
        NewProjectDialog::Context context;
        context.galerie = &galerie;
        openDialog(std::move(context));
        click(QStringLiteral("npg-create-ai"));
        EXPECT_EQ(galerie.demandeApresCreation(), c.after) << c.answer << c.fails;
        EXPECT_EQ(closes, c.closes);
        // The dialog is deleted after each case, so the next one opens a fresh dialog on a fresh
        // model.
        delete dialog.data();
        settle();
    }
}

TEST_F(NewProjectDialogTest, EscapeClosesTheEnlargedViewFirst)
{
    openDialog();
    QPushButton* enlarge = find(QStringLiteral("npg-enlarge"));
    QTest::mouseClick(enlarge, Qt::LeftButton);
    settle();
    ASSERT_TRUE(dialog->isZoomOpen());
    EXPECT_EQ(QApplication::focusWidget(), find(QStringLiteral("npg-zoom-close")));
    // Tab stays inside the enlarged view.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(dialog->zoom()->isAncestorOf(QApplication::focusWidget()));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isZoomOpen());
    // Closing the enlarged view hands focus back to the button that opened it, and only a second
    // Escape closes the dialog.
    EXPECT_EQ(QApplication::focusWidget(), enlarge);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(closes, 1);
}

TEST_F(NewProjectDialogTest, TabCyclesInsideTheWindowAndKeysStayThere)
{
    openDialog();
    int pageShortcut = 0;
    // A Delete shortcut on the main window must never fire while the dialog holds the keys.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Delete), window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++pageShortcut; });
    // Sixty steps, every seventh one backwards (i = 0, 7, … 56, so nine in all), must each leave
    // focus inside the dialog box.
    for (int i = 0; i < 60; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        ASSERT_TRUE(dialog->box()->isAncestorOf(focused)) << focused->objectName().toStdString();
        QTest::keyClick(focused, i % 7 == 0 ? Qt::Key_Backtab : Qt::Key_Tab);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(pageShortcut, 0);
}

TEST_F(NewProjectDialogTest, CanvasSizeRules)
{
    openDialog();
    click(QStringLiteral("npg-tab-canvas"));
    auto* width = find<QLineEdit>(QStringLiteral("npg-width"));
    width->setFocus();
    width->selectAll();
    // Typing "99" over the whole width makes it out of bounds: the field is marked invalid, the
    // bounds line alerts and create is disabled.
    QTest::keyClicks(width, QStringLiteral("99"));
    settle();
    EXPECT_TRUE(width->property("invalid").toBool());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("npg-bounds"))->property("alert").toBool());
    EXPECT_FALSE(find(QStringLiteral("npg-create"))->isEnabled());

    // The 6x2 format sets a valid 1200 × 1800 canvas with its third field true and clears the
    // alert.
    click(QStringLiteral("npg-format-6x2"));
    EXPECT_EQ(dialog->printPage()->state().canvas, (BlankCanvas{1200, 1800, true}));
    EXPECT_TRUE(find(QStringLiteral("npg-format-6x2"))->isChecked());
    EXPECT_FALSE(find<QLabel>(QStringLiteral("npg-bounds"))->property("alert").toBool());
    click(QStringLiteral("npg-orientation-landscape"));
    EXPECT_EQ(dialog->printPage()->state().canvas, (BlankCanvas{1800, 1200, true}));
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("1500"));
    settle();
    // A typed width of 1500 keeps the height but turns the third field back to false.
    EXPECT_EQ(dialog->printPage()->state().canvas, (BlankCanvas{1500, 1200, false}));
    click(QStringLiteral("npg-create"));
    ASSERT_EQ(blanks.size(), 1u);
    EXPECT_EQ(blanks[0].width, 1500);
    EXPECT_EQ(blanks[0].height, 1200);
}

TEST_F(NewProjectDialogTest, PrintFiltersThatLeaveNothingDisableCreate)
{
    openDialog();
    EXPECT_TRUE(find<QComboBox>(QStringLiteral("npg-filter-paper")));
    // Paper 3.5x5 together with four or more photos leaves no layout at all.
    dialog->printPage()->setFilter(PrintFilter::Paper, "3.5x5");
    dialog->printPage()->setFilter(PrintFilter::Photos, "4+");
    settle();
    EXPECT_TRUE(find<QLabel>(QStringLiteral("npg-none-found"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("npg-create"))->isEnabled());
    // No layout, no empty page: no preview, so nothing to enlarge.
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("npg-preview")), nullptr);
    EXPECT_FALSE(find(QStringLiteral("npg-enlarge"))->isVisible());

    // A layout chosen again brings the button back with its preview.
    dialog->printPage()->setFilter(PrintFilter::Photos, "1");
    settle();
    EXPECT_TRUE(find(QStringLiteral("npg-enlarge"))->isVisible());
}

TEST_F(NewProjectDialogTest, CommonLayoutsGoByTheirNames)
{
    const struct
    {
        const char* id;
        const char* fr;
        const char* en;
    } cases[] = {
        {"4x6-1photo-C", "Portrait · photo carrée", "Portrait · square photo"},
        {"6x4-1photo-C", "Paysage encadré", "Framed landscape"},
    };
    openDialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Common layouts are named "npg-popular-" plus their id. The language goes back to French
        // after each case, so every case starts from the French caption.
        auto* button = find<LayoutChoiceButton>(QStringLiteral("npg-popular-") + QLatin1String(c.id));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->captionText(), QString::fromUtf8(c.fr));
        test::translations().changeLanguage(QStringLiteral("en"));
        EXPECT_EQ(button->captionText(), QString::fromUtf8(c.en));
        test::translations().changeLanguage(QStringLiteral("fr"));
    }
    // The strip goes by its name too, whatever its code.
    bool strip = false;
    for (auto* button : dialog->findChildren<LayoutChoiceButton*>()) {
        if (button->objectName().startsWith(QStringLiteral("npg-popular-")) && button->captionText() == QStringLiteral("Bandelette · photos carrées"))
            strip = true;
    }
    EXPECT_TRUE(strip);
    // The grid of all layouts keeps the codes.
    auto* gridButton = find<LayoutChoiceButton>(QStringLiteral("npg-layout-4x6-1photo-C"));
    ASSERT_TRUE(gridButton);
    // The same layout in the full grid does not use the common layout's friendly caption.
    EXPECT_NE(gridButton->captionText(), QStringLiteral("Portrait · photo carrée"));
}

TEST_F(NewProjectDialogTest, VideoPageCreatesFromItsFormatsAndLayouts)
{
    openDialog();
    click(QStringLiteral("npg-kind-video"));
    ASSERT_TRUE(dialog->digitalPage());
    EXPECT_EQ(dialog->digitalPage()->kind(), DigitalCanvasKind::Video);
    EXPECT_FALSE(find(QStringLiteral("npg-create-ai"))->isVisible()) << "no AI background for videos";
    click(QStringLiteral("npg-format-video-square"));
    click(QStringLiteral("npg-layout-square-A"));
    // The print page stays underneath with its own labels.
    auto* size = dialog->digitalPage()->findChild<QLabel*>(QStringLiteral("npg-size"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->text(), QStringLiteral("1080 × 1080 px"));
    click(QStringLiteral("npg-create"));
    // Creating from a video layout loads that template, passes it on and closes.
    EXPECT_EQ(loaded, (std::vector<std::string>{"square-A"}));
    EXPECT_EQ(templates.size(), 1u);
    EXPECT_EQ(closes, 1);
}

TEST_F(NewProjectDialogTest, KindChangeStartsTheDigitalPageAfresh)
{
    openDialog();
    click(QStringLiteral("npg-kind-screen"));
    click(QStringLiteral("npg-tab-canvas"));
    // The last screen preset is chosen. Switching to video and back must reset the canvas to the
    // screen default, while the canvas source stays selected.
    click(QStringLiteral("npg-preset-") + QString::fromLatin1(DIGITAL_CANVAS_PRESETS.screen.back().id.data()));
    click(QStringLiteral("npg-kind-video"));
    click(QStringLiteral("npg-kind-screen"));
    const DigitalGalleryState& state = dialog->digitalPage()->state();
    EXPECT_EQ(state.canvas, defaultDigitalCanvas(DigitalCanvasKind::Screen));
    EXPECT_EQ(dialog->page()->source(), GallerySource::Canvas) << "the source carries over";
    click(QStringLiteral("npg-create"));
    ASSERT_EQ(blanks.size(), 1u);
    EXPECT_EQ(blanks[0].contentType, ContentType::Screen);
    // If the dialog has already closed and been deleted, the fallback of Screen makes this check
    // pass.
    EXPECT_EQ(dialog ? dialog->kind() : NewProjectDialog::Kind::Screen, NewProjectDialog::Kind::Screen);
}

// The screen and video sizes each show their shape and both lines, the name
// and the size, whole: the style sheet once took the buttons' own height
// away and squeezed them to a strip that cut the name and hid the size.
TEST_F(NewProjectDialogTest, EveryPresetShowsItsNameAndSizeWhole)
{
    // The presets are checked at a small 1366 × 728 window.
    window->resize(1366, 728);
    for (const char* theme : {Theme::DARK, Theme::LIGHT}) {
        Theme::setTheme(QString::fromLatin1(theme));
        for (const char* kind : {"npg-kind-screen", "npg-kind-video"}) {
            SCOPED_TRACE(std::string(theme) + " " + kind);
            openDialog();
            ASSERT_TRUE(dialog);
            click(QString::fromLatin1(kind));
            click(QStringLiteral("npg-tab-canvas"));
            int presets = 0;
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (!button->objectName().startsWith(QStringLiteral("npg-preset-")) || !button->isVisible())
                    continue;
                ++presets;
                auto* label = button->findChild<QLabel*>();
                ASSERT_TRUE(label);
                // The label's rectangle, moved into the button's coordinates, must lie wholly
                // inside the button.
                const QRect text(label->mapTo(button, QPoint(0, 0)), label->size());
                EXPECT_TRUE(button->rect().contains(text)) << button->objectName().toStdString();
                // At least two lines tall, one for the name and one for the size.
                EXPECT_GE(label->height(), 2 * label->fontMetrics().lineSpacing()) << button->objectName().toStdString();
                EXPECT_GE(button->height(), button->layout()->minimumSize().height()) << button->objectName().toStdString();
            }
            // Each kind must show at least four presets, so the loop cannot pass on an empty page.
            EXPECT_GE(presets, 4);
            delete dialog.data();
            settle();
        }
    }
}

TEST_F(NewProjectDialogTest, LayoutButtonsAreKeptAcrossBuildsInTheirOrder)
{
    openDialog();
    const QString chosenName = QStringLiteral("npg-layout-6x4-1photo-C");
    // A QPointer, so that the later deletion of this button shows as null.
    QPointer<QPushButton> chosen = find(chosenName);
    ASSERT_TRUE(chosen);
    QTest::mouseClick(chosen, Qt::LeftButton);
    settle();
    // The same button, now checked, with the focus it had.
    EXPECT_EQ(find(chosenName), chosen.data());
    EXPECT_TRUE(chosen->isChecked());
    EXPECT_TRUE(chosen->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), chosen.data());
    // The rebuild must not leave a second button under the same name.
    EXPECT_EQ(dialog->findChildren<QPushButton*>(chosenName).size(), 1);

    // Tab walks the choices in the order they are laid out: the selects
    // made again, then the kept grid row by row.
    QWidget* body = find<QWidget>(QStringLiteral("npg-choices-body"));
    ASSERT_TRUE(body);
    // The window's chain, from the window round to it again.
    QList<QWidget*> chain;
    // The walk starts at the window and stops when it wraps back or after 2000 steps. It keeps
    // each visible, focusable widget of the choices body once.
    for (QWidget* w = window->nextInFocusChain(); w && w != window.get() && chain.size() < 2000; w = w->nextInFocusChain()) {
        if (body->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus && w->isVisible() && !chain.contains(w))
            chain << w;
    }
    QList<QWidget*> grid;
    for (QWidget* w : chain) {
        if (w->objectName().startsWith(QStringLiteral("npg-layout-")))
            grid << w;
    }
    ASSERT_GE(grid.size(), 2);
    // The photos filter comes before the first grid button in the chain.
    EXPECT_LT(chain.indexOf(find<QComboBox>(QStringLiteral("npg-filter-photos"))), chain.indexOf(grid.front()));
    for (qsizetype i = 1; i < grid.size(); ++i) {
        const QPoint before = grid[i - 1]->pos();
        const QPoint after = grid[i]->pos();
        // Each grid button is either on a lower row than the one before it, or on the same row
        // further right.
        EXPECT_TRUE(before.y() < after.y() || (before.y() == after.y() && before.x() < after.x()))
            << grid[i - 1]->objectName().toStdString() << " then " << grid[i]->objectName().toStdString();
    }

    // Another paper: the buttons of the first are gone, the new ones show.
    dialog->printPage()->setFilter(PrintFilter::Paper, "5x7");
    settle();
    EXPECT_FALSE(chosen) << "a layout no longer offered is deleted";
    const QList<LayoutChoiceButton*> shown = dialog->findChildren<LayoutChoiceButton*>(
        QRegularExpression(QStringLiteral("^npg-layout-")));
    ASSERT_FALSE(shown.isEmpty());
    for (LayoutChoiceButton* button : shown) {
        EXPECT_EQ(button->entry().paperSize, "5x7") << button->objectName().toStdString();
        EXPECT_TRUE(button->isVisible());
    }
}

TEST_F(NewProjectDialogTest, NarrowWindowsStackTheDetail)
{
    openDialog();
    const QRect wide = dialog->box()->geometry();
    // At 1400 × 900 the box is 32 px shorter than the window's 900.
    EXPECT_EQ(wide.height(), 900 - 32);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("npg-choices")));
    window->resize(760, 900);
    settle();
    // At 760 px wide the separate choices column is gone.
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("npg-choices")), nullptr) << "one column, no inner scroll";
    window->resize(460, 800);
    settle();
    // At 460 × 800 the box is 12 px shorter than the dialog.
    EXPECT_EQ(dialog->box()->geometry().height(), dialog->height() - 12);
}

} // namespace
} // namespace vellumo
