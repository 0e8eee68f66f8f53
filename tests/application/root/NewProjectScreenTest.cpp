// The new-project dialog as the page root opens it, driven as the operator
// would: from the home screen's "Nouveau projet" and from the editor's file
// menu, for a built-in layout, a blank canvas, a collection's designs, and a
// creation the user declines to keep unsaved changes.

#include "application/root/AppRoot.h"
#include "library/TemplateCollections.h"

#include "config/CapabilitySet.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "editor/page/EditorPage.h"
#include "editor/panels/Toolbar.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/TemplateModel.h"
#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "application/root/NavigationModel.h"
#include "application/root/PageSwitch.h"
#include "home/HomePage.h"
#include "newproject/gallery/LayoutChoiceButton.h"
#include "newproject/gallery/NewProjectGallery.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/HttpClient.h"
#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"
#include "projects/open/ProjectModel.h"
#include "support/FakeCatalogue.h"
#include "support/FakeHttpServer.h"
#include "support/ScratchRoot.h"
#include "RootTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vellumo;
using vellumo::test::flushDeletes;

namespace {

using test::LIMIT_MS;

// Members are public so that tables of cases can reach them.
class NewProjectScreenTest : public test::ScratchRootTest
{
public:
    // The language choice "fr" is stored before mounting; the names expected below, "Nouveau
    // projet" and "Collection ete — ", are the French ones.
    void SetUp() override
    {
        LocalStorage(LocalStorage::defaultPath()).setItem(QString::fromLatin1(I18n::STORAGE_KEY), QStringLiteral("fr"));
    }
    // unmount here also covers tests that stop on a failed ASSERT before their own unmount call.
    void TearDown() override { unmount(); }

    // The program's window with the root started on the home screen; with
    // the catalogue, its template collections come from the fake server.
    void start(bool withCatalogue = false)
    {
        {
            // This block closes the database before the root is mounted. With the catalogue, the
            // catalogue base URL setting points at the fake server's "/prod/" path.
            LocalDatabase database;
            database.runStartup();
            ASSERT_TRUE(
                database.writeSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED), QStringLiteral("false")));
            if (withCatalogue) {
                ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_CATALOG_BASE_URL),
                    server.url(QStringLiteral("/prod/")).toString()));
            }
        }
        AppRoot::Environment environment = test::quietRootEnvironment();
        if (withCatalogue) {
            // The configuration is built from an environment holding only the catalogue URL
            // variable. The file system service and HTTP client are both made from that
            // configuration's production capability set.
            QProcessEnvironment variables;
            variables.insert(QString::fromLatin1(ConfigRecord::CATALOGUE_URL_VARIABLE),
                server.url(QStringLiteral("/prod/")).toString());
            environment.config = ConfigRecord::fromEnvironment(variables);
            const auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(environment.config));
            environment.services.fileSystem = std::make_shared<FileSystemService>(
                capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
            // The client is kept as a member rather than a local because the root holds only a raw
            // pointer to it and must be unmounted before the client goes.
            http = std::make_unique<HttpClient>(capabilities);
            environment.services.http = http.get();
        }
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("main"));
        window->resize(1400, 900);
        root = AppRoot::mount(*window, std::move(environment));
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return root->startEffectEnded(); }, LIMIT_MS));
        // start always ends with the home screen shown; the editor is only reached later through
        // navigation or the dialog.
        ASSERT_NE(home(), nullptr);
    }

    void unmount()
    {
        window.reset();
        root = nullptr;
        flushDeletes();
    }

    // Starts with the catalogue (published) and opens the dialog once the
    // synchronisation has brought its series: the list is made again then,
    // and the checks work on the list that follows.
    QWidget* openOnceSynchronised()
    {
        start(true);
        // EXPECT rather than ASSERT: if the synchronisation does not finish in time, the failure
        // is recorded and the dialog is still opened.
        EXPECT_TRUE(QTest::qWaitFor([this] {
            auto* sync = home()->findChild<CollectionsSyncOnce*>();
            return sync && sync->finished();
        }, LIMIT_MS));
        return openFromHome();
    }

    HomePage* home() const { return qobject_cast<HomePage*>(root->pageSwitch().screen()); }
    EditorPage* editor() const { return qobject_cast<EditorPage*>(root->pageSwitch().screen()); }
    // Unlike page() in the editor test, toolbar() checks for a missing editor and returns null, so
    // it can be called from the home screen.
    Toolbar* toolbar() const { return editor() ? qobject_cast<Toolbar*>(editor()->toolbar()) : nullptr; }
    // The new-project dialog shown, found by its name: its header cannot
    // share a file with the toolbar's.
    QWidget* dialog() const { return test::shownOverlayNamed(root, QStringLiteral("npg-overlay")); }
    // Counts every widget named npg-overlay under the window, shown or hidden, so a closed dialog
    // not yet deleted still counts.
    int dialogsAlive() const { return int(window->findChildren<QWidget*>(QStringLiteral("npg-overlay")).size()); }

    QWidget* openFromHome()
    {
        QTest::mouseClick(home()->newProjectButton(), Qt::LeftButton);
        QWidget* shown = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = dialog()) != nullptr; }, LIMIT_MS));
        return shown;
    }

    // Clicks the dialog's control `name`, once it is there and enabled.
    void click(const QString& name)
    {
        QPushButton* button = nullptr;
        // Polls until the named button exists, is visible and is enabled. The ASSERT only returns
        // from this helper, and the control's name is printed on failure.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                button = dialog() ? dialog()->findChild<QPushButton*>(name) : nullptr;
                return button && button->isVisible() && button->isEnabled();
            },
            LIMIT_MS))
            << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    void type(const QString& field, const QString& text)
    {
        auto* edit = dialog()->findChild<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        // Selecting everything first makes the typed text replace the field's content rather than
        // add to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // The editor shows a document of that canvas, and the dialog is gone.
    void expectEditorWith(double width, double height, std::size_t photoZones)
    {
        // The canvas size is compared exactly as doubles. After the deletes are flushed, the
        // photo_zone elements are counted, and no new-project dialog may be shown or still alive.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const Canvas& canvas = root->templates().currentTemplate().canvas;
                return root->navigation().currentPage() == Page::Editor && canvas.width() == width
                    && canvas.height() == height;
            },
            LIMIT_MS));
        flushDeletes();
        ASSERT_NE(editor(), nullptr);
        std::size_t zones = 0;
        for (const Element& element : root->templates().currentTemplate().elements)
            zones += element.typeText() == "photo_zone" ? 1 : 0;
        EXPECT_EQ(zones, photoZones);
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(dialogsAlive(), 0);
    }

    test::FakeHttpServer server;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<QMainWindow> window;
    AppRoot* root = nullptr;
};

TEST_F(NewProjectScreenTest, HomeNewProjectOpensTheDialogAndEveryChoiceLandsInTheEditor)
{
    struct Case
    {
        const char* name;
        std::function<void(NewProjectScreenTest&)> choose;
        double width;
        double height;
        std::size_t photoZones;
    };
    // Worked case "the empty page": nothing is chosen and create gives a 1200 by 1800 canvas with
    // no photo zone. A chosen 900 by 700 canvas gives that size.
    const Case cases[] = {
        {"the empty page", [](NewProjectScreenTest&) {}, 1200, 1800, 0},
        {"the built-in 4x6 layout",
            [](NewProjectScreenTest& t) { t.click(QStringLiteral("npg-layout-4x6-1photo-C")); }, 1200, 1800, 1},
        {"a canvas of a given size",
            [](NewProjectScreenTest& t) {
                t.click(QStringLiteral("npg-tab-canvas"));
                t.type(QStringLiteral("npg-width"), QStringLiteral("900"));
                t.type(QStringLiteral("npg-height"), QStringLiteral("700"));
            },
            900, 700, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchRoot scratchOfCase;
        start();
        QWidget* shown = openFromHome();
        ASSERT_NE(shown, nullptr);
        // Still on the home screen, under one dialog however often it is asked.
        EXPECT_EQ(root->navigation().currentPage(), Page::Home);
        // A second click on "Nouveau projet" while the dialog is open must leave exactly one
        // dialog alive.
        QTest::mouseClick(home()->newProjectButton(), Qt::LeftButton);
        EXPECT_EQ(dialogsAlive(), 1);

        c.choose(*this);
        click(QStringLiteral("npg-create"));
        expectEditorWith(c.width, c.height, c.photoZones);
        // Every case names the new document "Nouveau projet", whatever layout or size was chosen.
        EXPECT_EQ(root->templates().currentTemplate().name, "Nouveau projet");
        unmount();
    }
}

TEST_F(NewProjectScreenTest, ClosingTheDialogFromHomeLetsItOpenAgain)
{
    start();
    ASSERT_NE(openFromHome(), nullptr);
    click(QStringLiteral("npg-cancel"));
    flushDeletes();
    EXPECT_EQ(dialogsAlive(), 0);
    EXPECT_EQ(root->navigation().currentPage(), Page::Home);
    ASSERT_NE(openFromHome(), nullptr);
    // Escape is sent to the dialog's inner window widget; like cancel, it leaves no dialog alive.
    QTest::keyClick(dialog()->findChild<QWidget*>(QStringLiteral("npg-window")), Qt::Key_Escape);
    flushDeletes();
    EXPECT_EQ(dialogsAlive(), 0);
}

TEST_F(NewProjectScreenTest, TheEditorsFileMenuOpensTheSameDialog)
{
    start();
    // Navigating straight to the editor shows the empty document, whose file menu offers the new
    // entry.
    root->navigation().navigate(Page::Editor);
    flushDeletes();
    ASSERT_NE(toolbar(), nullptr);
    toolbar()->openFileMenu();
    QPushButton* entry = toolbar()->button(QStringLiteral("toolbar-menu-new"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isEnabled());
    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, LIMIT_MS));

    // Cancelled, it goes, and the entry opens it again.
    click(QStringLiteral("npg-cancel"));
    flushDeletes();
    EXPECT_EQ(dialogsAlive(), 0);
    toolbar()->openFileMenu();
    QTest::mouseClick(toolbar()->button(QStringLiteral("toolbar-menu-new")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, LIMIT_MS));

    // Choosing the landscape layout gives an 1800 by 1200 canvas with one photo zone.
    click(QStringLiteral("npg-layout-6x4-1photo-C"));
    click(QStringLiteral("npg-create"));
    expectEditorWith(1800, 1200, 1);
}

TEST_F(NewProjectScreenTest, ACreationTheUserDeclinesStillShowsTheCurrentProject)
{
    start();
    root->navigation().navigate(Page::Editor);
    flushDeletes();
    // The single added text is what makes the project dirty. Its history id is kept so the test
    // can check that declining leaves this same document.
    ASSERT_TRUE(root->templates().addText());
    const std::string kept = root->history().current().id;
    root->navigation().navigate(Page::Home);
    flushDeletes();

    ASSERT_NE(openFromHome(), nullptr);
    click(QStringLiteral("npg-create"));
    ConfirmModal* asked = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (asked = test::shownOverlay<ConfirmModal>(root)) != nullptr; }, LIMIT_MS));
    // Declining the confirmation leads back to the editor on the kept document, still dirty, with
    // the dialog gone.
    QTest::mouseClick(asked->cancelButton(), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([this] { return root->navigation().currentPage() == Page::Editor; }, LIMIT_MS));
    flushDeletes();
    EXPECT_EQ(root->history().current().id, kept);
    EXPECT_EQ(root->history().current().elements.size(), 1u);
    EXPECT_TRUE(root->openProject().isDirty());
    EXPECT_EQ(dialogsAlive(), 0);
}

TEST_F(NewProjectScreenTest, ACollectionsDesignsAreMadeFromTheirOwnFiles)
{
    // One group of the collection: the portrait layout was designed, the
    // landscape one is laid out from the group's pattern when chosen.
    test::FakeCatalogue catalogue(server);
    // One collection with two layouts; the last list marks which layouts count as designed, here
    // only the portrait one.
    catalogue.addTemplateCollection(test::FakeCatalogue::templateCollection(QStringLiteral("ete"),
        QStringLiteral("classique"),
        {{QStringLiteral("4x6-1photo-C"), QSize(1200, 1800)}, {QStringLiteral("6x4-1photo-C"), QSize(1800, 1200)}},
        {QStringLiteral("4x6-1photo-C")}));
    catalogue.publish();

    struct Case
    {
        const char* name;
        const char* layout;
        double width;
        double height;
    };
    const Case cases[] = {
        {"a designed layout, copied", "4x6-1photo-C", 1200, 1800},
        {"a layout laid out from the pattern", "6x4-1photo-C", 1800, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchRoot scratchOfCase;
        start(true);
        ASSERT_NE(openFromHome(), nullptr);
        // The collections arrive after the home screen asked for them.
        click(QStringLiteral("npg-series-ete"));
        click(QStringLiteral("npg-layout-") + QLatin1String(c.layout));
        click(QStringLiteral("npg-create"));
        expectEditorWith(c.width, c.height, 1);
        // left(17) keeps exactly "Collection ete — " (10 + 1 + 3 + 1 + 1 + 1 characters); the rest
        // of the name depends on the layout.
        EXPECT_EQ(QString::fromStdString(root->templates().currentTemplate().name).left(17),
            QStringLiteral("Collection ete — "));
        unmount();
    }
}

// While the series list sits idle, the detail of a collection is built
// unseen: the page stays where it stood, and the first
// collection the user opens takes those widgets back instead of making
// them in the frame that opens it.
TEST_F(NewProjectScreenTest, TheFirstCollectionOpenedTakesBackADetailBuiltWhileTheListWasIdle)
{
    test::FakeCatalogue catalogue(server);
    for (const char* slug : {"a", "b"}) {
        catalogue.addTemplateCollection(test::FakeCatalogue::templateCollection(QString::fromLatin1(slug),
            QStringLiteral("g"), {{QStringLiteral("4x6-1photo-C"), QSize(1200, 1800)}}));
    }
    catalogue.publish();
    ASSERT_NE(openOnceSynchronised(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] {
        auto* card = dialog()->findChild<QPushButton*>(QStringLiteral("npg-series-b"));
        return card && card->isVisible();
    }, LIMIT_MS));
    auto* page = dialog()->findChild<NewProjectGallery*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->inSeriesList());
    // The chosen source, the state and a spy on navigated are taken before the detail is built
    // unseen, so any change it made to them would show.
    const std::optional<GallerySource> source = page->chosenSource();
    const PrintGalleryState before = page->state();
    QSignalSpy navigated(page, &GalleryPage::navigated);

    const auto layoutButtons = [&] { return dialog()->findChildren<LayoutChoiceButton*>(); };
    // Layout buttons existing while the list is shown mean a detail was built. None may be
    // visible, and the page, its state and its source must be as they were, with no navigation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layoutButtons().isEmpty(); }, LIMIT_MS)) << "no detail built";
    const QList<LayoutChoiceButton*> warmed = layoutButtons();
    for (LayoutChoiceButton* button : warmed)
        EXPECT_FALSE(button->isVisible()) << button->objectName().toStdString();
    EXPECT_TRUE(page->inSeriesList());
    EXPECT_FALSE(page->flow().collection());
    EXPECT_EQ(page->chosenSource(), source);
    EXPECT_FALSE(page->hasError());
    EXPECT_EQ(page->state().layoutId, before.layoutId);
    EXPECT_EQ(page->state().memory, before.memory);
    EXPECT_EQ(page->state().emptyPage, before.emptyPage);
    EXPECT_EQ(navigated.count(), 0);
    EXPECT_TRUE(dialog()->findChild<QPushButton*>(QStringLiteral("npg-series-a"))->isVisible());

    click(QStringLiteral("npg-series-b"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog()->findChild<QPushButton*>(QStringLiteral("npg-back")); }, LIMIT_MS));
    QList<LayoutChoiceButton*> shown;
    for (LayoutChoiceButton* button : layoutButtons())
        if (button->isVisible())
            shown << button;
    ASSERT_FALSE(shown.isEmpty());
    // Each button visible after opening b must be one of those built while the list was idle; a
    // new one fails with its name.
    for (LayoutChoiceButton* button : shown)
        EXPECT_TRUE(warmed.contains(button)) << button->objectName().toStdString() << " made again";
    EXPECT_EQ(page->flow().collection(), QStringLiteral("b"));
}

// The series list's two filters narrow it together, and the list the user
// comes back to from a collection is filtered as it was left.
TEST_F(NewProjectScreenTest, SeriesFiltersCombineAndTheListStaysAsLeft)
{
    test::FakeCatalogue catalogue(server);
    struct Series
    {
        const char* slug;
        const char* theme;
        const char* occasion;
    };
    // Worked filters: occasion "mariage" leaves a and c; adding theme "boheme" leaves a; switching
    // the occasion to "noel" with "boheme" kept leaves b.
    for (const Series& one : {Series{"a", "boheme", "mariage"}, Series{"b", "boheme", "noel"}, Series{"c", "retro", "mariage"}}) {
        auto collection = test::FakeCatalogue::templateCollection(QString::fromLatin1(one.slug), QStringLiteral("g"),
            {{QStringLiteral("4x6-1photo-C"), QSize(1200, 1800)}});
        collection.manifest["theme"] = Json{{"slug", one.theme}, {"nom", one.theme}};
        collection.manifest["collection"]["occasions"] = Json::array({one.occasion});
        catalogue.addTemplateCollection(std::move(collection));
    }
    catalogue.publish();
    ASSERT_NE(openOnceSynchronised(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog()->findChild<QComboBox*>(QStringLiteral("npg-filter-theme")); }, LIMIT_MS));

    const auto choose = [this](const char* select, const char* value) {
        auto* combo = dialog()->findChild<QComboBox*>(QLatin1String(select));
        ASSERT_TRUE(combo) << select;
        const int index = combo->findData(QLatin1String(value));
        ASSERT_GE(index, 0) << value;
        combo->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt only sends on user choice, so
        // the signal is emitted by hand for the page to react as to a click.
        emit combo->activated(index);
        QCoreApplication::processEvents();
    };
    const auto shown = [this] {
        QStringList slugs;
        // Slugs are checked in the fixed order a, b, c, so the result compares directly with the
        // expected lists.
        for (const char* slug : {"a", "b", "c"}) {
            auto* card = dialog()->findChild<QPushButton*>(QStringLiteral("npg-series-") + QLatin1String(slug));
            if (card && card->isVisible())
                slugs << QLatin1String(slug);
        }
        return slugs;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().size() == 3; }, LIMIT_MS));

    choose("npg-filter-occasion", "mariage");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList({"a", "c"}); }, LIMIT_MS)) << shown().join(u',').toStdString();
    choose("npg-filter-theme", "boheme");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList({"a"}); }, LIMIT_MS)) << shown().join(u',').toStdString();
    choose("npg-filter-occasion", "noel");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList({"b"}); }, LIMIT_MS)) << shown().join(u',').toStdString();

    click(QStringLiteral("npg-series-b"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog()->findChild<QPushButton*>(QStringLiteral("npg-back")); }, LIMIT_MS));
    // After opening b and going back, the list still shows only b and the occasion filter still
    // holds "noel".
    click(QStringLiteral("npg-back"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList({"b"}); }, LIMIT_MS));
    EXPECT_EQ(dialog()->findChild<QComboBox*>(QStringLiteral("npg-filter-occasion"))->currentData().toString(), "noel");
}

} // namespace
