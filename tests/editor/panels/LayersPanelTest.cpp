// The layers panel driven with the mouse and keyboard: clicks, drags, folder
// actions and renames, checked on the document and its history.

#include "support/Translations.h"
#include "editor/panels/LayerRow.h"
#include "editor/panels/LayersPanel.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageFixtures.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// The handles name the fixture's elements a to d and its folder F.
const LayerHandle A{LayerGenre::Calque, "a"};
const LayerHandle B{LayerGenre::Calque, "b"};
const LayerHandle C{LayerGenre::Calque, "c"};
const LayerHandle D{LayerGenre::Calque, "d"};
const LayerHandle F{LayerGenre::Dossier, "F"};

class LayersPanelTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Top first: a, folder F {b, c}, d.
        editor = std::make_unique<EditorDocument>(makeTemplate(Json{{"width", 100}, {"height", 100}},
            {elementRecord("d", "shape", 1), elementRecord("c", "text", 2, {{"folderId", "F"}}),
                elementRecord("b", "photo_zone", 3, {{"folderId", "F"}}), elementRecord("a", "photo_zone", 4)},
            std::vector<Json>{Json{{"id", "F"}, {"name", "Fleurs"}, {"zIndex", 3}}}));
        // The panel is parented to the fixture's page. TearDown deletes it before resetting the
        // editor whose model and selection it was given.
        panel = new LayersPanel(editor->model, editor->selection, page);
        panel->setGeometry(0, 80, 320, 400);
        panel->show();
        settle();
    }

    void TearDown() override
    {
        delete panel;
        editor.reset();
        WindowFixture::TearDown();
    }

    // Returns null for a row that has not been made, as for rows far out of view in the large list
    // below.
    LayerRow* row(const LayerHandle& h) const { return panel->rowFor(h); }
    // Centres are in window coordinates because every mouse event is sent to the window's handle.
    QPoint centreOf(const LayerHandle& h) const { return row(h)->mapTo(window.get(), row(h)->rect().center()); }
    // Reads the rows actually built, not the views, and marks folders with "+".
    std::vector<std::string> order() const
    {
        std::vector<std::string> out;
        for (LayerRow* r : panel->rows())
            out.push_back((r->isFolder() ? "+" : "") + r->view().handle.id);
        return out;
    }
    void press(QPoint at, Qt::KeyboardModifiers mods = {}) const
    {
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, mods, at);
    }
    void moveTo(QPoint at) const { QTest::mouseMove(window->windowHandle(), at); }
    void release(QPoint at, Qt::KeyboardModifiers mods = {}) const
    {
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, mods, at);
    }
    // There is no settle between press and release, so this stays one quick click.
    void click(const LayerHandle& h, Qt::KeyboardModifiers mods = {}) const
    {
        press(centreOf(h), mods);
        release(centreOf(h), mods);
    }
    // Moves in four equal steps. From y 100 to y 180, the pointer passes 120, 140, 160 and 180.
    // The settle lets the drop reach the document before checks.
    void drag(const LayerHandle& from, const LayerHandle& onto)
    {
        const QPoint start = centreOf(from);
        const QPoint end = centreOf(onto);
        press(start);
        for (int i = 1; i <= 4; ++i)
            moveTo(start + (end - start) * i / 4);
        release(end);
        settle();
    }

    std::unique_ptr<EditorDocument> editor;
    LayersPanel* panel = nullptr;
};

} // namespace

TEST_F(LayersPanelTest, ShowsTheStackTopFirstWithItsHeader)
{
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "+F", "b", "c", "d"}));
    // The count is of elements only: four, with folder F left out.
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Couches (4)"));
    EXPECT_FALSE(panel->emptyLabel()->isVisible());
    // Photo zones: numbered in document order, no visibility button.
    EXPECT_EQ(row(B)->nameLabel()->text(), QStringLiteral("Photo 1"));
    EXPECT_EQ(row(A)->nameLabel()->text(), QStringLiteral("Photo 2"));
    EXPECT_FALSE(row(A)->hideButton()->isVisible());
    EXPECT_TRUE(row(C)->hideButton()->isVisible());
    EXPECT_TRUE(row(B)->view().inFolder);

    // An empty document leaves no rows and shows the empty label.
    editor->model.replaceTemplate(makeTemplate(Json{{"width", 100}, {"height", 100}}, {}));
    settle();
    EXPECT_TRUE(panel->rows().isEmpty());
    EXPECT_TRUE(panel->emptyLabel()->isVisible());
    EXPECT_EQ(panel->emptyLabel()->text(), QStringLiteral("Aucune couche"));
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Couches (0)"));
}

TEST_F(LayersPanelTest, APressMovedFourPixelsIsAClick)
{
    // steps() counts history steps; a click must not add one.
    const std::size_t before = editor->steps();
    const QPoint at = centreOf(A);
    press(at);
    moveTo(at + QPoint(0, 4));
    // A 4 px move does not start a drag.
    EXPECT_FALSE(panel->dragSource());
    release(at + QPoint(0, 4));
    settle();
    EXPECT_EQ(editor->selection.selectedElementIds(), std::vector<std::string>{"a"});
    EXPECT_EQ(editor->steps(), before);
    EXPECT_TRUE(row(A)->property("class").toString().contains(QStringLiteral("layer-item-selected")));
}

TEST_F(LayersPanelTest, ShiftAfterCtrlSelectsFromTheCtrlClickedRow)
{
    // Clicking d makes it the anchor, and Control adds b and moves the anchor to b. Shift on a
    // then takes the range b..a in visible order a, b, c, d, giving {b, a} with the anchor first.
    // It replaces d.
    click(D);
    click(B, Qt::ControlModifier);
    click(A, Qt::ShiftModifier);
    EXPECT_EQ(editor->selection.selectedElementIds(), (std::vector<std::string>{"b", "a"}));
    click(F);  // a folder row selects nothing
    EXPECT_EQ(editor->selection.selectedElementIds(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(LayersPanelTest, ADropOnAFolderRowLandsAtItsTop)
{
    const std::size_t before = editor->steps();
    // d lands inside F at its top, in one history step.
    drag(D, F);
    EXPECT_EQ(editor->steps(), before + 1);
    EXPECT_EQ(editor->element("d").folderId(), std::optional<std::string>("F"));
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "+F", "d", "b", "c"}));
    EXPECT_FALSE(panel->dragSource());
    // The drag leaves the empty selection as it was.
    EXPECT_TRUE(editor->selection.selectedElementIds().empty()) << "a drag does not select";
}

TEST_F(LayersPanelTest, ADropThatChangesNothingRecordsNothing)
{
    const std::size_t before = editor->steps();
    const QPoint start = centreOf(F);
    const QPoint end = centreOf(B);
    press(start);
    // A 6 px move, unlike the 4 px one above, starts the drag.
    moveTo(start + QPoint(0, 6));
    moveTo(end);
    // B is taken as the drop target even though the drop will change nothing; both rows show their
    // drag classes meanwhile.
    ASSERT_EQ(panel->dragTarget(), std::optional<LayerHandle>(B));
    EXPECT_TRUE(row(B)->property("class").toString().contains(QStringLiteral("layer-item-drag-over")));
    EXPECT_TRUE(row(F)->property("class").toString().contains(QStringLiteral("layer-folder-dragging")));
    release(end);
    settle();
    // No history step is made and edited stays at 0; the drag-over class is gone after the
    // release.
    EXPECT_EQ(editor->steps(), before);
    EXPECT_EQ(editor->edited.count(), 0);
    EXPECT_FALSE(row(B)->property("class").toString().contains(QStringLiteral("drag-over")));
}

TEST_F(LayersPanelTest, FoldingIsOneStepAndHidesTheFolderRows)
{
    const std::size_t before = editor->steps();
    // Folding is written to the document as one history step, not kept in the panel alone.
    QTest::mouseClick(row(F)->chevron(), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor->steps(), before + 1);
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "+F", "d"}));
    EXPECT_EQ(row(F)->chevron()->text(), QStringLiteral("▸"));
    EXPECT_EQ(row(F)->chevron()->accessibleName(), QStringLiteral("Déplier le dossier"));
    // Range selection walks the visible rows only.
    click(A);
    // Shift from a to d passes over the folded b and c.
    click(D, Qt::ShiftModifier);
    EXPECT_EQ(editor->selection.selectedElementIds(), (std::vector<std::string>{"a", "d"}));
}

TEST_F(LayersPanelTest, RowButtonsNeitherSelectNorDrag)
{
    const std::size_t before = editor->steps();
    // The hide button sets hidden on c in one step. The selection stays empty, and the button's
    // name changes to "Afficher".
    QTest::mouseClick(row(C)->hideButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(editor->element("c").hidden());
    EXPECT_TRUE(editor->selection.selectedElementIds().empty());
    EXPECT_EQ(editor->steps(), before + 1);
    EXPECT_TRUE(row(C)->property("class").toString().contains(QStringLiteral("layer-item-hidden")));
    EXPECT_EQ(row(C)->hideButton()->accessibleName(), QStringLiteral("Afficher"));
    // Locking d turns off its delete button; the click still selects nothing.
    QTest::mouseClick(row(D)->lockButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(editor->element("d").locked());
    EXPECT_FALSE(row(D)->deleteButton()->isEnabled());
    EXPECT_TRUE(editor->selection.selectedElementIds().empty());
}

TEST_F(LayersPanelTest, ALockedFolderDisablesOnlyItsElementsDelete)
{
    // Locking F turns off delete for b and c only. Their lock and hide buttons stay enabled, and d
    // is untouched.
    QTest::mouseClick(row(F)->lockButton(), Qt::LeftButton);
    settle();
    for (const LayerHandle& h : {B, C}) {
        EXPECT_FALSE(row(h)->deleteButton()->isEnabled()) << h.id;
        EXPECT_TRUE(row(h)->lockButton()->isEnabled()) << h.id;
    }
    EXPECT_TRUE(row(C)->hideButton()->isEnabled());
    EXPECT_TRUE(row(D)->deleteButton()->isEnabled());
    EXPECT_FALSE(editor->element("b").locked()) << "the folder's state is not copied onto its elements";
}

TEST_F(LayersPanelTest, DeletingAFolderKeepsItsElementsInPlace)
{
    // The folder goes, but b and c keep their places in the stack and lose their folderId.
    QTest::mouseClick(row(F)->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(editor->element("b").folderId());
    EXPECT_EQ(editor->doc().folderList().size(), 0u);
}

TEST_F(LayersPanelTest, RenamingTrimsAndNeverBlanksTheName)
{
    const std::size_t before = editor->steps();
    // A double click on the name opens the field, filled with the current name.
    QTest::mouseDClick(row(F)->nameLabel(), Qt::LeftButton);
    ASSERT_TRUE(row(F)->isRenaming());
    QLineEdit* field = row(F)->renameField();
    EXPECT_EQ(field->text(), QStringLiteral("Fleurs"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Nom du dossier"));
    field->selectAll();
    // A blank name, whether spaces or empty, is dropped: the name stays and no step is recorded.
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_FALSE(row(F)->isRenaming());
    EXPECT_EQ(editor->doc().findFolder("F")->name(), "Fleurs");
    EXPECT_EQ(editor->steps(), before);

    row(F)->startRename();
    row(F)->renameField()->selectAll();
    QTest::keyClicks(row(F)->renameField(), QStringLiteral("Gris"));
    // Escape throws the typed name away.
    QTest::keyClick(row(F)->renameField(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(editor->doc().findFolder("F")->name(), "Fleurs");

    row(F)->startRename();
    row(F)->renameField()->selectAll();
    // Surrounding spaces are trimmed. Only this rename adds a step, so the count ends at one above
    // where the test began.
    row(F)->renameField()->insert(QStringLiteral("  Été  "));
    pageField->setFocus();  // leaving the field writes too
    settle();
    EXPECT_EQ(editor->doc().findFolder("F")->name(), "Été");
    EXPECT_EQ(row(F)->nameLabel()->text(), QStringLiteral("Été"));
    EXPECT_EQ(editor->steps(), before + 1);
}

TEST_F(LayersPanelTest, NewFolderTakesTheTranslatedName)
{
    // The language changes before the click, so the new folder and the header take the Italian
    // strings.
    test::translations().changeLanguage(QStringLiteral("it"));
    QTest::mouseClick(panel->newFolderButton(), Qt::LeftButton);
    settle();
    // The new folder follows F at the end of the folder list.
    ASSERT_EQ(editor->doc().folderList().size(), 2u);
    EXPECT_EQ(editor->doc().folderList().back().name(), "Cartella");
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Livelli (4)"));
}

TEST_F(LayersPanelTest, LiveStageMovesTouchNoRow)
{
    const int before = panel->rowUpdates();
    // Sixty live moves of d are sent, each followed by a turn of the event loop, and none may
    // rebuild a row.
    for (int i = 1; i <= 60; ++i) {
        editor->model.updateElementLive("d", Patch().set("x", i), false);
        QCoreApplication::processEvents();
    }
    // Committing x changes nothing a row shows, so the row count of updates stays the same.
    editor->model.updateElement("d", Patch().set("x", 60));
    settle();
    EXPECT_EQ(panel->rowUpdates(), before);
    // A commit that changes a row's look touches that row alone.
    editor->model.updateElement("d", Patch().set("backgroundColor", "#ff0000"));
    settle();
    // A new background colour changes d's marker, so d's row alone is updated.
    EXPECT_EQ(panel->rowUpdates(), before + 1);
}

TEST_F(LayersPanelTest, AnImageRowShowsItsPictureDecodedOffThisThread)
{
    // A 40×20 red PNG is passed as a base64 data URL.
    const QByteArray png = encodeImage(filled(40, 20, QColor(200, 30, 30)), "PNG");
    const std::string src = "data:image/png;base64," + png.toBase64().toStdString();
    editor->model.replaceTemplate(makeTemplate(Json{{"width", 100}, {"height", 100}},
        {elementRecord("img", "image", 1, {{"src", src}})}));
    ImageCache cache;
    // This second panel gets its own image cache.
    LayersPanel pictures(editor->model, editor->selection, page, &cache);
    pictures.setGeometry(0, 80, 320, 400);
    pictures.show();
    LayerRow* image = nullptr;
    // The row comes in a later turn of the loop, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (image = pictures.rowFor({LayerGenre::Calque, "img"})) != nullptr; }));
    EXPECT_EQ(image->nameLabel()->text(), QStringLiteral("Image"));
    // The test polls every 5 ms, up to 500 times (about 2.5 s), for the decoded picture.
    for (int i = 0; i < 500 && image->picture().isNull(); ++i)
        QTest::qWait(5);
    ASSERT_FALSE(image->picture().isNull());
    const QImage shown = image->picture().toImage();
    // The 40×20 image is cut to a square, and the centre must still be the source red.
    EXPECT_EQ(shown.width(), shown.height()) << "cut to a square";
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(200, 30, 30));
}

// Opening the editor makes the panel before its list has its height: the
// rows wait until it shows, and come in a turn of the loop of their own
// rather than within the page's opening, then follow the document as usual.
TEST_F(LayersPanelTest, RowsAreMadeOnceTheListShowsInATurnOfTheirOwn)
{
    LayersPanel late(editor->model, editor->selection, page);
    late.setGeometry(0, 80, 320, 400);
    settle();
    // While hidden, the panel makes no rows.
    EXPECT_TRUE(late.rows().isEmpty()) << "made while hidden";
    late.show();
    EXPECT_TRUE(late.rows().isEmpty()) << "made within the show";
    // Five rows are expected: a, F, b, c and d.
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.rows().size() == 5; }));
    editor->model.replaceTemplate(makeTemplate(Json{{"width", 100}, {"height", 100}}, {elementRecord("z", "shape", 1)}));
    // refreshNow builds the rows at once, without waiting for a turn of the loop.
    late.refreshNow();
    ASSERT_EQ(late.rows().size(), 1);
    EXPECT_EQ(late.rows().front()->view().handle.id, "z");
}

TEST_F(LayersPanelTest, AThousandsOfElementsListMakesOnlyTheRowsNearTheView)
{
    // 5,000 shapes, "e4999" on top of the stack, "e0" at the bottom, under
    // a folder holding one more.
    std::vector<Json> elements;
    for (int i = 0; i < 5000; ++i) {
        const std::string id = "e" + std::to_string(i);
        // zIndex i puts e0 at the bottom. The folder T and its element, both at 6000, lie above
        // everything.
        elements.push_back(elementRecord(id.c_str(), "shape", i));
    }
    elements.push_back(elementRecord("in-folder", "shape", 6000, {{"folderId", "T"}}));
    editor->model.replaceTemplate(makeTemplate(Json{{"width", 100}, {"height", 100}}, std::move(elements),
        std::vector<Json>{Json{{"id", "T"}, {"name", "Titres"}, {"zIndex", 6000}}}));
    panel->refreshNow();
    QCoreApplication::processEvents();

    // 5002 views: 5000 shapes, in-folder and the folder T itself.
    ASSERT_EQ(panel->rowViews().size(), 5002u);
    // The header counts the 5001 elements, not the folder.
    EXPECT_TRUE(panel->titleLabel()->text().contains(QStringLiteral("5001")));
    EXPECT_LE(panel->rows().size(), 2 * LayersPanel::OVERSCAN + 20) << "rows far out of view are not made";
    // Near the top of the list are T, in-folder, e4999 and e4998, so e4998 has a row, while e0 at
    // the far end does not.
    const LayerHandle top{LayerGenre::Calque, "e4998"};
    const LayerHandle bottom{LayerGenre::Calque, "e0"};
    ASSERT_NE(row(top), nullptr);
    EXPECT_EQ(row(bottom), nullptr);

    // Scrolling to the end brings the last rows, in their place; a folder
    // being renamed keeps its row and its field.
    const LayerHandle folder{LayerGenre::Dossier, "T"};
    ASSERT_NE(row(folder), nullptr);
    // The field has focus when the list scrolls away, so T's row is kept out of view and still
    // renaming.
    row(folder)->startRename();
    row(folder)->renameField()->setFocus();
    QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    ASSERT_NE(row(bottom), nullptr);
    EXPECT_EQ(row(top), nullptr);
    ASSERT_NE(row(folder), nullptr);
    EXPECT_TRUE(row(folder)->isRenaming());
    row(folder)->renameField()->selectAll();
    row(folder)->renameField()->insert(QStringLiteral("Fin"));
    // Return writes "Fin" to the document.
    QTest::keyClick(row(folder)->renameField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(editor->doc().findFolder("T")->name(), "Fin");
    // The field's focus went elsewhere, and the list may have followed it.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    ASSERT_NE(row(bottom), nullptr);
    EXPECT_LE(panel->rows().size(), 2 * LayersPanel::OVERSCAN + 21);
    const QRect viewport(panel->scrollArea()->viewport()->mapTo(window.get(), QPoint()), panel->scrollArea()->viewport()->size());
    EXPECT_TRUE(viewport.contains(centreOf(bottom))) << "the bottom row is in view";

    // Clicks and drags work on rows made by the scroll.
    click(bottom);
    EXPECT_EQ(editor->selection.selectedElementIds(), std::vector<std::string>{"e0"});
    const std::size_t before = editor->steps();
    // Dropping e0 onto e2 is one step that puts e0 above e1, so e0 is no longer the last row.
    drag(bottom, LayerHandle{LayerGenre::Calque, "e2"});
    EXPECT_EQ(editor->steps(), before + 1);
    EXPECT_GT(editor->element("e0").zIndex(), editor->element("e1").zIndex()) << "moved up the stack";
    EXPECT_NE(panel->rowViews().back().handle.id, "e0");
}
