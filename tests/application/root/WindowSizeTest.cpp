// The window keeps the size it was given on every page, in two languages: a
// page that needs more room than the window has scrolls inside it, a dialog
// stays within it, and nothing of either is squeezed out of reach.

#include "support/Translations.h"
#include "application/root/AppRoot.h"

#include "application/root/NavigationModel.h"
#include "application/root/PageSwitch.h"
#include "application/settings/DialogueReglages.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/ZoomControls.h"
#include "editor/page/EditorPage.h"
#include "home/HomeLibraryModel.h"
#include "home/HomePage.h"
#include "home/ProjectCardListModel.h"
#include "projects/ProjectService.h"
#include "kit/I18n.h"
#include "kit/PageScroller.h"
#include "kit/PromptModal.h"
#include "newproject/gallery/NewProjectDialog.h"
#include "platform/LocalStorage.h"
#include "projects/open/ProjectMetadata.h"
#include "projects/open/ProjectModel.h"
#include "support/ScratchRoot.h"
#include "RootTestSupport.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <tuple>

QT_BEGIN_NAMESPACE
// Sizes read as sizes in a failure.
inline void PrintTo(const QSize& size, std::ostream* os)
{
    *os << size.width() << "x" << size.height();
}
QT_END_NAMESPACE

using namespace vellumo;

namespace {

using test::LIMIT_MS;

class WindowSizeTest : public test::ScratchRootTest,
                       public ::testing::WithParamInterface<std::tuple<const char*, QSize>>
{
protected:
    void TearDown() override
    {
        window.reset();
        test::flushDeletes();
        test::translations().changeLanguage(QStringLiteral("fr"));
    }

    // The program's window at the size under test, home shown, the usage
    // question answered at an earlier start.
    void start()
    {
        const QString language = QString::fromLatin1(std::get<0>(GetParam()));
        LocalStorage(LocalStorage::defaultPath()).setItem(QString::fromLatin1(I18n::STORAGE_KEY), language);
        {
            LocalDatabase database;
            database.runStartup();
            ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED), QStringLiteral("false")));
            ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_LANGUAGE), language));
        }
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("main"));
        window->resize(std::get<1>(GetParam()));
        root = AppRoot::mount(*window, test::quietRootEnvironment());
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return root->startEffectEnded(); }, LIMIT_MS));
        ASSERT_TRUE(QTest::qWaitFor([this] { return home() != nullptr; }, LIMIT_MS));
        test::flushDeletes();
    }

    HomePage* home() const { return qobject_cast<HomePage*>(root->pageSwitch().screen()); }
    EditorPage* editor() const { return qobject_cast<EditorPage*>(root->pageSwitch().screen()); }

    void openEditorOn(ContentType type, QSize canvas)
    {
        BlankDocumentOptions options;
        options.width = canvas.width();
        options.height = canvas.height();
        options.contentType = type;
        QFuture<bool> created = root->openProject().newProject(options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return created.isFinished(); }, LIMIT_MS));
        ASSERT_TRUE(created.result());
        root->navigation().navigate(Page::Editor);
        ASSERT_TRUE(QTest::qWaitFor([this] { return editor() != nullptr; }, LIMIT_MS));
        test::flushDeletes();
        // Saved, it joins the library that home lists.
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        PromptModal* prompt = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (prompt = test::shownOverlay<PromptModal>(root)) != nullptr; }, LIMIT_MS));
        prompt->field()->setText(QStringLiteral("Gala %1").arg(int(type)));
        QTest::mouseClick(prompt->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return root->openProject().currentFilePath().has_value(); }, LIMIT_MS));
    }

    void goHome()
    {
        root->navigation().navigate(Page::Home);
        ASSERT_TRUE(QTest::qWaitFor([this] { return home() != nullptr; }, LIMIT_MS));
        test::flushDeletes();
    }

    std::unique_ptr<QMainWindow> window;
    AppRoot* root = nullptr;
};

// The whole of what `area` holds can be brought into view: its page is not
// smaller than it needs, and the bars reach its far edges.
void expectReachable(QScrollArea* area)
{
    QWidget* page = area->widget();
    ASSERT_NE(page, nullptr);
    const QSize least = page->minimumSizeHint();
    EXPECT_GE(page->width(), least.width()) << page->objectName().toStdString();
    EXPECT_GE(page->height(), least.height()) << page->objectName().toStdString();
    const QSize shown = area->viewport()->size();
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), std::max(0, page->width() - shown.width()));
    EXPECT_EQ(area->verticalScrollBar()->maximum(), std::max(0, page->height() - shown.height()));
    EXPECT_EQ(area->verticalScrollBar()->isVisible(), area->verticalScrollBar()->maximum() > 0);
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), area->horizontalScrollBar()->maximum() > 0);
}

// Whether the page needs the window's scroll bars.
bool pageScrolls(const AppRoot& root)
{
    QScrollArea* area = root.pageSwitch().scroller();
    return area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0;
}

bool pageScrollsSideways(const AppRoot& root)
{
    return root.pageSwitch().scroller()->horizontalScrollBar()->maximum() > 0;
}

// A dialog's box lies within the window and holds all it needs.
void expectWithinWindow(const QWidget* box, const QMainWindow& window)
{
    ASSERT_NE(box, nullptr);
    const QRect inWindow(box->mapTo(&window, QPoint(0, 0)), box->size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " " << inWindow.width()
                                                  << "x" << inWindow.height();
    EXPECT_GE(box->width(), box->minimumSizeHint().width());
    EXPECT_GE(box->height(), box->minimumSizeHint().height());
}

TEST_P(WindowSizeTest, EveryPageKeepsTheWindowsSizeAndScrollsWhatDoesNotFit)
{
    const QSize size = std::get<1>(GetParam());
    // A laptop's window shows every page whole; home and the trash never
    // scroll sideways (the editor's three columns need a little more than
    // the smallest window).
    const bool laptop = size.width() >= 1366;
    start();

    struct Case
    {
        const char* page;
        std::function<void()> open;
        std::function<void()> check;
        std::function<void()> close;
    };
    const auto editorCase = [&](const char* page, ContentType type, QSize canvas) {
        return Case{page, [=, this] { openEditorOn(type, canvas); },
            [&, this] {
                expectReachable(root->pageSwitch().scroller());
                // The left column scrolls within itself rather than making
                // the page taller than the window.
                expectReachable(editor()->leftScroll());
                // The zoom bar floating over the canvas is whole.
                CanvasViewport* viewport = editor()->viewport();
                EXPECT_TRUE(viewport->rect().contains(viewport->zoomControls()->geometry()));
                if (laptop)
                    EXPECT_FALSE(pageScrolls(*root));
            },
            [this] { goHome(); }};
    };
    QWidget* dialog = nullptr;
    // The editors first: the projects they make fill home's grid and its
    // filters, and one of them goes to the trash for the trash view.
    const Case cases[] = {
        editorCase("editor, print", ContentType::Layout, QSize(1200, 1800)),
        editorCase("editor, screen", ContentType::Screen, QSize(1920, 1080)),
        editorCase("editor, video", ContentType::Video, QSize(1080, 1920)),
        {"home",
            [this] { ASSERT_TRUE(QTest::qWaitFor([this] { return home()->cards()->rowCount() == 3; }, LIMIT_MS)); },
            [&, this] {
                expectReachable(root->pageSwitch().scroller());
                if (laptop)
                    EXPECT_FALSE(pageScrolls(*root));
                EXPECT_FALSE(pageScrollsSideways(*root));
            },
            [] {}},
        {"new project",
            [&, this] {
                QTest::mouseClick(home()->newProjectButton(), Qt::LeftButton);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return (dialog = test::shownOverlayNamed(root, QStringLiteral("npg-overlay"))) != nullptr; },
                    LIMIT_MS));
            },
            [&, this] {
                expectWithinWindow(static_cast<NewProjectDialog*>(dialog)->box(), *window);
                expectReachable(dialog->findChild<QScrollArea*>(QStringLiteral("npg-body")));
            },
            [&, this] {
                QTest::keyClick(dialog, Qt::Key_Escape);
                ASSERT_TRUE(QTest::qWaitFor(
                    [this] { return test::shownOverlayNamed(root, QStringLiteral("npg-overlay")) == nullptr; }, LIMIT_MS));
            }},
        {"trash",
            [this] {
                const QString id = home()->cards()->rowAt(0)->entry.id;
                QFuture<void> trashed = root->projects().mettreALaCorbeille(id);
                ASSERT_TRUE(QTest::qWaitFor([&] { return trashed.isFinished(); }, LIMIT_MS));
                home()->setTrashShown(true);
                ASSERT_TRUE(QTest::qWaitFor([this] { return root->homeLibrary().trashCount() == 1; }, LIMIT_MS));
            },
            [&, this] {
                ASSERT_NE(home()->trashView(), nullptr);
                EXPECT_TRUE(home()->trashView()->isVisible());
                expectReachable(root->pageSwitch().scroller());
                EXPECT_FALSE(pageScrollsSideways(*root));
            },
            [this] { home()->setTrashShown(false); }},
        {"settings",
            [&, this] {
                QTest::mouseClick(home()->findChild<QToolButton*>(QStringLiteral("home-settings")), Qt::LeftButton);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return (dialog = test::shownOverlay<DialogueReglages>(root)) != nullptr; }, LIMIT_MS));
            },
            [&, this] {
                expectWithinWindow(static_cast<DialogueReglages*>(dialog)->box(), *window);
                expectReachable(dialog->findChild<QScrollArea*>(QStringLiteral("reglages-volet-panneau")));
            },
            [&, this] {
                QTest::keyClick(dialog, Qt::Key_Escape);
                ASSERT_TRUE(QTest::qWaitFor([this] { return test::shownOverlay<DialogueReglages>(root) == nullptr; }, LIMIT_MS));
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        c.open();
        test::flushDeletes();
        EXPECT_EQ(window->size(), size);
        c.check();
        c.close();
        test::flushDeletes();
        // Back home, the window is still the size it was given.
        EXPECT_EQ(window->size(), size);
        // And nothing the page asked for holds the window's size up.
        EXPECT_EQ(window->minimumSize().boundedTo(size), window->minimumSize());
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, WindowSizeTest,
    ::testing::Combine(::testing::Values("fr", "de"), ::testing::Values(QSize(800, 600), QSize(1024, 768), QSize(1366, 728))),
    [](const ::testing::TestParamInfo<std::tuple<const char*, QSize>>& info) {
        const QSize size = std::get<1>(info.param);
        return std::string(std::get<0>(info.param)) + "_" + std::to_string(size.width()) + "x"
               + std::to_string(size.height());
    });

} // namespace
