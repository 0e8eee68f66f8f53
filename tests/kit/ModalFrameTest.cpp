/*
 * Tests ModalFrame dialogs opened with openOver onto the fixture page or onto a plain window.
 * After settle(), the tests measure them and close them with dismiss(). CountingDialog counts
 * cancels and confirms from two routes: its two buttons and the frame's cancelRequested and
 * confirmRequested hooks. options() turns four flags into ModalFrame Options. The checks cover
 * which gestures act under which option, what busy disables and restores, how the box is sized,
 * centred and scrolled within the window, the initial focus, bodies redrawn while open, and the
 * absence of relayouts while idle.
 */
#include "support/DialogChecks.h"
#include "support/WindowFixture.h"

#include "kit/ConfirmModal.h"
#include "kit/ModalFrame.h"
#include "kit/PromptModal.h"
#include "kit/OverlayHost.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

using namespace vellumo;
using vellumo::test::RelayoutWatch;
using vellumo::test::WindowFixture;

namespace {

// A dialog that counts what the frame asks of it.
class CountingDialog : public ModalFrame
{
public:
    // Each test owns the dialogs it builds. This one has a title, one body label, and a Ghost
    // cancel button before an Accent OK button, so buttons().first() and last() refer to them.
    explicit CountingDialog(Options options)
        : ModalFrame(std::move(options))
    {
        setTitle(Tr::plain(QStringLiteral("Essai")));
        bodyLayout()->addWidget(new QLabel(QStringLiteral("Corps"), body()));
        addButton("essai-cancel", Tr::plain(QStringLiteral("Annuler")), ButtonVariant::Ghost, [this] { ++cancels; });
        addButton("essai-ok", Tr::plain(QStringLiteral("OK")), ButtonVariant::Accent, [this] { ++confirms; });
    }

    int cancels = 0;
    int confirms = 0;

protected:
    // These hooks feed the same counters as the buttons, so a count rises whichever route the
    // frame uses.
    void cancelRequested() override { ++cancels; }
    void confirmRequested() override { ++confirms; }
};

// close adds a close button labelled Fermer. Without it, closeButton() returns null (checked at
// 501).
ModalFrame::Options options(bool escape, bool enter, bool backdrop, bool close)
{
    ModalFrame::Options o;
    o.name = QStringLiteral("essai");
    o.escapeCancels = escape;
    o.enterConfirms = enter;
    o.backdropCancels = backdrop;
    if (close)
        o.closeButton = Tr::plain(QStringLiteral("Fermer"));
    return o;
}

} // namespace

using ModalFrameTest = WindowFixture;

TEST_F(ModalFrameTest, KeysBackdropAndCloseButtonActAsTheOptionsSay)
{
    enum Action { Escape, Enter, Backdrop, Close };
    // Each row sets four options, performs one gesture and expects a count. For example, Enter
    // with only escape and backdrop enabled does nothing, and a backdrop click with only escape
    // and enter enabled does nothing.
    const struct { bool escape, enter, backdrop, close; Action action; int cancels, confirms; } cases[] = {
        {true, false, false, false, Escape, 1, 0},
        {false, false, false, false, Escape, 0, 0},
        {false, true, false, false, Enter, 0, 1},
        {true, false, true, false, Enter, 0, 0},
        {false, false, true, false, Backdrop, 1, 0},
        {true, true, false, false, Backdrop, 0, 0},
        {false, false, false, true, Close, 1, 0},
    };
    // This page shortcut must never fire. Escape pressed over an open dialog stays with the
    // dialog, even when escapeCancels is false.
    int escapesOnPage = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++escapesOnPage; });
    for (const auto& c : cases) {
        auto* dialog = new CountingDialog(options(c.escape, c.enter, c.backdrop, c.close));
        dialog->openOver(page);
        settle();
        EXPECT_EQ(dialog->closeButton() != nullptr, c.close);
        // The gesture is made twice, first idle and then busy. Each count expects at most one, so
        // the busy gesture must be ignored.
        for (int busy = 0; busy < 2; ++busy) {
            dialog->setBusy(busy == 1);
            switch (c.action) {
            case Escape: QTest::keyClick(window->windowHandle(), Qt::Key_Escape); break;
            case Enter: QTest::keyClick(window->windowHandle(), Qt::Key_Return); break;
            // A point near the window's corner, outside the centred box, so the click lands on the
            // backdrop.
            case Backdrop: clickAt({8, 8}); break;
            case Close: QTest::mouseClick(dialog->closeButton(), Qt::LeftButton); break;
            }
        }
        // Busy, the same gesture did nothing.
        EXPECT_EQ(dialog->cancels, c.cancels) << c.action;
        EXPECT_EQ(dialog->confirms, c.confirms) << c.action;
        // Closes this row's dialog before the next one opens over the same page.
        dialog->dismiss();
        settle();
    }
    EXPECT_EQ(escapesOnPage, 0);
}

TEST_F(ModalFrameTest, EndingBusyKeepsAButtonTheDialogDisabledItself)
{
    auto* dialog = new CountingDialog(options(true, false, true, true));
    dialog->openOver(page);
    QPushButton* ok = dialog->buttons().last();
    // Disabled by the test before busy starts, to check that ending busy does not re-enable it.
    ok->setEnabled(false);
    dialog->setBusy(true);
    for (QPushButton* b : dialog->buttons())
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(dialog->closeButton()->isEnabled());
    EXPECT_TRUE(dialog->box()->property("busy").toBool());
    // Ending busy re-enables only what was enabled before: Cancel and the close button return, OK
    // stays disabled.
    dialog->setBusy(false);
    EXPECT_TRUE(dialog->buttons().first()->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(dialog->closeButton()->isEnabled());
}

TEST_F(ModalFrameTest, BoxStaysInsideTheWindowAndTheBodyScrolls)
{
    ModalFrame::Options o = options(true, false, true, false);
    // Caps: 560 wide, and half the window's height. The forty wrapped lines overflow, so the
    // height stops at 300 with the fixture window and the body scrolls.
    o.maxWidth = 560;
    o.maxHeightRatio = 0.5;
    auto* dialog = new CountingDialog(o);
    for (int i = 0; i < 40; ++i) {
        auto* line = new QLabel(QStringLiteral("Une ligne assez longue pour passer à la ligne dans la boîte du dialogue %1").arg(i));
        line->setWordWrap(true);
        dialog->bodyLayout()->addWidget(line);
    }
    dialog->openOver(page);
    settle();
    QRect box = dialog->box()->geometry();
    EXPECT_EQ(box.width(), 560);
    EXPECT_EQ(box.height(), 300);
    EXPECT_NEAR(box.center().x(), window->width() / 2, 1);
    auto* scroll = dialog->box()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The buttons stay in view below the scrolling body.
    EXPECT_LE(dialog->buttons().last()->mapTo(dialog->box(), QPoint(0, dialog->buttons().last()->height())).y(), box.height());

    // In a 400 by 500 window the box keeps a 16 pixel margin on each side, so its width is 368 and
    // its height is half of 500, which is 250.
    window->resize(400, 500);
    settle();
    box = dialog->box()->geometry();
    EXPECT_EQ(box.width(), 400 - 32);
    EXPECT_EQ(box.left(), 16);
    EXPECT_EQ(box.height(), 250);
}

TEST_F(ModalFrameTest, ShortContentFitsAndTheInitialFocusIsTaken)
{
    auto* dialog = new CountingDialog(options(true, false, true, false));
    auto* field = new QLineEdit(dialog->body());
    dialog->bodyLayout()->addWidget(field);
    // Set before openOver, and openOver hands focus to this field.
    dialog->setInitialFocus(field);
    dialog->openOver(page);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field);
    const QRect box = dialog->box()->geometry();
    EXPECT_LT(box.height(), 250);
    EXPECT_NEAR(box.center().y(), window->height() / 2, 1);
    // The box's accessible name is the dialog title.
    EXPECT_EQ(dialog->box()->accessibleName(), QStringLiteral("Essai"));
    // Nothing scrolls when everything fits.
    EXPECT_EQ(dialog->box()->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
}

// A dialog whose steps draw their page afresh: the old page's widgets go, the
// next step's come, at once or once a wait has emptied the body. The new
// page shows inside the box either way.
TEST_F(ModalFrameTest, ABodyDrawnAfreshShowsTheNextStep)
{
    // Runs both ways: new step widgets added at once, or only after the layout has settled with an
    // empty body.
    for (const bool emptiedFirst : {false, true}) {
        SCOPED_TRACE(emptiedFirst ? "emptied, then filled" : "replaced at once");
        auto* dialog = new ModalFrame(options(true, false, true, false));
        auto* steps = new QWidget(dialog->body());
        auto* stepsLayout = new QVBoxLayout(steps);
        stepsLayout->setContentsMargins(0, 0, 0, 0);
        dialog->bodyLayout()->addWidget(steps);
        stepsLayout->addWidget(new QLabel(QStringLiteral("Connexion…"), steps));
        dialog->openOver(page);
        settle();

        // Each old widget is hidden, unparented and deleted later, and each layout item is deleted
        // too. This leaves the steps layout empty before the new step goes in.
        while (QLayoutItem* item = stepsLayout->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            delete item;
        }
        // Only in the second pass: the box settles empty before the new widgets arrive.
        if (emptiedFirst)
            settle();
        auto* row = new QWidget(steps);
        auto* rowLayout = new QHBoxLayout(row);
        auto* choice = new QCheckBox(QStringLiteral("Photo sans IA"), row);
        rowLayout->addWidget(choice);
        stepsLayout->addWidget(row);
        auto* next = new QPushButton(QStringLiteral("Publier"), steps);
        stepsLayout->addWidget(next);
        settle();

        EXPECT_TRUE(choice->isVisible());
        EXPECT_TRUE(next->isVisible());
        const QWidget* box = dialog->box();
        // The bottom edge of the last widget must lie within the box.
        EXPECT_LE(next->mapTo(box, QPoint(0, next->height())).y(), box->height()) << "the step is cut off";
        dialog->dismiss();
        settle();
    }
}

TEST_F(ModalFrameTest, AFullHeightBoxLaysItsTitleAndBodyInsideIt)
{
    ModalFrame::Options o = options(true, false, true, true);
    o.maxWidth = 800;
    o.maxHeightRatio = 0.9;
    // fillHeight stretches the box to the cap even with a short body: 0.9 of the window height
    // gives 540.
    o.fillHeight = true;
    auto* dialog = new CountingDialog(o);
    dialog->openOver(page);
    settle();
    const QRect box = dialog->box()->geometry();
    EXPECT_EQ(box.height(), 540);
    // The title keeps one line: the body, not the header, takes the height.
    auto* title = dialog->box()->findChild<QLabel*>(QStringLiteral("essai-title"));
    ASSERT_TRUE(title);
    // Less than two text lines plus 8 pixels, so the title stays on one line and the height goes
    // to the body.
    EXPECT_LT(title->height(), 2 * title->fontMetrics().height() + 8);
    auto* scroll = dialog->box()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_LE(scroll->geometry().bottom(), box.height());
    EXPECT_GT(scroll->height(), 540 / 2);
}

namespace {

// A dialog with `lines` wrapped lines in its body.
ModalFrame* dialogWithLines(ModalFrame::Options o, int lines)
{
    // The labels are parented to the body, so they go with the dialog.
    auto* dialog = new ModalFrame(std::move(o));
    for (int i = 0; i < lines; ++i) {
        auto* line = new QLabel(QStringLiteral("Une ligne assez longue pour passer à la ligne dans la boîte du dialogue %1").arg(i), dialog->body());
        line->setWordWrap(true);
        dialog->bodyLayout()->addWidget(line);
    }
    return dialog;
}

} // namespace

// Open and left alone, a dialog lays nothing out again, whether its body
// fits, overflows and scrolls, fills the box or is empty; so do the shared
// confirmation (an import report of many paragraphs) and input dialogs.
TEST_F(ModalFrameTest, AnOpenDialogIsQuietWhileNothingChanges)
{
    // Returns a maker, not a dialog, so each dialog is built inside the loop below, after its own
    // window exists.
    auto frame = [](int lines, bool fillHeight) {
        return [lines, fillHeight]() -> ModalFrame* {
            ModalFrame::Options o = options(true, false, true, true);
            o.maxHeightRatio = 0.85;
            o.fillHeight = fillHeight;
            return dialogWithLines(o, lines);
        };
    };
    const std::vector<std::pair<QString, std::function<ModalFrame*()>>> dialogs = {
        {QStringLiteral("fits"), frame(3, false)},
        {QStringLiteral("scrolls"), frame(60, false)},
        {QStringLiteral("fills the height"), frame(3, true)},
        {QStringLiteral("fills the height and scrolls"), frame(60, true)},
        {QStringLiteral("empty"), frame(0, false)},
        {QStringLiteral("confirmation"), [] {
             ConfirmModalProps props;
             props.title = Tr::plain(QStringLiteral("Import terminé"));
             for (int i = 0; i < 60; ++i)
                 props.message.push_back(Tr::plain(QStringLiteral("Projet %1 importé depuis un dossier au nom assez long").arg(i)));
             props.confirmLabel = Tr::plain(QStringLiteral("OK"));
             // sansAnnulation is set and only a confirm label is given.
             props.sansAnnulation = true;
             return new ConfirmModal(std::move(props));
         }},
        {QStringLiteral("prompt"), [] {
             PromptModalProps props;
             props.title = Tr::plain(QStringLiteral("Renommer"));
             props.label = Tr::plain(QStringLiteral("Nom"));
             props.defaultValue = QStringLiteral("Mariage");
             return new PromptModal(std::move(props));
         }},
    };
    // Each dialog opens in its own shown 900 by 600 window, kept alive in this vector until the
    // test ends.
    std::vector<std::unique_ptr<QWidget>> windows;
    RelayoutWatch watch;
    for (const auto& [name, make] : dialogs) {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->resize(900, 600);
        windows.back()->show();
        ModalFrame* dialog = make();
        dialog->openOver(windows.back().get());
        watch.watch(name, dialog);
    }
    // idleFor returns a count per watched name, and every count must be zero. The message at 714
    // names them as layout requests and resizes while idle.
    const QMap<QString, int> counted = watch.idleFor();
    for (auto it = counted.begin(); it != counted.end(); ++it)
        EXPECT_EQ(it.value(), 0) << it.key().toStdString() << ": layout requests and resizes while idle";
}

// The box opens centred; as its content grows it grows downward, its top
// edge where it opened, then its body scrolls once it meets the bottom of
// the window. Another window size centres it again.
TEST_F(ModalFrameTest, ADialogWhoseContentGrowsKeepsItsTopEdge)
{
    ModalFrame::Options o = options(true, false, true, true);
    o.maxHeightRatio = 0.85;
    // Two lines, so the box first opens short and centred.
    ModalFrame* dialog = dialogWithLines(o, 2);
    dialog->openOver(page);
    settle();
    const QRect opened = dialog->box()->geometry();
    EXPECT_NEAR(opened.center().y(), window->height() / 2, 1);

    for (int i = 0; i < 4; ++i)
        dialog->bodyLayout()->addWidget(new QLabel(QStringLiteral("Une de plus"), dialog->body()));
    settle();
    QRect grown = dialog->box()->geometry();
    EXPECT_EQ(grown.top(), opened.top());
    EXPECT_GT(grown.height(), opened.height());

    for (int i = 0; i < 60; ++i)
        dialog->bodyLayout()->addWidget(new QLabel(QStringLiteral("Encore une"), dialog->body()));
    settle();
    grown = dialog->box()->geometry();
    EXPECT_EQ(grown.top(), opened.top());
    // Sixty more lines: growth stops 16 pixels above the window's bottom edge, and the body starts
    // to scroll.
    EXPECT_EQ(grown.bottom() + 1, window->height() - 16);
    auto* scroll = dialog->box()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);

    // A new window size centres the box again. Its content still overflows, so its height is 0.85
    // of 700, which is 595.
    window->resize(900, 700);
    settle();
    const QRect recentred = dialog->box()->geometry();
    EXPECT_EQ(recentred.height(), int(700 * 0.85));
    EXPECT_NEAR(recentred.center().y(), 700 / 2, 1);
}
