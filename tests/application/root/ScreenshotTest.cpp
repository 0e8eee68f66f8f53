// The window as the operator sees it just after the start, with a substituted
// font told, and on the editor, in both themes and two languages; the
// pictures are kept for a look (build folder, tests/application/root/screenshots/).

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
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"
#include "support/ScratchRoot.h"
#include "RootTestSupport.h"

#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <tuple>

using namespace vellumo;

namespace {

class RootScreenshot : public vellumo::test::ScratchRootTest,
                       public ::testing::WithParamInterface<std::tuple<const char*, const char*>>
{
protected:
    void TearDown() override
    {
        window.reset();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
        test::translations().changeLanguage(QStringLiteral("fr"));
    }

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
    AppRoot* root = AppRoot::mount(*window, test::quietRootEnvironment());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([root] { return root->startEffectEnded(); }, 10000));
    // The settings' language is the seeded French: the English pictures
    // keep English by storing it there too.
    test::translations().changeLanguage(QString::fromLatin1(language));
    save(QStringLiteral("home"));

    emit root->notices().fontSubstituted(QStringLiteral("Pacifico"));
    QTest::qWait(50);
    save(QStringLiteral("notice"));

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

    auto* home = qobject_cast<HomePage*>(root->pageSwitch().screen());
    ASSERT_NE(home, nullptr);
    // The dialog is found by name: its header cannot share a file with the
    // toolbar's.
    const auto shownDialog = [root] { return test::shownOverlayNamed(root, QStringLiteral("npg-overlay")); };
    QTest::mouseClick(home->newProjectButton(), Qt::LeftButton);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, 10000));
    QTest::qWait(50);
    save(QStringLiteral("home-new-project"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("npg-cancel")), Qt::LeftButton);

    root->navigation().navigate(Page::Editor);
    QTest::qWait(50);
    auto* editor = qobject_cast<EditorPage*>(root->pageSwitch().screen());
    ASSERT_NE(editor, nullptr);
    auto* toolbar = qobject_cast<Toolbar*>(editor->toolbar());
    ASSERT_NE(toolbar, nullptr);
    toolbar->openFileMenu();
    QTest::mouseClick(toolbar->button(QStringLiteral("toolbar-menu-new")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownDialog() != nullptr; }, 10000));
    QTest::qWait(50);
    save(QStringLiteral("editor-new-project"));
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, RootScreenshot,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "en")));

} // namespace
