// The window as the operator sees it just after the start, with a substituted
// font told, and on the editor, in both themes and two languages; then every
// page in a laptop's window, the default one and a small one. The pictures
// are kept for a look (build folder, tests/application/root/screenshots/).

#include "support/Translations.h"
#include "application/root/AppRoot.h"

#include "config/CapabilitySet.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "editor/page/EditorPage.h"
#include "editor/panels/Toolbar.h"
#include "home/HomePage.h"
#include "kit/I18n.h"
#include "kit/NoticeSignals.h"
#include "kit/Theme.h"
#include "application/root/NavigationModel.h"
#include "application/root/PageSwitch.h"
#include "application/settings/DialogueReglages.h"
#include "document/ProjectFileReader.h"
#include "home/HomeLibraryModel.h"
#include "home/ProjectCardListModel.h"
#include "projects/ProjectService.h"
#include "projects/open/ProjectModel.h"
#include "projects/StoreFolders.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"
#include "support/ScratchRoot.h"
#include "RootTestSupport.h"

#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <tuple>

using namespace vellumo;

namespace {

// Fixture run once per theme and language pair. It owns the window so that TearDown can destroy
// the mounted root before it restores the theme and the language.
class RootScreenshot : public vellumo::test::ScratchRootTest,
                       public ::testing::WithParamInterface<std::tuple<const char*, const char*>>
{
protected:
    // The window goes first, taking the root with it. Then the theme and the language are set back
    // to dark and French, so the next test starts from the same state whatever this one's
    // parameters were.
    void TearDown() override
    {
        window.reset();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
        test::translations().changeLanguage(QStringLiteral("fr"));
    }

    // Events are processed before the grab so that queued layout and painting reach the picture.
    // For "home" with dark and French the file is screenshots/home-dark-fr.png. EXPECT rather than
    // ASSERT means a failed save reports its path and the test goes on to its next picture.
    void save(const QString& name) const
    {
        QCoreApplication::processEvents();
        const QString folder = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
        QDir().mkpath(folder);
        const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                 .arg(folder, name, QString::fromLatin1(std::get<0>(GetParam())),
                                     QString::fromLatin1(std::get<1>(GetParam())));
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
    }

    std::unique_ptr<QMainWindow> window;
};

// The theme and the language are stored before the root is mounted, so the very first picture is
// already in them.
TEST_P(RootScreenshot, HomeAfterStartThenANoticeThenTheEditor)
{
    const auto [theme, language] = GetParam();
    LocalStorage stored(LocalStorage::defaultPath());
    stored.setItem(QString::fromLatin1(Theme::STORAGE_KEY), QString::fromLatin1(theme));
    stored.setItem(QString::fromLatin1(I18n::STORAGE_KEY), QString::fromLatin1(language));

    window = std::make_unique<QMainWindow>();
    window->setObjectName(QStringLiteral("main"));
    window->setWindowTitle(QStringLiteral("Vellumo"));
    window->resize(1400, 900);
    // The root is mounted with the quiet environment, so the pictures depend on no network fonts,
    // no telemetry and no warm-up.
    AppRoot* root = AppRoot::mount(*window, test::quietRootEnvironment());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The wait is for the start effect to end, so the home picture is not taken in the middle of
    // it. The 10000 is the same limit as LIMIT_MS.
    ASSERT_TRUE(QTest::qWaitFor([root] { return root->startEffectEnded(); }, 10000));
    // The settings' language is the seeded French: the English pictures
    // keep English by storing it there too.
    test::translations().changeLanguage(QString::fromLatin1(language));
    save(QStringLiteral("home"));

    // A substituted font is reported as if the platform had done it. The short wait gives the
    // notice time to appear before the grab.
    emit root->notices().fontSubstituted(QStringLiteral("Pacifico"));
    QTest::qWait(50);
    save(QStringLiteral("notice"));

    // The editor is reached through navigation alone, with no project opened, so the picture shows
    // the editor as it is just after the start.
    root->navigation().navigate(Page::Editor);
    QTest::qWait(50);
    save(QStringLiteral("editor"));
}

TEST_P(RootScreenshot, TheNewProjectDialogOverHomeAndOverTheEditor)
{
    const auto [theme, language] = GetParam();
    LocalStorage stored(LocalStorage::defaultPath());
    stored.setItem(QString::fromLatin1(Theme::STORAGE_KEY), QString::fromLatin1(theme));
    stored.setItem(QString::fromLatin1(I18n::STORAGE_KEY), QString::fromLatin1(language));
    {
        LocalDatabase database;
        database.runStartup();
        ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED), QStringLiteral("false")));
        ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_LANGUAGE), QString::fromLatin1(language)));
    }
    window = std::make_unique<QMainWindow>();
    window->setObjectName(QStringLiteral("main"));
    window->resize(1400, 900);
    AppRoot* root = AppRoot::mount(*window, test::quietRootEnvironment());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([root] { return root->startEffectEnded(); }, 10000));

    // After the start the current screen must be home. Otherwise the new project button below
    // cannot be reached.
    auto* home = qobject_cast<HomePage*>(root->pageSwitch().screen());
    ASSERT_NE(home, nullptr);
    // The dialog is found by name: its header cannot share a file with the
    // toolbar's.
    const auto shownDialog = [root] { return test::shownOverlayNamed(root, QStringLiteral("npg-overlay")); };
    QTest::mouseClick(home->newProjectButton(), Qt::LeftButton);
    QWidget* dialog = nullptr;
    // The lambda assigns as it checks, so when the wait succeeds `dialog` already holds the shown
    // overlay for the cancel click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, 10000));
    QTest::qWait(50);
    save(QStringLiteral("home-new-project"));
    // The first dialog is cancelled before the editor is shown, so the editor's picture carries
    // only the dialog opened from its toolbar.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("npg-cancel")), Qt::LeftButton);

    root->navigation().navigate(Page::Editor);
    QTest::qWait(50);
    auto* editor = qobject_cast<EditorPage*>(root->pageSwitch().screen());
    ASSERT_NE(editor, nullptr);
    // The cast yields null if the editor's toolbar is not a Toolbar, and the assertion then stops
    // the test before any dereference.
    auto* toolbar = qobject_cast<Toolbar*>(editor->toolbar());
    ASSERT_NE(toolbar, nullptr);
    // The file menu is opened first, so that the "toolbar-menu-new" button is there to be clicked.
    toolbar->openFileMenu();
    QTest::mouseClick(toolbar->button(QStringLiteral("toolbar-menu-new")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownDialog() != nullptr; }, 10000));
    QTest::qWait(50);
    save(QStringLiteral("editor-new-project"));
}

// Combine yields four instances: dark/fr, dark/en, light/fr and light/en. Each writes files
// suffixed with its own theme and language.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, RootScreenshot,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "en")));

// Every page in a window of the given size, in a theme and a language, over
// a library of a dozen projects of the three kinds.
class PageSizeScreenshot : public vellumo::test::ScratchRootTest,
                           public ::testing::WithParamInterface<std::tuple<const char*, const char*, QSize>>
{
protected:
    // The deferred deletions are flushed after the window is reset, so screens and dialogs from
    // this test are gone before the next one mounts.
    void TearDown() override
    {
        window.reset();
        test::flushDeletes();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
        test::translations().changeLanguage(QStringLiteral("fr"));
    }

    // Deletions are flushed instead of only processing events, so overlays closed just before are
    // no longer in the grab. For "home", light, de and 800x600 the file is
    // size-home-light-de-800x600.png: the first arg fills %1 to %4, then width and height fill %5
    // and %6.
    void save(const QString& name) const
    {
        test::flushDeletes();
        const auto [theme, language, size] = GetParam();
        const QString folder = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
        QDir().mkpath(folder);
        const QString file = QStringLiteral("%1/size-%2-%3-%4-%5x%6.png")
                                 .arg(folder, name, QString::fromLatin1(theme), QString::fromLatin1(language))
                                 .arg(size.width())
                                 .arg(size.height());
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
    }

    // A project of `kind` with a photo zone and a title, saved in the library.
    QString seed(int number, const char* kind, const char* status)
    {
        // The canvas follows the kind: screen is 1920x1080, video is 1080x1920, and anything else,
        // as layout, is 1200x1800.
        const bool video = QLatin1String(kind) == QLatin1String("video");
        const bool screen = QLatin1String(kind) == QLatin1String("screen");
        const int width = screen ? 1920 : video ? 1080 : 1200;
        const int height = screen ? 1080 : video ? 1920 : 1800;
        const QString name = QStringLiteral("Mariage Dupont %1").arg(number);
        // Each arg call replaces the lowest placeholder left, and every occurrence of it. So %7,
        // the side of the photo zone and the width of the title, is min(width, height) - 200: that
        // is 880 for screen and video, and 1000 for layout. The id is seed-N, which the trash step
        // relies on for seed-11.
        const QString text = QStringLiteral(R"({"format_version": "1.0",
            "metadata": {"id": "seed-%1", "name": "%2", "created_at": "2024-01-01T00:00:00.000Z",
              "updated_at": "2024-02-01T00:00:00.000Z", "author": "", "event_code": null, "tags": [],
              "status": "%3", "content_type": "%4"},
            "canvas": {"width": %5, "height": %6, "backgroundColor": "#f4e9d8"},
            "elements": [
              {"id": "z1", "type": "photo_zone", "x": 100, "y": 200, "width": %7, "height": %7},
              {"id": "t1", "type": "text", "x": 100, "y": 60, "width": %7, "height": 120, "text": "Léa & Hugo",
               "fontSize": 96, "color": "#333333"}],
            "assets": {"images": []}})")
                                 .arg(number)
                                 .arg(name, QLatin1String(status), QLatin1String(kind))
                                 .arg(width)
                                 .arg(height)
                                 .arg(std::min(width, height) - 200);
        const QString path = StoreFolders::platform().defaultProjectsDir() + QLatin1Char('/') + name + QStringLiteral(".vlmo");
        // The projects folder is created first, because the save writes a file into it.
        QDir().mkpath(StoreFolders::platform().defaultProjectsDir());
        QFuture<void> saved = root->projects().sauvegarderProjet(lireFichierProjet(text.toStdString()), path);
        // The save is asynchronous, so the wait is on its future. The path is returned even if the
        // wait fails, and the EXPECT records the failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return saved.isFinished(); }, 10000));
        return path;
    }

    // This is null whenever the current screen is not home, which lets the waits below poll it
    // across screen changes.
    HomePage* home() const { return qobject_cast<HomePage*>(root->pageSwitch().screen()); }

    std::unique_ptr<QMainWindow> window;
    // Set from mount at the start of the test. seed() and home() dereference it, so neither may
    // run before it is set.
    AppRoot* root = nullptr;
};

TEST_P(PageSizeScreenshot, EveryPage)
{
    const auto [theme, language, size] = GetParam();
    LocalStorage stored(LocalStorage::defaultPath());
    stored.setItem(QString::fromLatin1(Theme::STORAGE_KEY), QString::fromLatin1(theme));
    stored.setItem(QString::fromLatin1(I18n::STORAGE_KEY), QString::fromLatin1(language));
    {
        LocalDatabase database;
        database.runStartup();
        ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED), QStringLiteral("false")));
        ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_LANGUAGE), QString::fromLatin1(language)));
    }
    window = std::make_unique<QMainWindow>();
    window->setObjectName(QStringLiteral("main"));
    window->resize(size);
    root = AppRoot::mount(*window, test::quietRootEnvironment());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return root->startEffectEnded(); }, 10000));
    // Kind i % 3 and status i % 4 give four projects of each kind and three of each status. For
    // example, i = 11 is a video template, and paths 0 to 2 are layout, screen and video.
    const char* kinds[] = {"layout", "screen", "video"};
    const char* statuses[] = {"draft", "in_progress", "validated", "template"};
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << seed(i, kinds[i % 3], statuses[i % 4]);
    // The library is refreshed after seeding. The wait is for all twelve cards, not just for a
    // home screen.
    root->homeLibrary().refresh();
    ASSERT_TRUE(QTest::qWaitFor([this] { return home() && home()->cards()->rowCount() == 12; }, 10000));
    save(QStringLiteral("home"));
    QScrollArea* page = root->pageSwitch().scroller();
    // The scrolled picture is taken only when the page can scroll, as in the small window. The
    // scroll bars are reset afterwards, so later pictures start at the top.
    if (page->horizontalScrollBar()->maximum() > 0 || page->verticalScrollBar()->maximum() > 0) {
        page->horizontalScrollBar()->setValue(page->horizontalScrollBar()->maximum());
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        save(QStringLiteral("home-scrolled"));
        page->horizontalScrollBar()->setValue(0);
        page->verticalScrollBar()->setValue(0);
    }

    QTest::mouseClick(home()->newProjectButton(), Qt::LeftButton);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = test::shownOverlayNamed(root, QStringLiteral("npg-overlay"))) != nullptr; }, 10000));
    save(QStringLiteral("new-project"));
    // Escape closes the dialog, and the wait for it to vanish keeps it out of the settings picture
    // and away from the next click.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownOverlayNamed(root, QStringLiteral("npg-overlay")) == nullptr; }, 10000));

    QTest::mouseClick(home()->findChild<QToolButton*>(QStringLiteral("home-settings")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = test::shownOverlay<DialogueReglages>(root)) != nullptr; }, 10000));
    save(QStringLiteral("settings"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownOverlay<DialogueReglages>(root) == nullptr; }, 10000));

    // seed-11, the twelfth project, goes to the trash. Once its future is done, the trash is shown
    // and the wait is for the library to count exactly one.
    QFuture<void> trashed = root->projects().mettreALaCorbeille(QStringLiteral("seed-11"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return trashed.isFinished(); }, 10000));
    home()->setTrashShown(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return root->homeLibrary().trashCount() == 1; }, 10000));
    save(QStringLiteral("trash"));
    home()->setTrashShown(false);

    // One project of each kind is opened and the editor is pictured. The test returns home and
    // waits for it before opening the next, so each open starts from home.
    for (int i : {0, 1, 2}) {
        QFuture<void> opened = root->openProject().openProjectFromPath(paths[i]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isFinished(); }, 10000));
        root->navigation().navigate(Page::Editor);
        ASSERT_TRUE(QTest::qWaitFor([this] { return qobject_cast<EditorPage*>(root->pageSwitch().screen()) != nullptr; }, 10000));
        save(QStringLiteral("editor-") + QLatin1String(kinds[i]));
        root->navigation().navigate(Page::Home);
        ASSERT_TRUE(QTest::qWaitFor([this] { return home() != nullptr; }, 10000));
    }
}

// There are 2 × 2 × 3 = 12 instances. The generator builds names such as dark_fr_1366x728 from
// letters, digits and underscores, since a QSize has no printable name of its own.
INSTANTIATE_TEST_SUITE_P(ThemesLanguagesAndSizes, PageSizeScreenshot,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "de"),
        ::testing::Values(QSize(1366, 728), QSize(1400, 900), QSize(800, 600))),
    [](const ::testing::TestParamInfo<std::tuple<const char*, const char*, QSize>>& info) {
        const QSize size = std::get<2>(info.param);
        return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param) + "_"
               + std::to_string(size.width()) + "x" + std::to_string(size.height());
    });

} // namespace
