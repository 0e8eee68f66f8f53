/*
 * Tests build an Editor over a template, mount a ToolsPanel on the fixture page and press its
 * controls, then check the document, the undo step count, popup state and stored settings. open()
 * replaces both the editor and the panel, so one test can switch templates or services midway.
 * Services can carry an image library launcher and a LocalStorage whose file lives in the scratch
 * folder, so a setting written by one panel is read by the next.
 */
#include "controls/EmojiPicker.h"
#include "editor/panels/AlignmentSection.h"
#include "editor/panels/CanvasSection.h"
#include "editor/panels/NumberField.h"
#include "editor/panels/ToolsPanel.h"
#include "platform/LocalStorage.h"

#include "PanelFixture.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace vellumo;
using namespace vellumo::test;

namespace {

class ToolsPanelTest : public WindowFixture
{
protected:
    // The old panel is deleted before the editor whose model and selection it uses is replaced.
    void open(Template t, PanelServices services = {})
    {
        delete panel;
        editor = std::make_unique<Editor>(std::move(t));
        panel = new ToolsPanel(editor->model, editor->selection, services, page);
        page->layout()->addWidget(panel);
        window->resize(900, 1000);
        settle();
    }

    // The panel is deleted first; the editor goes only after the window fixture has torn down.
    void TearDown() override
    {
        delete panel;
        WindowFixture::TearDown();
        editor.reset();
    }

    // settle() after the click lets queued reactions such as closing popups and moving focus take
    // effect before the test checks them.
    void press(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }

    // Selecting all replaces the field's current value; Return commits the entry as one change.
    static void typeInto(NumberField* field, const QString& text)
    {
        field->setFocus();
        field->editor()->selectAll();
        QTest::keyClicks(field->editor(), text);
        QTest::keyClick(field->editor(), Qt::Key_Return);
    }

    // The storage file lives in the fixture's scratch folder, so the collapsed state survives an
    // open() within the same test.
    LocalStorage storage{scratch.path() + QStringLiteral("/localstorage.ini")};
    std::unique_ptr<Editor> editor;
    ToolsPanel* panel = nullptr;
};

int countOf(const Template& t, ElementType type)
{
    int n = 0;
    for (const Element& e : t.elements)
        n += e.is(type) ? 1 : 0;
    return n;
}

} // namespace

// A screen has no photo zone entry. A video mask that already has its one video zone disables the
// entry, which is labelled "Zone vidéo". An ordinary template with two zones lets a third be
// added.
TEST_F(ToolsPanelTest, PhotoZoneEntryFollowsTheContentType)
{
    open(document({}, Json {{"width", 1920}, {"height", 1080}}, ContentType::Screen));
    EXPECT_FALSE(panel->photoZoneButton()->isEnabled());
    EXPECT_EQ(panel->photoZoneButton()->toolTip(), QStringLiteral("Non disponible pour un écran d'accueil"));

    open(document({record("v", "photo_zone", 0, 0, 100, 100)}, Json {{"width", 1080}, {"height", 1920}}, ContentType::Video));
    EXPECT_FALSE(panel->photoZoneButton()->isEnabled());
    EXPECT_TRUE(panel->photoZoneButton()->text().contains(QStringLiteral("Zone vidéo")));
    EXPECT_EQ(panel->photoZoneButton()->toolTip(), QStringLiteral("Un masque vidéo n'accepte qu'une seule zone vidéo"));

    open(document({record("a", "photo_zone", 0, 0, 100, 100), record("b", "photo_zone", 0, 0, 100, 100)}));
    ASSERT_TRUE(panel->photoZoneButton()->isEnabled());
    press(panel->photoZoneButton());
    EXPECT_EQ(countOf(editor->doc(), ElementType::PhotoZone), 3);
    press(panel->textButton());
    EXPECT_EQ(countOf(editor->doc(), ElementType::Text), 1);
}

// The shape menu and emoji picker are never open together; opening one closes the other, and
// pressing the shape button again closes its menu. The picker's top right corner sits
// GAP_BELOW_ANCHOR below its button's bottom right corner.
TEST_F(ToolsPanelTest, MenuAndPickerAreOpenOneAtATime)
{
    open(document({}));
    press(panel->shapeButton());
    ASSERT_TRUE(panel->isShapeMenuOpen());
    ASSERT_EQ(panel->shapeMenuEntries().size(), 6);
    EXPECT_GE(panel->shapeMenu()->width(), 140);

    // Opening the emoji picker shuts the shape menu.
    press(panel->emojiButton());
    EXPECT_FALSE(panel->isShapeMenuOpen());
    ASSERT_TRUE(panel->isEmojiPickerOpen());
    EmojiPicker* picker = panel->emojiPicker();
    EXPECT_EQ(picker->width(), EmojiPicker::WIDTH);
    EXPECT_LE(picker->height(), EmojiPicker::MAX_HEIGHT);
    // Anchored on the right edge of its button, 4 px below it.
    const QPoint buttonCorner = panel->emojiButton()->mapToGlobal(QPoint(panel->emojiButton()->width(), panel->emojiButton()->height()));
    const QPoint pickerCorner = picker->mapToGlobal(QPoint(picker->width(), 0));
    EXPECT_EQ(pickerCorner.x(), buttonCorner.x());
    EXPECT_EQ(pickerCorner.y(), buttonCorner.y() + EmojiPicker::GAP_BELOW_ANCHOR);

    // And the other way round.
    press(panel->shapeButton());
    EXPECT_FALSE(panel->isEmojiPickerOpen());
    EXPECT_TRUE(panel->isShapeMenuOpen());
    press(panel->shapeButton());
    EXPECT_FALSE(panel->isShapeMenuOpen());
}

TEST_F(ToolsPanelTest, AChoiceInsertsAndCloses)
{
    open(document({}));
    press(panel->shapeButton());
    press(panel->shapeMenuEntries().at(5));  // "Ligne"
    EXPECT_FALSE(panel->isShapeMenuOpen());
    ASSERT_EQ(editor->doc().elements.size(), 1u);
    EXPECT_EQ(editor->doc().elements[0].stringOr("shapeType", ""), "line");
    // The picked entry had the focus: it goes back to the menu's button, not
    // to the first button of the window (the editor's Home).
    EXPECT_EQ(QApplication::focusWidget(), panel->shapeButton());

    press(panel->emojiButton());
    press(panel->emojiPicker()->button(10));  // "❤️", with its presentation selector
    EXPECT_FALSE(panel->isEmojiPickerOpen());
    ASSERT_EQ(editor->doc().elements.size(), 2u);
    EXPECT_EQ(editor->doc().elements[1].stringOr("emoji", ""), "\u2764\ufe0f");
}

// A press outside a popup closes it and is still delivered to the widget pressed: the counter
// reaches 1, then 2.
TEST_F(ToolsPanelTest, AnOutsidePressClosesAndStillReachesItsTarget)
{
    open(document({}));
    press(panel->emojiButton());
    ASSERT_TRUE(panel->isEmojiPickerOpen());
    int clicks = 0;
    QObject::connect(pageButton, &QPushButton::clicked, [&] { ++clicks; });
    press(pageButton);
    EXPECT_FALSE(panel->isEmojiPickerOpen());
    EXPECT_EQ(clicks, 1);

    press(panel->shapeButton());
    press(pageButton);
    EXPECT_FALSE(panel->isShapeMenuOpen());
    EXPECT_EQ(clicks, 2);
}

// Checks the list's ends and that two entries keep their U+FE0F presentation selector.
TEST(EmojiList, OrderAndSelectors)
{
    EXPECT_EQ(EMOJI_LIST.front(), "🎉");
    EXPECT_EQ(EMOJI_LIST.back(), "🪄");
    EXPECT_EQ(EMOJI_LIST[17], "\U0001F54A\uFE0F");  // 🕊️ keeps its selector
    EXPECT_EQ(EMOJI_LIST[52], "\U0001F576\uFE0F");  // 🕶️
}

// The image entry is disabled until an opener is registered. A press sends a request for images,
// not a background, carrying the canvas width, 1800 here. Placing two images adds two elements, a
// background fill patch reaches the canvas, and opening in background mode marks the request and
// the panel.
TEST_F(ToolsPanelTest, ImageEntryWaitsForTheLibraryAndRoutesItsAnswers)
{
    ImageLibraryLauncher launcher;
    PanelServices services;
    services.imageLibrary = &launcher;
    open(document({}), services);
    EXPECT_FALSE(panel->imageButton()->isEnabled());

    std::optional<ImageLibraryRequest> last;
    launcher.registerOpener([&](ImageLibraryRequest r) { last = std::move(r); });
    settle();
    ASSERT_TRUE(panel->imageButton()->isEnabled());
    press(panel->imageButton());
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->pickBackground);
    EXPECT_EQ(last->canvasWidth, 1800);

    ImageOptions image;
    image.src = ImageSource::make("data:image/png;base64,AAAA");
    image.originalWidth = 100;
    image.originalHeight = 50;
    last->onPlaceImages({image, image});
    EXPECT_EQ(countOf(editor->doc(), ElementType::Image), 2);
    EXPECT_EQ(editor->steps(), 2u);  // one step for the batch

    last->onApplyBackgroundFill(Patch().set("backgroundColor", "#112233"));
    EXPECT_EQ(editor->doc().canvas.backgroundColor(), "#112233");

    panel->openImageLibrary(true);
    EXPECT_TRUE(last->pickBackground);
    EXPECT_TRUE(panel->libraryPicksBackground());
}

// Alignment is disabled without a selection. Aligning a at x 100 and b at x 300 moves both to 100.
// Collapsing the canvas section hides alignment and stores "true" under COLLAPSED_KEY; a new panel
// reads it back, and expanding stores "false".
TEST_F(ToolsPanelTest, AlignmentNeedsASelectionAndFoldsWithTheCanvasSection)
{
    PanelServices services;
    services.storage = &storage;
    open(document({record("a", "shape", 100, 0, 50, 50), record("b", "shape", 300, 0, 50, 50)}), services);
    AlignmentSection* alignment = panel->canvasSection()->alignment();
    EXPECT_FALSE(alignment->button(0)->isEnabled());
    editor->select({"a", "b"});
    ASSERT_TRUE(alignment->button(0)->isEnabled());
    press(alignment->button(0));
    EXPECT_EQ(editor->element("a").x(), 100);
    EXPECT_EQ(editor->element("b").x(), 100);
    EXPECT_EQ(editor->steps(), 2u);

    press(panel->canvasSection()->header());
    EXPECT_TRUE(panel->canvasSection()->isCollapsed());
    EXPECT_FALSE(alignment->isVisible());
    EXPECT_EQ(storage.getItem(QString::fromLatin1(CanvasSection::COLLAPSED_KEY)), QStringLiteral("true"));

    // Read back when the panel is shown again.
    open(document({}), services);
    EXPECT_TRUE(panel->canvasSection()->isCollapsed());
    press(panel->canvasSection()->header());
    EXPECT_EQ(storage.getItem(QString::fromLatin1(CanvasSection::COLLAPSED_KEY)), QStringLiteral("false"));
    EXPECT_TRUE(panel->canvasSection()->alignment()->isVisible());
}

// The 6x4 preset hides the size fields and shows its dimensions. The two-cut toggle switches
// between 6x4 and 6x2 and shows the mirror toggle while it is on.
TEST_F(ToolsPanelTest, CanvasFormatSizeAndTwoCut)
{
    open(document({}, Json {{"width", 1800}, {"height", 1200}, {"printFormat", "6x4"}}));
    CanvasSection* canvas = panel->canvasSection();
    EXPECT_EQ(canvas->formatSelect()->currentData().toString(), QStringLiteral("6x4"));
    EXPECT_FALSE(canvas->widthField()->isVisibleTo(canvas));
    EXPECT_EQ(canvas->dimensionsLine()->text(), QStringLiteral("1800 × 1200 px"));
    ASSERT_TRUE(canvas->twoCutRow()->isVisibleTo(canvas));

    canvas->twoCutToggle()->click();
    EXPECT_EQ(editor->doc().canvas.printFormat(), "6x2");
    EXPECT_TRUE(editor->doc().canvas.twoCutEnabled());
    EXPECT_TRUE(canvas->twoCutMirrorToggle()->isVisibleTo(canvas));
    canvas->twoCutToggle()->click();
    EXPECT_EQ(editor->doc().canvas.printFormat(), "6x4");

    const int custom = canvas->formatSelect()->findData(QStringLiteral("custom"));
    canvas->formatSelect()->setCurrentIndex(custom);
    // Setting the index from code does not emit activated, so the test emits it to act as a user
    // choice.
    emit canvas->formatSelect()->activated(custom);
    settle();
    EXPECT_EQ(editor->doc().canvas.printFormat(), "custom");
    ASSERT_TRUE(canvas->widthField()->isVisibleTo(canvas));
    const std::size_t steps = editor->steps();
    // A width of 40 is raised to 100 and is recorded as one undo step.
    typeInto(canvas->widthField(), QStringLiteral("40"));
    EXPECT_EQ(editor->doc().canvas.width(), 100);
    EXPECT_EQ(editor->steps(), steps + 1);
}

// The margin size stays disabled until margins are on. The grid toggle turns on both showing and
// snapping. A spacing of 2 becomes 5 and a margin of 0 becomes 1, and the zone outline, on by
// default, turns off. A screen template hides the margins row and the portrait button.
TEST_F(ToolsPanelTest, GuidesWriteTheirFieldsAndClamp)
{
    open(document({}, Json {{"width", 1800}, {"height", 1200}}));
    CanvasSection* canvas = panel->canvasSection();
    EXPECT_FALSE(canvas->marginSizeField()->isEnabled());
    canvas->gridToggle()->click();
    EXPECT_TRUE(editor->doc().canvas.isTrue("showGrid"));
    EXPECT_TRUE(editor->doc().canvas.isTrue("snapToGrid"));
    EXPECT_TRUE(canvas->gridSpacingField()->isEnabled());
    typeInto(canvas->gridSpacingField(), QStringLiteral("2"));
    EXPECT_EQ(editor->doc().canvas.numberOr("gridSpacing", 0), 5);

    canvas->marginsToggle()->click();
    typeInto(canvas->marginSizeField(), QStringLiteral("0"));
    EXPECT_EQ(editor->doc().canvas.marginSize(), 1);

    canvas->zoneOutlineToggle()->click();
    EXPECT_FALSE(editor->doc().canvas.showZoneOutline());

    // Screens have no margins and no orientation.
    open(document({}, Json {{"width", 1920}, {"height", 1080}}, ContentType::Screen));
    EXPECT_FALSE(panel->canvasSection()->marginsRow()->isVisibleTo(panel->canvasSection()));
    EXPECT_FALSE(panel->canvasSection()->portraitButton()->isVisibleTo(panel->canvasSection()));
}
