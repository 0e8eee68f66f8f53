// Enter presses the focused button and a ring shows where the keyboard focus
// is, for every control of every screen.

#include "support/KeyboardSupport.h"
#include "support/WindowFixture.h"

#include "kit/ConfirmModal.h"
#include "kit/FocusRing.h"
#include "kit/KeyboardFocus.h"
#include "kit/PromptModal.h"
#include "kit/Theme.h"

#include <QCheckBox>
#include <QDir>
#include <QShortcut>
#include <QToolButton>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Adds a KeyboardFocus on top of the window fixture's page, button and field. It is created after
// the window and released before it.
class KeyboardFocusTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        keys = std::make_unique<KeyboardFocus>();
    }
    void TearDown() override
    {
        keys.reset();
        WindowFixture::TearDown();
        // Puts the theme back to dark, because FocusRingLook switches it per parameter.
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }

    std::unique_ptr<KeyboardFocus> keys;
};

} // namespace

TEST_F(KeyboardFocusTest, EnterAndReturnPressTheFocusedButton)
{
    auto* tool = new QToolButton(page);
    tool->setText(QStringLiteral("🔤"));
    // Lets the tool button take focus both from setFocus and from a click.
    tool->setFocusPolicy(Qt::StrongFocus);
    auto* check = new QCheckBox(QStringLiteral("option"), page);
    page->layout()->addWidget(tool);
    page->layout()->addWidget(check);
    settle();
    int pageClicks = 0;
    int toolClicks = 0;
    QObject::connect(pageButton, &QPushButton::clicked, [&] { ++pageClicks; });
    QObject::connect(tool, &QToolButton::clicked, [&] { ++toolClicks; });

    // Return and keypad Enter both press the focused push or tool button. Ctrl+Return presses
    // nothing, and Return in a line edit presses no button.
    const struct {
        const char* what;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int pageClicks;
        int toolClicks;
    } cases[] = {
        {"Return on a push button", pageButton, Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"keypad Enter on a push button", pageButton, Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {"Return on a tool button", tool, Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"Ctrl+Return is not a press", pageButton, Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"Return in a field presses nothing", pageField, Qt::Key_Return, Qt::NoModifier, 0, 0},
    };
    for (const auto& c : cases) {
        // Counters start at zero on each row, so every row's expectation stands alone.
        pageClicks = toolClicks = 0;
        c.focus->setFocus(Qt::TabFocusReason);
        // Sent straight to the focused widget rather than through the window.
        QTest::keyClick(c.focus, c.key, c.modifiers);
        settle();
        EXPECT_EQ(pageClicks, c.pageClicks) << c.what;
        EXPECT_EQ(toolClicks, c.toolClicks) << c.what;
    }

    // A check box keeps Space for itself: Enter does not tick it.
    check->setFocus(Qt::TabFocusReason);
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_FALSE(check->isChecked());
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_TRUE(check->isChecked());
}

TEST_F(KeyboardFocusTest, AShortcutOnEnterDoesNotTakeTheKeyFromAFocusedButton)
{
    int shortcutHits = 0;
    int clicks = 0;
    // A page shortcut on Return competes with the focused button for the same key.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Return), page);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutHits; });
    QObject::connect(pageButton, &QPushButton::clicked, [&] { ++clicks; });

    pageButton->setFocus(Qt::TabFocusReason);
    // Sent to the window handle so the key passes through shortcut handling. The focused button
    // must still get it, and the shortcut must not.
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    settle();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shortcutHits, 0);

    // Elsewhere the shortcut still answers.
    pageField->setFocus(Qt::TabFocusReason);
    // With a line edit focused no button claims Return, so the shortcut fires and the click count
    // stays at 1.
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    settle();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shortcutHits, 1);
}

TEST_F(KeyboardFocusTest, InADialogEnterPressesTheFocusedButtonRatherThanConfirming)
{
    int confirmed = 0;
    int cancelled = 0;
    PromptModalProps props;
    props.title = Tr::plain(QStringLiteral("Dupliquer"));
    props.label = Tr::plain(QStringLiteral("Nom"));
    props.defaultValue = QStringLiteral("Mariage");
    props.confirmLabel = Tr::plain(QStringLiteral("Dupliquer"));
    props.cancelLabel = Tr::plain(QStringLiteral("Annuler"));
    props.onConfirm = [&](const QString&) { ++confirmed; };
    props.onCancel = [&] { ++cancelled; };
    PromptModal* prompt = PromptModal::open(page, std::move(props));
    settle();

    // Tabs to Cancel. Return there must cancel rather than confirm the prompt.
    ASSERT_TRUE(tabTo(prompt->cancelButton()));
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    settle();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(confirmed, 0);

    // From the field, Enter still confirms.
    prompt->field()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    settle();
    // Back in the field, Return confirms, so confirmed rises to 1.
    EXPECT_EQ(confirmed, 1);
}

TEST_F(KeyboardFocusTest, TheRingFollowsTheKeyboardFocusAndLeavesWithTheMouse)
{
    // A local reference to the fixture's KeyboardFocus, used for the checks below.
    KeyboardFocus& keys = *this->keys;
    ASSERT_TRUE(tabTo(pageButton));
    EXPECT_EQ(keys.ringTarget(), pageButton);
    ASSERT_TRUE(keys.ring());
    // Just outside the button, above it.
    EXPECT_TRUE(keys.ring()->geometry().contains(pageButton->geometry()));
    // Strictly wider than the button, so the ring is drawn around it, not inside it.
    EXPECT_GT(keys.ring()->width(), pageButton->width());

    // A mouse press hides it; the next key press shows it again.
    QTest::mouseClick(pageButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(keys.ringTarget(), nullptr);
    QTest::keyClick(pageButton, Qt::Key_A);
    settle();
    EXPECT_EQ(keys.ringTarget(), pageButton);

    // Fields show their own focus; the ring goes.
    ASSERT_TRUE(tabTo(pageField));
    EXPECT_EQ(keys.ringTarget(), nullptr);

    // It follows the button when the layout moves it.
    ASSERT_TRUE(tabTo(pageButton));
    // Inserting a widget at index 0 pushes the button down. The ring has to move with it, so the
    // centres match after settling.
    auto* above = new QPushButton(QStringLiteral("au-dessus"), page);
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, above);
    settle();
    EXPECT_EQ(keys.ring()->geometry().center(), pageButton->geometry().center());

    // A control that opts out shows none.
    pageButton->setProperty("focusRing", false);
    ASSERT_TRUE(tabTo(above));
    ASSERT_TRUE(tabTo(pageButton));
    EXPECT_EQ(keys.ringTarget(), nullptr);
}

// Runs the ring check once for each theme name given by the instantiation below.
class FocusRingLook : public KeyboardFocusTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(FocusRingLook, ShowsRoundGhostAndAccentButtons)
{
    Theme::setTheme(QString::fromLatin1(GetParam()));
    ConfirmModalProps p;
    p.icon = QStringLiteral("📁");
    p.title = Tr("reglages.fichiers.dossierChangerTitre");
    p.message = {Tr("reglages.fichiers.dossierChangerConservation")};
    p.confirmLabel = Tr("reglages.fichiers.dossierChangerConfirmer");
    p.cancelLabel = Tr("reglages.fichiers.dossierChangerAnnuler");
    ConfirmModal* modal = ConfirmModal::open(page, std::move(p));
    settle();
    QWidget* box = modal->box();

    // The grab without focus is the baseline each focused grab is compared with.
    const QImage unfocused = box->grab().toImage();
    for (QPushButton* button : {modal->cancelButton(), modal->confirmButton()}) {
        ASSERT_TRUE(tabTo(button)) << button->objectName().toStdString();
        const QImage focused = box->grab().toImage();
        // ringBandChange compares the two grabs around each button. Both the cancel and the
        // confirm button must score above 0.9.
        EXPECT_GT(ringBandChange(unfocused, focused, box, button), 0.9)
            << GetParam() << " " << button->objectName().toStdString();
    }
    // Saves one screenshot per theme into the test output folder, creating the folder when it is
    // missing.
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    window->grab().save(dir + QStringLiteral("/focus-ring-%1.png").arg(QString::fromLatin1(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Themes, FocusRingLook, ::testing::Values("dark", "light"));
