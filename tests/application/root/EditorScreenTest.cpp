// The editor screen the page root builds, driven as the operator would: the
// bar over the root's models, saving from the bar and the keys, going home
// past unsaved changes, the preview switch, the colour pipette and the
// dialogs that register with the root after the editor is up.

#include "application/root/AppRoot.h"

#include "config/CapabilitySet.h"
#include "editor/panels/DuplicateFormatModal.h"
#include "editor/panels/FillPreviewsModal.h"
#include "controls/PaletteCouleur.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "controls/PastilleCouleur.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/FondIAInvitation.h"
#include "editor/canvas/PipetteOverlay.h"
#include "editor/canvas/ZoomModel.h"
#include "application/settings/DialogueReglages.h"
#include "library/ui/ImageLibraryModal.h"
#include "live/LiveEngineSetting.h"
#include "live/ui/PublishDialog.h"
#include "editor/launchers/ToolbarLaunchers.h"
#include "editor/page/EditorPage.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/Toolbar.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/PipetteModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "kit/PromptModal.h"
#include "application/root/NavigationModel.h"
#include "application/root/PageSwitch.h"
#include "application/root/PreviewVisibilityModel.h"
#include "platform/LocalStorage.h"
#include "projects/StoreFolders.h"
#include "projects/open/GalerieNouveauProjetModel.h"
#include "projects/open/ProjectModel.h"
#include "support/FakeHttpServer.h"
#include "support/ScratchRoot.h"
#include "kit/HubNotice.h"
#include "kit/Toast.h"
#include "kit/ToastSlot.h"
#include "platform/HttpClient.h"
#include "document/Patch.h"
#include "RootTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <map>

using namespace vellumo;

namespace {

using test::LIMIT_MS;

// Each test builds its own main window and mounts the root on it. The test never deletes the root
// itself: `root` is a raw pointer that unmount only nulls, so no helper may touch `root` between
// unmount and the next openEditor.
class EditorScreenTest : public test::ScratchRootTest
{
protected:
    // The language choice "fr" is stored before any root is mounted, and the texts compared later
    // in this file are the French ones.
    void SetUp() override
    {
        LocalStorage(LocalStorage::defaultPath()).setItem(QString::fromLatin1(I18n::STORAGE_KEY), QStringLiteral("fr"));
    }
    // A test that stops on a failed ASSERT still reaches TearDown, so its window is destroyed and
    // its deferred deletes are flushed before the next test.
    void TearDown() override { unmount(); }

    // The program's window with the root started and the editor shown. The
    // usage question was answered at an earlier start: no dialog is left
    // over the editor.
    void openEditor(AppRoot::Environment environment = test::quietRootEnvironment())
    {
        // The database is started and the setting written before the root is mounted. ASSERT_TRUE
        // inside this void helper only returns from the helper; the calling test goes on unless it
        // checks for a fatal failure.
        LocalDatabase database;
        database.runStartup();
        ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED), QStringLiteral("false")));
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("main"));
        // A fixed window size gives the layout checks, such as the fit zoom below, a known room to
        // work in.
        window->resize(1400, 900);
        root = AppRoot::mount(*window, std::move(environment));
        window->show();
        // Navigation only happens once the root reports its start effect ended, within LIMIT_MS.
        ASSERT_TRUE(QTest::qWaitFor([this] { return root->startEffectEnded(); }, LIMIT_MS));
        showEditor();
    }

    void showEditor()
    {
        // If the page switch shows anything other than an EditorPage, page() casts it to null and
        // this assertion fails.
        root->navigation().navigate(Page::Editor);
        ASSERT_NE(page(), nullptr);
        // The screen left behind is gone, as it is for the user.
        flushDeletes();
    }

    void unmount()
    {
        // The order matters. The window goes first, then the pointer is dropped, then deferred
        // deletes are flushed, so no object scheduled with deleteLater survives into the next case
        // or past its scratch root.
        window.reset();
        root = nullptr;
        flushDeletes();
    }

    static void flushDeletes()
    {
        // Three rounds are run because processing one deferred delete can post more events or
        // further deleteLater calls; a single round could leave those pending.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // page() yields null when the editor is not shown. toolbar() and bar() dereference without
    // checking, so they may only be used while the editor is the current screen.
    EditorPage* page() const { return qobject_cast<EditorPage*>(root->pageSwitch().screen()); }
    Toolbar* toolbar() const { return qobject_cast<Toolbar*>(page()->toolbar()); }
    QPushButton* bar(const char* name) const { return toolbar()->button(QString::fromLatin1(name)); }

    template <class T>
    T* waitShown() const
    {
        // `found` is reassigned on every poll. On timeout EXPECT_TRUE records the failure and
        // nullptr is returned, which is why every caller follows with ASSERT_NE.
        T* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (found = test::shownOverlay<T>(root)) != nullptr; }, LIMIT_MS));
        return found;
    }

    std::unique_ptr<QMainWindow> window;
    AppRoot* root = nullptr;
};

TEST_F(EditorScreenTest, TheBarWorksOnTheRootsDocumentAndHistory)
{
    openEditor();
    ASSERT_NE(toolbar(), nullptr);
    // The page holds no widget named "toolbarPlace" once the toolbar exists.
    EXPECT_EQ(page()->findChild<QWidget*>(QStringLiteral("toolbarPlace")), nullptr);
    // No project yet: the bar is titled after the program, a never-saved
    // document can be saved, and nothing can be undone.
    EXPECT_EQ(toolbar()->titleText(), QStringLiteral("Vellumo"));
    EXPECT_TRUE(bar("toolbar-btn-save")->isEnabled());
    EXPECT_FALSE(bar("toolbar-btn-undo")->isEnabled());

    // Adding one text element makes the document dirty: the save label gains the " •" suffix and
    // undo becomes possible. One undo brings the element list back to empty and enables redo.
    ASSERT_TRUE(root->templates().addText());
    EXPECT_TRUE(bar("toolbar-btn-save")->text().endsWith(QStringLiteral(" •")));
    ASSERT_TRUE(bar("toolbar-btn-undo")->isEnabled());
    QTest::mouseClick(bar("toolbar-btn-undo"), Qt::LeftButton);
    EXPECT_TRUE(root->history().current().elements.empty());
    EXPECT_TRUE(bar("toolbar-btn-redo")->isEnabled());

    // Escape right after unfolding the file menu folds it again.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(bar("toolbar-btn-fichier"), Qt::LeftButton);
    ASSERT_TRUE(toolbar()->isFileMenuOpen());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(toolbar()->isFileMenuOpen());
}

TEST_F(EditorScreenTest, SavingFromTheBarOrTheKeysWritesTheProjectFile)
{
    struct Case
    {
        const char* name;
        bool byKeys;
    };
    // The two cases differ only in how the save starts: a click on the bar's save button, or the
    // shortcut sent to the window itself.
    for (const Case& c : {Case{"Save button", false}, Case{"Ctrl+S", true}}) {
        SCOPED_TRACE(c.name);
        // A ScratchRoot is made per iteration. It is destroyed at the end of the loop body, after
        // the unmount call, so the window is gone before its folder is.
        test::ScratchRoot scratchOfCase;
        openEditor();
        ASSERT_TRUE(root->templates().addText());
        if (c.byKeys)
            QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        else
            QTest::mouseClick(bar("toolbar-btn-save"), Qt::LeftButton);

        // The first save of a document asks its name.
        PromptModal* prompt = waitShown<PromptModal>();
        ASSERT_NE(prompt, nullptr);
        prompt->field()->setText(QStringLiteral("Gala Dupont"));
        QTest::mouseClick(prompt->confirmButton(), Qt::LeftButton);

        // The path only appears once the save has completed, so it is polled. The file must lie
        // under the platform's default projects folder and exist on disk.
        ASSERT_TRUE(QTest::qWaitFor([this] { return root->openProject().currentFilePath().has_value(); }, LIMIT_MS));
        const QString path = *root->openProject().currentFilePath();
        EXPECT_TRUE(path.startsWith(StoreFolders::platform().defaultProjectsDir())) << path.toStdString();
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_FALSE(root->openProject().isDirty());
        // Saved and unchanged: nothing more to save.
        EXPECT_FALSE(bar("toolbar-btn-save")->isEnabled());
        EXPECT_EQ(toolbar()->titleText(), QStringLiteral("Gala Dupont"));
        unmount();
    }
}

TEST_F(EditorScreenTest, TheHomeButtonClosesTheProjectAfterAskingAboutUnsavedChanges)
{
    // Keeping the changes stays in the editor on the same document; letting
    // them go shows home over a new empty document.
    struct Case
    {
        const char* name;
        bool edited;
        bool discard;
        Page shownAfter;
        std::size_t elementsAfter;
    };
    // Worked case "edited, kept": one text is added, Home is clicked and the confirmation is
    // cancelled. The editor stays, with one element, the same document id, and the project still
    // dirty.
    const Case cases[] = {
        {"clean", false, false, Page::Home, 0},
        {"edited, kept", true, false, Page::Editor, 1},
        {"edited, let go", true, true, Page::Home, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchRoot scratchOfCase;
        openEditor();
        // The id of the document shown at open. Going home replaces it, so the id stays equal only
        // in the case that stays in the editor.
        const std::string firstId = root->history().current().id;
        if (c.edited) {
            ASSERT_TRUE(root->templates().addText());
        }
        QTest::mouseClick(bar("toolbar-btn-home"), Qt::LeftButton);
        // Only an edited document raises a ConfirmModal; a clean one goes straight home. While the
        // question is shown, the page must still be the editor.
        if (c.edited) {
            ConfirmModal* asked = waitShown<ConfirmModal>();
            ASSERT_NE(asked, nullptr);
            EXPECT_EQ(root->navigation().currentPage(), Page::Editor);
            // The confirm button lets the changes go; the cancel button keeps them.
            QTest::mouseClick(c.discard ? asked->confirmButton() : asked->cancelButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->navigation().currentPage() == c.shownAfter; }, LIMIT_MS));
        flushDeletes();
        EXPECT_EQ(root->history().current().elements.size(), c.elementsAfter);
        EXPECT_EQ(root->history().current().id == firstId, c.shownAfter == Page::Editor);
        // Dirty only in the kept case. The clean document never was dirty, and a discarded one is
        // replaced by a new empty document.
        EXPECT_EQ(root->openProject().isDirty(), c.edited && !c.discard);
        unmount();
    }
}

TEST_F(EditorScreenTest, ThePreviewSwitchFollowsTheRootAndSurvivesARestart)
{
    openEditor();
    // The editor opens on the fit of the room its window gives the canvas
    // (its floating bars kept clear), not of the size the page had before
    // the window laid it out.
    const Canvas& canvas = root->templates().currentTemplate().canvas;
    // The fit room has the scroll area's width. The opening zoom must equal ZoomModel::fitZoom of
    // that room and the canvas size.
    EXPECT_EQ(page()->viewport()->fitRoom().width(), page()->viewport()->scrollArea()->width());
    EXPECT_DOUBLE_EQ(page()->viewport()->zoom().zoomLevel(),
        ZoomModel::fitZoom(page()->viewport()->fitRoom(), {canvas.width(), canvas.height()}));

    // The switch is offered once there is a photo zone to preview.
    ASSERT_TRUE(root->templates().addPhotoZone());
    // After a photo zone is added, the previews button is visible and checked by default. One
    // click turns previews off in the root model, on the button and on the stage alike, and stores
    // "false" in local storage.
    QPushButton* previews = bar("toolbar-btn-previews");
    ASSERT_TRUE(previews->isVisible());
    EXPECT_TRUE(previews->isChecked());
    EXPECT_TRUE(page()->viewport()->stage()->showPreviews());
    QTest::mouseClick(previews, Qt::LeftButton);
    EXPECT_FALSE(root->previews().showPreviews());
    EXPECT_FALSE(previews->isChecked());
    EXPECT_FALSE(page()->viewport()->stage()->showPreviews());
    EXPECT_EQ(root->localStorage().getItem(QString::fromLatin1(PreviewVisibilityModel::STORAGE_KEY)),
        std::optional<QString>(QStringLiteral("false")));
    // Unmounting and opening again in the same scratch root is a restart. The stored "false" is
    // read back, so previews stay off and the next photo zone's button starts unchecked.
    unmount();

    openEditor();
    EXPECT_FALSE(root->previews().showPreviews());
    EXPECT_FALSE(page()->viewport()->stage()->showPreviews());
    ASSERT_TRUE(root->templates().addPhotoZone());
    EXPECT_FALSE(bar("toolbar-btn-previews")->isChecked());
}

TEST_F(EditorScreenTest, AWebFontThatCannotBeHadOfflineIsToldWhenARenderStandsInForIt)
{
    // Each case is a way of rendering the current document; both are expected to end in the same
    // substitution toast.
    const struct
    {
        const char* name;
        std::function<void()> render;
    } cases[] = {
        {"the thumbnail of a save",
            [this] {
                QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
                PromptModal* prompt = waitShown<PromptModal>();
                // This ASSERT only leaves the lambda. On failure the loop still waits for a toast
                // that will not come, and that wait fails in turn.
                ASSERT_NE(prompt, nullptr);
                prompt->field()->setText(QStringLiteral("Gala hors ligne"));
                QTest::mouseClick(prompt->confirmButton(), Qt::LeftButton);
            }},
        {"the PNG export", [this] { toolbar()->requestPngExport(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchRoot scratchOfCase;
        // Offline: the style-sheet server knows no family.
        test::FakeHttpServer fonts;
        AppRoot::Environment environment = test::quietRootEnvironment();
        environment.loadGoogleFonts = true;
        environment.config.endpoints.googleFontsCss = fonts.url(QStringLiteral("/")).toString();
        environment.config.endpoints.googleFontsFiles = fonts.url(QStringLiteral("/")).toString();
        // The HttpClient lives on the stack of this iteration while the environment keeps a raw
        // pointer to it. unmount at the end of the body must therefore come before `http` is
        // destroyed.
        HttpClient http(std::make_shared<const CapabilitySet>(CapabilitySet::production(environment.config)));
        environment.services.http = &http;
        openEditor(std::move(environment));
        // At least one request to the fake server must be seen before the text gets its family, so
        // the web-font load has already been tried.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fonts.requestCount() > 0; }, LIMIT_MS)) << "the web fonts were asked for";

        const auto text = root->templates().addText();
        ASSERT_TRUE(text);
        root->templates().updateElement(*text, Patch().set("fontFamily", "Montserrat"));
        // Exactly one substitution notice exists under the page switch. Its ToastSlot is taken
        // before rendering, then polled until a toast appears with the translated message naming
        // "Montserrat".
        const auto notices = root->pageSwitch().findChildren<HubNotice*>(QStringLiteral("FontSubstitutedNotice"));
        ASSERT_EQ(notices.size(), 1);
        ToastSlot* slot = notices.front()->toast();

        c.render();
        ASSERT_TRUE(QTest::qWaitFor([slot] { return slot->toast() != nullptr; }, LIMIT_MS));
        EXPECT_EQ(slot->toast()->messageText(), I18n::t(QStringLiteral("renderFonts.substituted"),
            {{QStringLiteral("family"), QStringLiteral("Montserrat")}}));
        unmount();
    }
}

TEST_F(EditorScreenTest, ThePipettePicksAColourOfTheCanvasIntoTheSelection)
{
    openEditor();
    // The background is set to #12ab34 and a rectangle is added and selected. processEvents lets
    // the properties panel rebuild for that selection before its border swatch is looked up.
    root->templates().updateCanvas(Patch().set("backgroundColor", "#12ab34"));
    const auto shape = root->templates().addShape(ShapeType::Rectangle);
    ASSERT_TRUE(shape);
    root->selection().setSelectedElementIds({*shape});
    QCoreApplication::processEvents();

    // The shape's border colour arms the pipette from its palette.
    auto* border = page()->propertiesPanel()->findChild<PastilleCouleur*>(QStringLiteral("borderColor"));
    ASSERT_NE(border, nullptr);
    border->openPalette();
    ASSERT_NE(border->palette(), nullptr);
    ASSERT_NE(border->palette()->pipetteButton(), nullptr);
    QTest::mouseClick(border->palette()->pipetteButton(), Qt::LeftButton);
    // The palette's pipette button arms the root's pipette model. The overlay comes up afterwards
    // and must report ready before it accepts the click.
    ASSERT_TRUE(root->pipette().isArmed());

    PipetteOverlay* overlay = waitShown<PipetteOverlay>();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isReady(); }, LIMIT_MS));
    // A corner of the canvas, away from the shape in its middle.
    const QPoint corner = overlay->canvasRect().bottomRight().toPoint() - QPoint(6, 6);
    QTest::mouseMove(overlay, corner);
    QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, corner);

    EXPECT_FALSE(root->pipette().isArmed());
    const Element* picked = root->templates().currentTemplate().findElement(*shape);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->stringOr("borderColor", ""), "#12ab34");
    EXPECT_EQ(root->selection().selectedElementIds(), std::vector<std::string>{*shape});
}

TEST_F(EditorScreenTest, AdaptingToAScreenOpensTheCopyInTheEditor)
{
    openEditor();
    // The file menu is unfolded first so that the duplicate-format entry exists and is enabled.
    // Choosing the first screen card makes the copy.
    toolbar()->openFileMenu();
    QPushButton* adapt = bar("toolbar-menu-duplicate-format");
    ASSERT_NE(adapt, nullptr);
    ASSERT_TRUE(adapt->isEnabled());
    QTest::mouseClick(adapt, Qt::LeftButton);
    auto* dialog = waitShown<DuplicateFormatModal>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->screenCard(0), nullptr);
    QTest::mouseClick(dialog->screenCard(0), Qt::LeftButton);

    // A new, never saved document named after the source and the format.
    const auto landscape = [this] {
        const Canvas& canvas = root->templates().currentTemplate().canvas;
        return canvas.width() > canvas.height();
    };
    ASSERT_TRUE(QTest::qWaitFor(landscape, LIMIT_MS));
    // left(17) keeps exactly the length of "Nouveau projet — " (7 + 1 + 6 + 1 + 1 + 1 characters);
    // the rest of the name depends on the source and the format.
    EXPECT_EQ(QString::fromStdString(root->templates().currentTemplate().name).left(17),
        QStringLiteral("Nouveau projet — "));
    // The copy has no current project, because it was never saved, and the adapt dialog is no
    // longer shown.
    EXPECT_FALSE(root->openProject().currentProject());
    EXPECT_EQ(test::shownOverlay<DuplicateFormatModal>(root), nullptr);
}

TEST_F(EditorScreenTest, ADialogRegisteredWithTheRootEnablesItsControl)
{
    openEditor();
    ASSERT_TRUE(root->templates().addPhotoZone());
    struct Case
    {
        const char* name;
        std::function<QPushButton*()> control;
        // `add` receives the root's launchers and a factory taking an owner widget. The single
        // case adapts that factory to registerFondIA's two-argument form and ignores the second
        // argument.
        std::function<void(ToolbarLaunchers&, std::function<QWidget*(QWidget*)>)> add;
    };
    // barButton returns a getter rather than a pointer, so the control is looked up afresh after
    // registration instead of reusing the pointer taken before.
    auto barButton = [this](const char* name) { return [this, name] { return bar(name); }; };
    const Case cases[] = {
        {"AI background", barButton("toolbar-btn-fondia"),
            [](ToolbarLaunchers& l, auto open) { l.registerFondIA([open](QWidget* o, auto) { return open(o); }); }},
    };
    // Counts factory calls per case name. It must read 1 after the click, and 2 at the end once
    // the editor's invitation has called the same factory.
    std::map<std::string, int> opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton* control = c.control();
        ASSERT_NE(control, nullptr);
        // Before anything is registered, the control is disabled.
        EXPECT_FALSE(control->isEnabled());
        toolbar()->closeFileMenu();

        // The factory makes a plain QWidget owned by `owner`. The case name is copied into the
        // capture so the count is keyed per case.
        c.add(root->launchers(), [&opened, name = std::string(c.name)](QWidget* owner) -> QWidget* {
            ++opened[name];
            return new QWidget(owner);
        });
        control = c.control();
        ASSERT_TRUE(control->isEnabled());
        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_EQ(opened[c.name], 1);
        toolbar()->closeFileMenu();
    }
    root->galerieNouveauProjet().fermer();

    // The root registers its own adapt and fill dialogs.
    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    toolbar()->openFileMenu();
    QTest::mouseClick(bar("toolbar-menu-duplicate-format"), Qt::LeftButton);
    // findChild takes the first DuplicateFormatModal under the window. The test expects it
    // visible, then closes it with its own close button.
    auto* adapt = window->findChild<DuplicateFormatModal*>();
    ASSERT_NE(adapt, nullptr);
    EXPECT_TRUE(adapt->isVisible());
    QTest::mouseClick(adapt->closeButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(bar("toolbar-btn-fill-previews"), Qt::LeftButton);
    auto* fill = window->findChild<FillPreviewsModal*>();
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(fill->isVisible());
    // The fill dialog's apply button is expected to be enabled; the document still holds the photo
    // zone added at the start of this test.
    EXPECT_TRUE(fill->applyButton()->isEnabled());
    QTest::mouseClick(fill->cancelButton(), Qt::LeftButton);
    settle();

    // The settings place takes the registered button.
    EXPECT_EQ(toolbar()->findChild<QWidget*>(QStringLiteral("reglagesRegistered")), nullptr);
    // The registered factory's widget must be found in the toolbar right after
    // registerSettingsButton returns, with no navigation in between.
    root->launchers().registerSettingsButton([](QWidget* parent) {
        auto* gear = new QPushButton(QStringLiteral("⚙"), parent);
        gear->setObjectName(QStringLiteral("reglagesRegistered"));
        return gear;
    });
    EXPECT_NE(toolbar()->findChild<QWidget*>(QStringLiteral("reglagesRegistered")), nullptr);

    // An editor opened once the AI background dialog is there invites to it.
    root->navigation().navigate(Page::Home);
    showEditor();
    auto* invitation = page()->viewport()->findChild<FondIAInvitation*>();
    ASSERT_NE(invitation, nullptr);
    ASSERT_TRUE(invitation->isVisible());
    QTest::mouseClick(invitation->generateButton(), Qt::LeftButton);
    EXPECT_EQ(opened["AI background"], 2);
}

} // namespace

// A click given where the user points, through the window: whatever lies
// on top at that place receives it.
void clickAt(QWidget* target)
{
    // The click goes to the window handle at the target's centre mapped into window coordinates.
    // Qt then delivers it to whatever widget is topmost there, which may be an overlay rather than
    // `target`.
    QWidget* top = target->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target->mapTo(top, target->rect().center()));
}

// However the image library closes, the very next click on "Publier vers
// Orlane" opens the publish dialog: nothing of the closed dialog catches it.
// While the library is open, a click on the button falls on its backdrop and
// closes it without publishing.
TEST_F(EditorScreenTest, TheFirstClickAfterTheImageLibraryClosesIsNotLost)
{
    openEditor();
    ASSERT_TRUE(root->templates().addPhotoZone());
    // The live engine setting is switched on once, before the ways are tried; every check of the
    // publish dialog below runs with it on.
    root->liveEngine().definirMoteurLiveActif(true);
    struct Way
    {
        const char* name;
        std::function<void(QWidget* dialog)> close;
    };
    // Three ways to close the library. The third clicks the publish button itself, and the test
    // expects that click to close the library without opening the publish dialog.
    const Way ways[] = {
        {"close button", [](QWidget* dialog) { clickAt(dialog->findChild<QAbstractButton*>(QStringLiteral("image-library-close"))); }},
        {"Escape", [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
        // The button lies under the open dialog's backdrop: that click only
        // closes the library, as any click beside a dialog does.
        {"backdrop, on the button", [this](QWidget*) { clickAt(bar("toolbar-btn-publish")); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        QAbstractButton* tool = nullptr;
        // The image tool is looked up again each time and must be visible before the click, since
        // the previous way's dialogs were just closed.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (tool = page()->findChild<QAbstractButton*>(QStringLiteral("toolImage"))) && tool->isVisible(); },
            LIMIT_MS));
        clickAt(tool);
        QWidget* library = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (library = test::shownOverlay<ImageLibraryModal>(root)) != nullptr; }, LIMIT_MS));
        way.close(library);
        ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownOverlay<ImageLibraryModal>(root) == nullptr; }, LIMIT_MS));
        // Right after the library closes, no publish dialog is shown, not even in the backdrop
        // case.
        EXPECT_EQ(test::shownOverlay<PublishDialog>(root), nullptr);
        // At once, as a user clicks on right after.
        clickAt(bar("toolbar-btn-publish"));
        QWidget* publish = nullptr;
        // EXPECT rather than ASSERT, with a 2000 ms wait: a failed way is recorded and `continue`
        // moves on to the next way without the cleanup steps.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (publish = test::shownOverlay<PublishDialog>(root)) != nullptr; }, 2000));
        if (!publish)
            continue;
        // The publish dialog is closed with Escape and its deletes are flushed, so the next way
        // starts from the bare editor.
        QTest::keyClick(publish, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownOverlay<PublishDialog>(root) == nullptr; }, LIMIT_MS));
        flushDeletes();
    }
}

TEST_F(EditorScreenTest, TheBarsGearPublishAndTheToolsImageOpenTheirDialogs)
{
    openEditor();
    ASSERT_TRUE(root->templates().addPhotoZone());
    root->liveEngine().definirMoteurLiveActif(true);
    struct Case
    {
        const char* name;
        std::function<QAbstractButton*()> control;
        std::function<QWidget*()> shown;
    };
    // Each case gives a getter for its control and a getter for its shown overlay. Both are
    // polled, since the control may appear only after layout and the overlay only after the click.
    const Case cases[] = {
        {"settings", [this] { return toolbar()->findChild<QPushButton*>(QStringLiteral("reglages-bouton-ouvrir")); },
            [this] { return test::shownOverlay<DialogueReglages>(root); }},
        {"publish", [this] { return bar("toolbar-btn-publish"); },
            [this] { return test::shownOverlay<PublishDialog>(root); }},
        {"image library", [this] { return page()->findChild<QAbstractButton*>(QStringLiteral("toolImage")); },
            [this] { return test::shownOverlay<ImageLibraryModal>(root); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAbstractButton* control = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (control = c.control()) && control->isVisible(); }, LIMIT_MS));
        ASSERT_TRUE(control->isEnabled());
        QTest::mouseClick(control, Qt::LeftButton);
        QWidget* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = c.shown()) != nullptr; }, LIMIT_MS));
        // Escape goes to the dialog itself. The test waits until the overlay getter returns null,
        // then flushes deletes before the next case.
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.shown() == nullptr; }, LIMIT_MS));
        flushDeletes();
    }
    // The bar can publish again once its dialog has gone.
    QTest::mouseClick(bar("toolbar-btn-publish"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return test::shownOverlay<PublishDialog>(root) != nullptr; }, LIMIT_MS));
}
