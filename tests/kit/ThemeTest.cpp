/*
 * Checks the design tokens and the theme built on them: token values resolved per theme, with CSS
 * colours turned into Qt's #AARRGGBB form; stylesheet expansion that replaces var() only inside
 * declarations; and z-order constants that must equal their tokens. The ThemeStorage fixture
 * installs a Theme over a LocalStorage file in a scratch folder, so the static Theme calls
 * (getTheme, applyTheme, setTheme, current, color) act on that theme. The theme's choice is read
 * from and written to that storage under STORAGE_KEY. The later tests follow the applied look
 * through the application's stylesheet and palette, the themeChosen signal and onChanged
 * callbacks, and show that an ended install restores the theme and the look before it.
 */
#include "kit/DesignTokens.h"
#include "kit/Layers.h"
#include "kit/Theme.h"
#include "platform/LocalStorage.h"
#include "support/ScratchRoot.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vellumo;
using vellumo::test::ScratchRootTest;

TEST(DesignTokens, ResolvesVariablesAndConvertsColoursForQt)
{
    const DesignTokens& t = DesignTokens::builtIn();
    // Each row names a theme, a token and the exact text value() must return. Non-colour tokens
    // such as the shadow come back as their text, with any colour inside them converted to
    // #AARRGGBB.
    const struct { const char* theme; const char* token; const char* expected; } cases[] = {
        {"dark", "--bg-primary", "#0a0a0f"},
        {"light", "--bg-primary", "#ffffff"},
        {"dark", "--text-primary", "#ffffff"},
        // CSS puts the alpha last, Qt first.
        {"dark", "--accent-muted", "#338b5cf6"},
        {"light", "--accent-muted", "#268b5cf6"},
        {"light", "--scrollbar-thumb", "#33000000"},
        {"light", "--scrollbar-thumb-hover", "#57000000"},
        {"dark", "--border", "#14ffffff"},
        // var(--…) through one and two steps, and the light block's own values.
        {"dark", "--danger", "#ef4444"},
        {"light", "--danger-muted", "#26ef4444"},
        {"dark", "--border-focus", "#8b5cf6"},
        {"light", "--accent-secondary", "#7c3aed"},
        // Untouched: a token that does not change with the theme.
        {"light", "--tile-bg-tuile-sombre", "#2e3033"},
        {"dark", "--shadow-md", "0 4px 6px #66000000"},
        {"dark", "--radius-md", "8px"},
        {"light", "--z-confirm-dialog", "1100"},
    };
    for (const auto& c : cases) {
        const auto value = t.value(QString::fromLatin1(c.theme), QString::fromLatin1(c.token));
        // ASSERT stops the test at the first missing token, because the next line dereferences the
        // optional.
        ASSERT_TRUE(value.has_value()) << c.token;
        EXPECT_EQ(*value, QString::fromLatin1(c.expected)) << c.theme << " " << c.token;
    }
    // An unknown token yields an empty optional, not a default value.
    EXPECT_FALSE(t.value(QStringLiteral("dark"), QStringLiteral("--nothing")).has_value());
    // color() parses the converted value into a QColor; 0x33 is the leading alpha byte of
    // #338b5cf6 above.
    EXPECT_EQ(t.color(QStringLiteral("dark"), QStringLiteral("--accent-muted"))->alpha(), 0x33);
}

TEST(DesignTokens, ExpandsOnlyDeclarations)
{
    // Parses a small sheet instead of the built-in one. Here --a is #11223344 in CSS order (alpha
    // last), --b refers to it, --loop refers to itself, and the light block overrides --a with the
    // short form #fff.
    const DesignTokens t = DesignTokens::parse(QStringLiteral(
        ":root { --a: #11223344; --b: var(--a); --loop: var(--loop); }\n[data-theme=light] { --a: #fff; }"));
    QStringList unknown;
    const QString sheet = QStringLiteral(
        "#fade, #add-button { color: var(--b); border: 1px solid rgba(0, 0, 0, .5); background: var(--zz, #f00); }\n"
        "/* var(--commented) */ QLabel { color: var(--missing); }");
    // The selector #fade, #add-button is left alone although it looks like colours. var(--b) goes
    // through --a and becomes #44112233, with the alpha 44 moved to the front. rgba(0, 0, 0, .5)
    // becomes #80000000, since 0.5 × 255 = 127.5 rounds to 0x80. var(--zz, #f00) takes its
    // fallback, widened to #ff0000. The CSS comment is dropped but the space after it stays, and
    // var(--missing) is kept as written.
    EXPECT_EQ(t.expand(QStringLiteral("dark"), sheet, &unknown),
        QStringLiteral("#fade, #add-button { color: #44112233; border: 1px solid #80000000; background: #ff0000; }\n"
                       " QLabel { color: var(--missing); }"));
    // Only --missing is reported: neither the var() with a fallback nor the one inside a comment
    // is.
    EXPECT_EQ(unknown, QStringList{QStringLiteral("--missing")});
    // var() is resolved against the theme asked for, so in light --b follows the light block's
    // --a, and #fff widens to #ffffff.
    EXPECT_EQ(t.value(QStringLiteral("light"), QStringLiteral("--b")), QStringLiteral("#ffffff"));
    // A token that cites itself ends instead of looping.
    EXPECT_FALSE(t.color(QStringLiteral("dark"), QStringLiteral("--loop")).has_value());
}

TEST(Theme, GeneratedSheetsUseOnlyKnownTokens)
{
    // Both themes are generated from the same style sources; a leftover var() or an unknown token
    // would mean a source cites a token the built-in set lacks.
    for (const char* theme : {Theme::DARK, Theme::LIGHT}) {
        QStringList unknown;
        const QString sheet = Theme::generate(DesignTokens::builtIn(), QString::fromLatin1(theme), Theme::styleSources(), &unknown);
        EXPECT_TRUE(unknown.isEmpty()) << theme << ": " << unknown.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(sheet.contains(QStringLiteral("var("))) << theme;
        EXPECT_TRUE(sheet.contains(QStringLiteral("QScrollBar"))) << theme;
    }
    // The two sheets must differ, or switching theme would change nothing on screen.
    EXPECT_NE(Theme::styleSheet(QStringLiteral("dark")), Theme::styleSheet(QStringLiteral("light")));
}

TEST(Theme, LayersMatchTheirTokens)
{
    const struct { const char* token; int value; } cases[] = {
        {"--z-dropdown", layers::Z_DROPDOWN},
        {"--z-sticky", layers::Z_STICKY},
        {"--z-topbar", layers::Z_TOPBAR},
        {"--z-modal-backdrop", layers::Z_MODAL_BACKDROP},
        {"--z-modal", layers::Z_MODAL},
        {"--z-toast", layers::Z_TOAST},
        {"--z-confirm-dialog", layers::Z_CONFIRM_DIALOG},
    };
    // Each layers constant is compared as text with its dark-theme token, so a z-index changed in
    // only one of the two places fails here.
    for (const auto& c : cases)
        EXPECT_EQ(DesignTokens::builtIn().value(QStringLiteral("dark"), QString::fromLatin1(c.token)), QString::number(c.value));
}

// A theme of the test's own over a local storage the test reaches.
class ThemeStorage : public ScratchRootTest
{
protected:
    // Members are built in declaration order: the storage file first, then the Theme reading it,
    // then the Install that makes it the target of the static Theme calls. Destruction runs in
    // reverse, so the install ends before the theme and the storage go away.
    LocalStorage storage{scratch.path() + QStringLiteral("/localstorage.ini")};
    Theme theme{storage};
    const Theme::Install install{theme};
};

TEST_F(ThemeStorage, StoredValueChoosesTheThemeAndDarkIsTheDefault)
{
    // A missing value, or an unrecognised one such as sepia, falls back to dark.
    const struct { std::optional<QString> stored; const char* expected; } cases[] = {
        {std::nullopt, "dark"},
        {QStringLiteral("light"), "light"},
        {QStringLiteral("dark"), "dark"},
        {QStringLiteral("sepia"), "dark"},
    };
    for (const auto& c : cases) {
        if (c.stored)
            storage.setItem(QString::fromLatin1(Theme::STORAGE_KEY), *c.stored);
        else
            storage.removeItem(QString::fromLatin1(Theme::STORAGE_KEY));
        // getTheme() only reads the stored choice; applyTheme() then makes it current and sets the
        // matching application stylesheet.
        EXPECT_EQ(Theme::getTheme(), QString::fromLatin1(c.expected));
        Theme::applyTheme();
        EXPECT_EQ(Theme::current(), QString::fromLatin1(c.expected));
        EXPECT_EQ(qApp->styleSheet(), Theme::styleSheet(QString::fromLatin1(c.expected)));
    }
}

TEST_F(ThemeStorage, SetThemeAppliesStoresAndTellsTheSettingKeeper)
{
    ASSERT_TRUE(Theme::installed());
    // The signal is watched on the installed instance, which must report setTheme's choice exactly
    // once with the theme's name.
    QSignalSpy chosen(Theme::installed(), &Theme::themeChosen);
    Theme::setTheme(QStringLiteral("light"));
    EXPECT_EQ(storage.getItem(QString::fromLatin1(Theme::STORAGE_KEY)), QStringLiteral("light"));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("light"));
    // setTheme also swaps the application palette, here to the light window colour, and color()
    // resolves tokens in the theme now current.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xff, 0xff, 0xff));
    EXPECT_EQ(Theme::color(QStringLiteral("--text-primary")), QColor(0x1a, 0x1a, 0x2e));
}

// The start applies the stored theme a second time: with nothing changed, no
// widget is restyled; another theme still restyles them all.
TEST_F(ThemeStorage, ApplyingTheAppliedThemeAgainRestylesNothing)
{
    // Counts StyleChange events on one widget without consuming them: returning false lets the
    // widget handle each event as usual.
    struct StyleChanges : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::StyleChange)
                ++count;
            return false;
        }
    } changes;
    storage.setItem(QString::fromLatin1(Theme::STORAGE_KEY), QStringLiteral("light"));
    Theme::applyTheme();
    QWidget widget;
    widget.show();
    // The filter is installed after the first apply, so only the later applies are counted.
    widget.installEventFilter(&changes);

    Theme::applyTheme();
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(qApp->styleSheet(), Theme::styleSheet(QStringLiteral("light")));

    Theme::setTheme(QStringLiteral("dark"));
    EXPECT_GT(changes.count, 0);
    EXPECT_EQ(qApp->styleSheet(), Theme::styleSheet(QStringLiteral("dark")));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x0a, 0x0a, 0x0f));
}

// A theme installed over another (a page root in a test) takes its look away
// with it: the theme and the application's look before it come back.
TEST_F(ThemeStorage, TheEndOfAnInstallPutsBackTheThemeAndTheLookBefore)
{
    // Before the inner block, the installed theme is the fixture's own.
    Theme* outer = Theme::installed();
    ASSERT_TRUE(outer);
    Theme::setTheme(QStringLiteral("dark"));
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    {
        LocalStorage innerStorage{scratch.path() + QStringLiteral("/inner.ini")};
        Theme inner{innerStorage};
        // Installing inner over the outer theme sends every static call to inner and its own
        // storage until this scope ends.
        const Theme::Install install(inner);
        EXPECT_EQ(Theme::installed(), &inner);
        int changes = 0;
        QObject follower;
        // The callback is tied to follower, which is declared after the install and so is
        // destroyed before the install ends.
        Theme::onChanged(&follower, [&changes] { ++changes; });
        Theme::setTheme(QStringLiteral("light"));
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(Theme::current(), QStringLiteral("light"));
        EXPECT_EQ(qApp->styleSheet(), Theme::styleSheet(QStringLiteral("light")));
    }
    EXPECT_EQ(Theme::installed(), outer);
    EXPECT_EQ(Theme::current(), QStringLiteral("dark"));
    // The inner theme's choice stayed in its own storage.
    EXPECT_EQ(Theme::getTheme(), QStringLiteral("dark"));
    // The stylesheet and the palette captured before the block both come back unchanged.
    EXPECT_EQ(qApp->styleSheet(), sheet);
    EXPECT_EQ(QApplication::palette(), palette);
}
