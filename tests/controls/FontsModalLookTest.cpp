// The fonts dialog as an operator sees it, in each theme and in French and
// English: kept as pictures for a look (build folder,
// tests/controls/screenshots/), with the checks of its size rules.

#include "support/Translations.h"
#include "controls/FontsModal.h"

#include "controls/FontRow.h"
#include "controls/MultiSelection.h"
#include "controls/SelectionBar.h"
#include "kit/ConfirmModal.h"
#include "kit/Theme.h"
#include "platform/DialogService.h"
#include "support/WindowFixture.h"

#include "FontFixtures.h"
#include "FontLibraryHarness.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace vellumo;
using namespace vellumo::test;

namespace {

struct NoChooser : FileDialogBackend
{
    QFuture<QStringList> open(const OpenDialogOptions&) override { return {}; }
    QFuture<QString> save(const SaveDialogOptions&) override { return {}; }
};

// One look: a theme name and a language code, read by the fixture through GetParam().
struct Look
{
    const char* theme;
    const char* language;
};

// Each instance shows the dialog in one theme and language and saves pictures of its states.
class FontsModalLook : public WindowFixture, public ::testing::WithParamInterface<Look>
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        window->resize(1100, 760);
        // Theme and language are set before any dialog opens, so the dialog is built in them.
        Theme::setTheme(QString::fromLatin1(GetParam().theme));
        test::translations().changeLanguage(QString::fromLatin1(GetParam().language));
    }
    void TearDown() override
    {
        // The QPointer is null once the dialog has gone, so dismiss runs only on a live one.
        if (modal)
            modal->dismiss();
        settle();
        // The harness goes only after the dialog is dismissed and pending events have settled.
        h.reset();
        // Restores the dark theme so later tests start from it.
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
        WindowFixture::TearDown();
    }

    // A library of these files, started, and the dialog over it.
    void open(const QStringList& files)
    {
        // open() may be called more than once in a test: the previous dialog is dismissed and a
        // fresh harness and dialog service replace the old ones.
        if (modal)
            modal->dismiss();
        settle();
        h = std::make_unique<FontLibraryHarness>();
        dialogs = std::make_unique<DialogService>(h->capabilities, h->grants, std::make_shared<NoChooser>());
        // Stored contents cycle through five real faces, file i holding face i mod 5; with sixty
        // files, file 7 holds LiberationMono-Regular.
        const char* faces[] = {"LiberationSans-Regular.ttf", "LiberationSerif-BoldItalic.ttf", "LiberationMono-Regular.ttf",
            "LiberationSans-Bold.ttf", "LiberationSerif-Italic.ttf"};
        for (qsizetype i = 0; i < files.size(); ++i)
            h->storedFile(files[i], liberationFont(faces[i % 5]));
        QFuture<void> started = h->library.start();
        // The library is started and awaited for up to 20 s before the dialog opens over it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.isFinished(); }, 20000));
        modal = FontsModal::open(window.get(), h->library, *dialogs, h->faces);
        settle();
    }

    void keep(const char* state)
    {
        settle();
        // Pictures go under the working folder as fonts-<state>-<theme>-<language>.png.
        const QString folder = QDir::currentPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        window->grab().save(QStringLiteral("%1/fonts-%2-%3-%4.png")
                                .arg(folder, QLatin1String(state), QLatin1String(GetParam().theme), QLatin1String(GetParam().language)));
    }

    std::unique_ptr<FontLibraryHarness> h;
    std::unique_ptr<DialogService> dialogs;
    QPointer<FontsModal> modal;
};

} // namespace

// Opens an empty library, then five files, and keeps a picture of each state: empty, a Google
// error, no match, a selection and the bulk confirmation.
TEST_P(FontsModalLook, EveryStateOfTheDialog)
{
    open({});
    keep("empty");

    open({QStringLiteral("Brand-Regular.ttf"), QStringLiteral("Titre Elegant.ttf"), QStringLiteral("Code Mono.otf"),
        QStringLiteral("Brand-Bold.ttf"), QStringLiteral("Script.woff2")});
    // The addition is awaited until the dialog shows a message, which the families-error picture
    // keeps.
    modal->googleField()->setText(QStringLiteral("Open_Sans"));
    modal->googleButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !modal->shownMessage().isEmpty(); }, 5000));
    keep("families-error");

    // No family contains zzz, so the no-match state is shown.
    modal->searchField()->setText(QStringLiteral("zzz"));
    keep("no-match");
    modal->searchField()->clear();
    modal->selectButton()->click();
    // Both rows must exist before their check boxes are clicked.
    ASSERT_TRUE(modal->rowOf(QStringLiteral("Brand-Bold")) && modal->rowOf(QStringLiteral("Code Mono")));
    modal->rowOf(QStringLiteral("Brand-Bold"))->checkBox()->click();
    modal->rowOf(QStringLiteral("Code Mono"))->checkBox()->click();
    keep("selection");
    modal->selectionBar()->deleteButton()->click();
    keep("bulk-confirmation");
    ASSERT_TRUE(modal->bulkConfirmation());
}

TEST_P(FontsModalLook, AFullListScrollsInsideABoxOfAtMost480By85Percent)
{
    QStringList files;
    // Sixty names, Famille 00 to Famille 59, zero-padded to two digits.
    for (int i = 0; i < 60; ++i)
        files << QStringLiteral("Famille %1.ttf").arg(i, 2, 10, QLatin1Char('0'));
    open(files);
    keep("sixty");
    const QRect box = modal->box()->geometry();
    EXPECT_LE(box.width(), 480);
    // At 760 px window height the cap is int(646.0) + 1 = 647, the extra pixel allowing for
    // rounding.
    EXPECT_LE(box.height(), int(window->height() * 0.85) + 1);
    // More than int(456.0) = 456 px shows the box grew past its empty size.
    EXPECT_GT(box.height(), int(window->height() * 0.6)); // it grew with its content
    // The add section and the search stay in view; the rows scroll.
    const auto* list = modal->findChild<QScrollArea*>(QStringLiteral("fonts-modal-list"));
    ASSERT_TRUE(list);
    // A positive maximum means the list itself scrolls.
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    // A non-empty visible region means the search field is still shown, not scrolled away.
    EXPECT_TRUE(modal->searchField()->visibleRegion().boundingRect().height() > 0);
    EXPECT_TRUE(modal->importButton()->visibleRegion().boundingRect().height() > 0);
}

// Test names come from the parameters, for example dark_fr and light_en.
INSTANTIATE_TEST_SUITE_P(, FontsModalLook, ::testing::Values(Look{"dark", "fr"}, Look{"light", "en"}),
    [](const auto& info) { return std::string(info.param.theme) + "_" + info.param.language; });
