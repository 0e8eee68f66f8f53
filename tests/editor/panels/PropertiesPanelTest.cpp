/*
 * Drives a real properties panel over an editor document and checks what its widgets write to the
 * model. `open` rebuilds the editor and the panel for each template. Selections are made through
 * `Editor::select`, and input is simulated through typed text, slider drags, wheel events and
 * button clicks. Tests then compare the model's elements and its step count, where a fresh
 * document counts 1 and each commit adds one. Asynchronous services, such as preview photo lookups
 * and uploads, are stubbed or awaited with `settle` and `qWaitFor`.
 */
#include "controls/EmojiPicker.h"
#include "controls/PaletteCouleur.h"
#include "controls/PastilleCouleur.h"
#include "document/PrintFormats.h"
#include "editor/panels/BorderSection.h"
#include "editor/panels/CornerRadiusSection.h"
#include "editor/panels/ElementRules.h"
#include "editor/panels/FontWheel.h"
#include "editor/panels/ImageSection.h"
#include "editor/panels/LiveSlider.h"
#include "editor/panels/NumberField.h"
#include "editor/panels/EmojiSection.h"
#include "editor/panels/PositionSection.h"
#include "editor/panels/PreviewPhotoSection.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/ShadowSection.h"
#include "editor/panels/ShapeSection.h"
#include "editor/panels/TextSection.h"

#include "PanelFixture.h"
#include "support/LogCapture.h"
#include "support/WindowFixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Holds one editor and the panel built over its model and selection; both are replaced on each
// `open`.
class PropertiesPanelTest : public WindowFixture
{
protected:
    // Can be called several times in one test: the previous panel goes first, then a new editor
    // and panel are built over the template.
    void open(Template t, PanelServices services = {})
    {
        // `panel` is null on the first call, and deleting null does nothing.
        delete panel;
        editor = std::make_unique<Editor>(std::move(t));
        panel = new PropertiesPanel(editor->model, editor->selection, std::move(services), page);
        page->layout()->addWidget(panel);
        // The tall window gives the panel room for its longest section list.
        window->resize(900, 1400);
        settle();
    }

    // The panel is built over the editor's model and selection, so it is deleted, and pending
    // events drained, before the window and the editor are torn down.
    void TearDown() override
    {
        delete panel;
        panel = nullptr;
        settle();
        WindowFixture::TearDown();
        editor.reset();
    }

    // Selecting all first makes the typed text replace the shown value instead of being appended
    // to it.
    static void typeInto(NumberField* field, const QString& text)
    {
        field->setFocus();
        field->editor()->selectAll();
        // An empty text is typed as Delete over the selection, which leaves the field blank.
        if (text.isEmpty())
            QTest::keyClick(field->editor(), Qt::Key_Delete);
        else
            QTest::keyClicks(field->editor(), text);
        // Return ends the edit, which is when the field decides what to write.
        QTest::keyClick(field->editor(), Qt::Key_Return);
    }

    // A drag of the handle: pressed, moved to each value, released.
    static void drag(LiveSlider* slider, std::initializer_list<int> ticks)
    {
        // Holding the slider down across all positions makes the moves one gesture, which the
        // panel should commit as a single step.
        QSlider* s = slider->slider();
        s->setSliderDown(true);
        for (int t : ticks)
            s->setSliderPosition(t);
        s->setSliderDown(false);
    }

    // Sends one wheel event over `over` with a vertical angle delta; 120 is one notch, and a
    // negative value turns towards the user.
    void roll(QWidget* over, int angle)
    {
        QWheelEvent e(QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &e);
    }

    std::unique_ptr<Editor> editor;
    PropertiesPanel* panel = nullptr;
};

} // namespace

TEST_F(PropertiesPanelTest, WhatIsShownForTheSelection)
{
    open(document({record("a", "shape", 0, 0, 100, 100), record("b", "text", 0, 0, 100, 100, Json {{"folderId", "f"}})},
        Json {{"width", 1800}, {"height", 1200}}, ContentType::Layout,
        std::vector<Json> {Json {{"id", "f"}, {"name", "F"}, {"locked", true}, {"zIndex", 3}}}));
    // With nothing selected, the panel shows only its prompt.
    EXPECT_EQ(panel->showing(), PropertiesPanel::Showing::Nothing);
    EXPECT_EQ(panel->messageLabel()->text(), QStringLiteral("Sélectionnez un élément"));

    editor->select({"a", "b"});
    EXPECT_EQ(panel->showing(), PropertiesPanel::Showing::Several);
    EXPECT_EQ(panel->messageLabel()->text(), QStringLiteral("2 éléments sélectionnés"));
    EXPECT_TRUE(panel->hintLabel()->isVisibleTo(panel));
    // Several elements show a count and a hint, but no sections.
    EXPECT_TRUE(panel->sections().empty());

    // A text in a locked folder: the notice only.
    editor->select({"b"});
    // Element b sits in folder f, whose `locked` is true, so only the lock notice is shown.
    EXPECT_EQ(panel->showing(), PropertiesPanel::Showing::Locked);
    EXPECT_EQ(panel->messageLabel()->text(), QStringLiteral("Calque verrouillé — déverrouillez-le pour le modifier."));
    EXPECT_TRUE(panel->sections().empty());

    editor->select({"a"});
    EXPECT_EQ(panel->typeName()->text(), QStringLiteral("Forme"));
    // A shape gets exactly the position, shape and shadow sections.
    ASSERT_EQ(panel->sections().size(), 3u);
    EXPECT_TRUE(panel->section<PositionSection>());
    EXPECT_TRUE(panel->section<ShapeSection>());
    EXPECT_TRUE(panel->section<ShadowSection>());

    // An id with no element behaves like an empty selection.
    editor->select({"missing"});
    EXPECT_EQ(panel->showing(), PropertiesPanel::Showing::Nothing);
}

TEST_F(PropertiesPanelTest, SectionsOfEachKind)
{
    open(document({record("z", "photo_zone", 0, 0, 300, 200), record("i", "image", 0, 0, 100, 100),
        record("t", "text", 0, 0, 100, 100), record("e", "emoji", 0, 0, 100, 100, Json {{"emoji", "🎉"}})}));
    // Joins the sections' object names in the panel's order, so each check also pins that order.
    const auto names = [&] {
        QStringList list;
        for (PropertySection* s : panel->sections())
            list << s->objectName();
        return list.join(QLatin1Char(' '));
    };
    editor->select({"z"});
    // A photo zone with no colour stored shows its swatch at "#ff6b6b".
    EXPECT_EQ(names(), QStringLiteral("PositionSection CornerRadiusSection BorderSection ShadowSection PreviewPhotoSection"));
    EXPECT_TRUE(panel->zoneColour()->isVisibleTo(panel));
    EXPECT_EQ(panel->zoneColour()->couleur(), "#ff6b6b");
    editor->select({"i"});
    EXPECT_EQ(names(), QStringLiteral("PositionSection ImageSection ShadowSection"));
    EXPECT_TRUE(panel->section<PositionSection>()->mirrorH());
    // The text element below has no lock key either, but reads unchecked, so the default depends
    // on the kind.
    EXPECT_TRUE(panel->section<PositionSection>()->lockAspectRatio()->isChecked());  // absent: locked for images
    editor->select({"t"});
    EXPECT_EQ(names(), QStringLiteral("PositionSection TextSection BorderSection ShadowSection"));
    EXPECT_FALSE(panel->section<PositionSection>()->lockAspectRatio()->isChecked());
    EXPECT_FALSE(panel->section<PositionSection>()->mirrorH());
    editor->select({"e"});
    EXPECT_EQ(names(), QStringLiteral("PositionSection EmojiSection BorderSection ShadowSection"));
    EXPECT_TRUE(panel->emojiButton()->isVisibleTo(panel));
}

TEST_F(PropertiesPanelTest, SelectingAndRefreshingWriteNothing)
{
    open(document({record("a", "shape", 0, 0, 100, 100, Json {{"borderWidth", 3}, {"opacity", 0.37}}),
        record("t", "text", 0, 0, 100, 100, Json {{"fontFamily", "Hors Liste"}, {"fontSize", 3}})}));
    // Switching back and forth rebuilds or refills the sections each time; none of this may write
    // to the model.
    for (int i = 0; i < 3; ++i) {
        editor->select({"a"});
        editor->select({"t"});
    }
    // An unrelated edit refreshes the shown fields in place.
    editor->model.updateCanvas(Patch().set("backgroundColor", "#000000"));
    settle();
    // A fresh document counts 1 step and the canvas edit adds one, so 2 proves selecting and
    // refreshing wrote nothing.
    EXPECT_EQ(editor->steps(), 2u);
    // Odd stored values show as read.
    TextSection* text = panel->section<TextSection>();
    ASSERT_TRUE(text);
    // A font size of 3 shows as stored, even though it is below what the stepper offers.
    EXPECT_EQ(text->sizeField()->editor()->text(), QStringLiteral("3"));
    EXPECT_EQ(text->fontSelect()->currentData().toString(), QStringLiteral("Hors Liste"));
    EXPECT_EQ(text->fontSelect()->currentIndex(), 0);  // a family outside the list leads it
    EXPECT_EQ(editor->element("t").stringOr("fontFamily", ""), "Hors Liste");
}

TEST_F(PropertiesPanelTest, NumberFieldsWriteWhatMakesSense)
{
    open(document({record("a", "text", 0, 0, 200, 100, Json {{"borderWidth", 2}, {"shadowEnabled", true}})}));
    editor->select({"a"});
    PositionSection* position = panel->section<PositionSection>();
    BorderSection* border = panel->section<BorderSection>();
    ShadowSection* shadow = panel->section<ShadowSection>();
    struct Case
    {
        NumberField* field;
        const char* key;
        const char* typed;
        std::optional<double> written;  // empty: nothing written
    };
    // The same field is tried with several inputs in turn, each starting from whatever the
    // previous case stored.
    const Case cases[] = {
        {position->widthField(), "width", "10", 10.0},  // below the stepper's 50
        {position->widthField(), "width", "", std::nullopt},
        {position->widthField(), "width", "abc", std::nullopt},
        {position->heightField(), "height", "0", 1.0},
        {position->heightField(), "height", "-20", 1.0},
        {position->xField(), "x", "-35", -35.0},
        {position->rotationField(), "rotation", "45", 45.0},
        {border->widthField(), "borderWidth", "-5", 0.0},
        {border->widthField(), "borderWidth", "10", 10.0},
        {shadow->blurField(), "shadowBlur", "-1", 0.0},
        {shadow->xField(), "shadowOffsetX", "-12", -12.0},
    };
    for (const Case& c : cases) {
        // The step count and old value are read before typing so that a refused input can be shown
        // to change neither.
        const std::size_t steps = editor->steps();
        const auto before = editor->element("a").number(c.key);
        typeInto(c.field, QString::fromUtf8(c.typed));
        settle();
        // A written value must cost exactly one step.
        if (c.written) {
            EXPECT_EQ(editor->steps(), steps + 1) << c.key << " " << c.typed;
            EXPECT_EQ(editor->element("a").number(c.key), c.written) << c.key << " " << c.typed;
        } else {
            EXPECT_EQ(editor->steps(), steps) << c.key << " " << c.typed;
            EXPECT_EQ(editor->element("a").number(c.key), before) << c.key << " " << c.typed;
        }
        // The field shows the stored value again.
        if (const auto stored = editor->element("a").number(c.key)) {
            // Whatever happened, the field text returns to the stored value rounded to two
            // decimals.
            EXPECT_EQ(c.field->editor()->text().toDouble(), std::round(*stored * 100) / 100) << c.key;
        }
    }
    // Editing ended without a change to the text writes nothing.
    const std::size_t steps = editor->steps();
    // Return on an untouched field, followed by losing focus, must not record a step.
    position->xField()->setFocus();
    QTest::keyClick(position->xField()->editor(), Qt::Key_Return);
    panel->setFocus();
    settle();
    EXPECT_EQ(editor->steps(), steps);
}

TEST_F(PropertiesPanelTest, SteppingStopsAtTheFieldLimitsAndWritesOncePerStep)
{
    open(document({record("a", "text", 0, 0, 200, 51, Json {{"fontSize", 998}})}));
    editor->select({"a"});
    NumberField* height = panel->section<PositionSection>()->heightField();
    const std::size_t steps = editor->steps();
    // Height 51 stepped down once gives 50.
    height->stepBy(-1);
    EXPECT_EQ(editor->element("a").height(), 50);
    height->stepBy(-1);  // the stepper stops at 50
    EXPECT_EQ(editor->element("a").height(), 50);
    // Two presses, but only the first changed the value, so one step.
    EXPECT_EQ(editor->steps(), steps + 1);

    NumberField* size = panel->section<TextSection>()->sizeField();
    // Five steps up from 998 stop at 999, the size field's upper limit.
    size->stepBy(5);
    EXPECT_EQ(editor->element("a").numberOr("fontSize", 0), 999);
}

TEST_F(PropertiesPanelTest, TogglesWriteTheirFixedWidths)
{
    open(document({record("s", "shape", 0, 0, 100, 100, Json {{"shapeType", "rectangle"}, {"borderWidth", 7}}),
        record("z", "photo_zone", 0, 0, 100, 100, Json {{"borderWidth", 9}})}));
    editor->select({"s"});
    ShapeSection* shape = panel->section<ShapeSection>();
    // Turning the shape's border off writes 0; turning it back on writes 2, not the 7 it held
    // before.
    shape->borderToggle()->click();
    EXPECT_EQ(editor->element("s").borderWidth(), 0);
    shape->borderToggle()->click();
    EXPECT_EQ(editor->element("s").borderWidth(), 2);
    EXPECT_TRUE(shape->radiusField()->isVisibleTo(shape));

    editor->select({"z"});
    BorderSection* frame = panel->section<BorderSection>();
    // A photo zone's frame toggle writes 1 when turned back on, not its earlier 9.
    frame->toggleBox()->click();
    EXPECT_EQ(editor->element("z").borderWidth(), 0);
    frame->toggleBox()->click();
    EXPECT_EQ(editor->element("z").borderWidth(), 1);
}

TEST_F(PropertiesPanelTest, OneStepPerSliderGesture)
{
    open(document({record("z", "photo_zone", 0, 0, 300, 200), record("s", "shape", 0, 0, 100, 100)}));
    editor->select({"z"});
    CornerRadiusSection* corners = panel->section<CornerRadiusSection>();
    ASSERT_TRUE(corners->linkedSlider()->isVisibleTo(corners));
    EXPECT_EQ(corners->linkedSlider()->slider()->maximum(), 100);  // min(300, 200) / 2
    std::size_t steps = editor->steps();
    // Four positions in one drag write only the last, 44, to the linked radius and every corner,
    // as one step.
    drag(corners->linkedSlider(), {5, 12, 30, 44});
    EXPECT_EQ(editor->steps(), steps + 1);
    for (const char* key : {"borderRadius", "borderRadiusTopLeft", "borderRadiusBottomRight"})
        EXPECT_EQ(editor->element("z").numberOr(key, -1), 44) << key;

    // A key step writes once.
    steps = editor->steps();
    // A single key step from 44 writes 45 as its own step.
    corners->linkedSlider()->slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(editor->steps(), steps + 1);
    EXPECT_EQ(editor->element("z").numberOr("borderRadius", -1), 45);

    editor->select({"s"});
    LiveSlider* opacity = panel->section<ShapeSection>()->opacitySlider();
    steps = editor->steps();
    // The opacity slider counts tenths: position 3 writes 0.3 and shows "30 %".
    drag(opacity, {9, 7, 3});
    EXPECT_EQ(editor->steps(), steps + 1);
    EXPECT_DOUBLE_EQ(editor->element("s").opacity(), 0.3);
    EXPECT_EQ(opacity->valueLabel()->text(), QStringLiteral("30 %"));
}

TEST_F(PropertiesPanelTest, RelinkingCornersTakesTheCommonRadius)
{
    open(document({record("z", "photo_zone", 0, 0, 300, 200,
        Json {{"borderRadius", 15}, {"borderRadiusLinked", false}, {"borderRadiusTopLeft", 10}, {"borderRadiusTopRight", 20},
            {"borderRadiusBottomLeft", 30}, {"borderRadiusBottomRight", 40}})}));
    editor->select({"z"});
    CornerRadiusSection* corners = panel->section<CornerRadiusSection>();
    // Unlinked corners hide the linked slider; corner slider 3 shows the bottom-right radius of
    // 40.
    EXPECT_FALSE(corners->linkedSlider()->isVisibleTo(corners));
    EXPECT_EQ(corners->cornerSlider(3)->value(), 40);
    const std::size_t steps = editor->steps();
    // Relinking writes the shared 15 to every corner in a single step.
    corners->linkToggle()->click();
    EXPECT_EQ(editor->steps(), steps + 1);
    for (const char* key : {"borderRadius", "borderRadiusTopLeft", "borderRadiusTopRight", "borderRadiusBottomLeft", "borderRadiusBottomRight"})
        EXPECT_EQ(editor->element("z").numberOr(key, -1), 15) << key;
    EXPECT_TRUE(editor->element("z").isTrue("borderRadiusLinked"));
}

TEST_F(PropertiesPanelTest, FontWheelMakesOneStepPerSeries)
{
    ImportedFontFamilies imported;
    PanelServices services;
    services.importedFonts = &imported;
    open(document({record("t", "text", 0, 0, 200, 100, Json {{"fontFamily", "Arial"}})}), services);
    editor->select({"t"});
    TextSection* text = panel->section<TextSection>();
    FontWheel& wheel = panel->fontWheel();
    // No families are imported here, so the wheel walks the built-in list, which starts at Arial.
    const QStringList list = fontWheelFamilies({});
    std::size_t steps = editor->steps();
    // Five notches down from Arial at index 0 land on index 5.
    for (int i = 0; i < 5; ++i)
        roll(text->fontSelect(), -120);  // rolled towards the user: down the list
    EXPECT_EQ(editor->element("t").stringOr("fontFamily", ""), list[5].toStdString());
    EXPECT_EQ(editor->steps(), steps);  // previews only
    EXPECT_TRUE(wheel.isRunning());
    wheel.commitPending();              // the 400 ms have passed
    EXPECT_EQ(editor->steps(), steps + 1);
    EXPECT_EQ(editor->element("t").stringOr("fontFamily", ""), list[5].toStdString());

    // Back to the starting family: nothing to record.
    steps = editor->steps();
    // One notch up and one down return to the starting family, so committing finds nothing
    // changed.
    roll(text->fontSelect(), 120);
    roll(text->fontSelect(), -120);
    wheel.commitPending();
    EXPECT_EQ(editor->steps(), steps);

    // The top of the list stops the wheel.
    editor->model.updateElement("t", Patch().set("fontFamily", "Arial"));
    steps = editor->steps();
    // Already at the top of the list, an upward notch does not start a series, even over the
    // preview.
    roll(text->fontPreview(), 120);
    EXPECT_FALSE(wheel.isRunning());
    EXPECT_EQ(editor->steps(), steps);

    // Another element selected commits the running series.
    roll(text->fontSelect(), -120);
    editor->select({});
    EXPECT_EQ(editor->steps(), steps + 1);
}

TEST_F(PropertiesPanelTest, AnUndoDuringAFontSeriesEndsItUncommitted)
{
    open(document({record("t", "text", 0, 0, 200, 100, Json {{"fontFamily", "Arial"}})}));
    editor->select({"t"});
    TextSection* text = panel->section<TextSection>();
    // This edit gives the undo below a real step to land on.
    editor->model.updateElement("t", Patch().set("fontSize", 30));
    const std::size_t steps = editor->steps();
    roll(text->fontSelect(), -120);
    roll(text->fontSelect(), -120);
    editor->history.undo();            // within the 400 ms: drops the preview
    EXPECT_FALSE(panel->fontWheel().isRunning());
    panel->fontWheel().commitPending();  // the timer would have fired here
    EXPECT_EQ(editor->steps(), steps);
    EXPECT_EQ(editor->element("t").stringOr("fontFamily", ""), "Arial");
    // The first undo only dropped the family preview and left the size edit in place; the second
    // undo removes it.
    EXPECT_EQ(editor->element("t").numberOr("fontSize", 0), 30);
    editor->history.undo();
    EXPECT_FALSE(editor->element("t").has("fontSize"));

    // A redo meanwhile, likewise.
    roll(text->fontSelect(), -120);
    // The redo reapplies the size and abandons the series, so the family stays Arial.
    editor->history.redo();
    panel->fontWheel().commitPending();
    EXPECT_EQ(editor->element("t").numberOr("fontSize", 0), 30);
    EXPECT_EQ(editor->element("t").stringOr("fontFamily", ""), "Arial");

    // Another document meanwhile: nothing written over it either.
    roll(text->fontSelect(), -120);
    // The replaced template's own family must survive the pending commit.
    editor->model.replaceTemplate(document({record("t", "text", 0, 0, 10, 10, Json {{"fontFamily", "Georgia"}})}));
    panel->fontWheel().commitPending();
    EXPECT_EQ(editor->element("t").stringOr("fontFamily", ""), "Georgia");
    // The new document counts its fresh single step; the abandoned series added none.
    EXPECT_EQ(editor->steps(), 1u);
}

TEST_F(PropertiesPanelTest, AFamilyOutsideTheListLetsThePageScroll)
{
    open(document({record("t", "text", 0, 0, 200, 100, Json {{"fontFamily", "Hors Liste"}})}));
    editor->select({"t"});
    // A family outside the list gives the wheel no position to move from, so no series starts and
    // nothing is written.
    roll(panel->section<TextSection>()->fontSelect(), -120);
    EXPECT_FALSE(panel->fontWheel().isRunning());
    EXPECT_EQ(editor->element("t").stringOr("fontFamily", ""), "Hors Liste");
}

TEST_F(PropertiesPanelTest, FontListShowsImportedFamiliesLast)
{
    ImportedFontFamilies imported;
    imported.setFamilies({QStringLiteral("Ma Police")});
    PanelServices services;
    services.importedFonts = &imported;
    open(document({record("t", "text", 0, 0, 200, 100)}), services);
    editor->select({"t"});
    QComboBox* fonts = panel->section<TextSection>()->fontSelect();
    // Imported families follow a "Importées" header at the end of the list.
    EXPECT_EQ(fonts->itemData(fonts->count() - 1).toString(), QStringLiteral("Ma Police"));
    EXPECT_EQ(fonts->itemText(fonts->count() - 2), QStringLiteral("Importées"));
    // Changing the imported families rebuilds the list while it is shown, without writing a step.
    imported.setFamilies({QStringLiteral("Ma Police"), QStringLiteral("Autre")});
    EXPECT_EQ(fonts->itemData(fonts->count() - 1).toString(), QStringLiteral("Autre"));
    EXPECT_EQ(editor->steps(), 1u);
}

TEST_F(PropertiesPanelTest, TextColoursAndStyles)
{
    open(document({record("t", "text", 0, 0, 200, 100, Json {{"textDecoration", "underline"}})}));
    editor->select({"t"});
    TextSection* text = panel->section<TextSection>();
    // With no outline or background set, their remove buttons stay hidden.
    EXPECT_FALSE(text->removeOutline()->isVisibleTo(text));
    EXPECT_FALSE(text->removeBackground()->isVisibleTo(text));
    panel->section<TextSection>()->styleButton(3)->click();  // S
    // Each style button toggles its decoration through `toggledDecoration`, keeping the other one.
    EXPECT_EQ(editor->element("t").stringOr("textDecoration", ""), "underline line-through");
    panel->section<TextSection>()->styleButton(2)->click();  // U
    EXPECT_EQ(editor->element("t").stringOr("textDecoration", ""), "line-through");
    panel->section<TextSection>()->styleButton(0)->click();  // B
    // Bold writes `fontWeight` and leaves its button checked.
    EXPECT_EQ(editor->element("t").stringOr("fontWeight", ""), "bold");
    EXPECT_TRUE(panel->section<TextSection>()->styleButton(0)->isChecked());
}

TEST_F(PropertiesPanelTest, TextColourPalettesOpenOnTheirDefaults)
{
    // Without a background the background's palette opens on white; the
    // outline's opens on black.
    const struct
    {
        const char* name;
        Json fields;
        const char* background;
        const char* outline;
    } rows[] = {
        {"nothing set", Json::object(), "#ffffff", "#000000"},
        {"transparent background", Json {{"backgroundColor", "transparent"}}, "#ffffff", "#000000"},
        {"colours set", Json {{"backgroundColor", "#336699"}, {"strokeColor", "#ff0000"}, {"strokeWidth", 2}},
         "#336699", "#ff0000"},
    };
    // Each row opens a fresh editor, since `open` replaces both the editor and the panel.
    for (const auto& row : rows) {
        open(document({record("t", "text", 0, 0, 200, 100, row.fields)}));
        editor->select({"t"});
        TextSection* text = panel->section<TextSection>();
        ASSERT_TRUE(text) << row.name;
        for (auto [swatch, expected] : {std::pair {text->backgroundColour(), row.background},
                 std::pair {text->outlineColour(), row.outline}}) {
            // Both the palette's value and its hex text field must show the expected colour.
            swatch->openPalette();
            ASSERT_TRUE(swatch->palette()) << row.name;
            EXPECT_EQ(swatch->palette()->hex(), expected) << row.name;
            EXPECT_EQ(swatch->palette()->hexField()->text().toStdString(), expected) << row.name;
            swatch->closePalette();
        }
    }
}

TEST_F(PropertiesPanelTest, EmojiOfTheTypeRow)
{
    open(document({record("e", "emoji", 0, 0, 100, 100, Json {{"emoji", "🎉"}})}));
    editor->select({"e"});
    QTest::mouseClick(panel->emojiButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(panel->emojiPicker());
    // Picking from the picker writes the emoji and closes it.
    QTest::mouseClick(panel->emojiPicker()->button(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor->element("e").stringOr("emoji", ""), "🎊");
    EXPECT_FALSE(panel->emojiPicker());

    QTest::mouseClick(panel->emojiButton(), Qt::LeftButton);
    settle();
    // A click elsewhere on the page closes an open picker without a pick.
    QTest::mouseClick(pageButton, Qt::LeftButton);
    settle();
    EXPECT_FALSE(panel->emojiPicker());
}

TEST_F(PropertiesPanelTest, ImageBackgroundReplacementAndColour)
{
    open(document({record("a", "shape", 0, 0, 10, 10, Json {{"zIndex", 1}}), record("i", "image", 100, 100, 400, 200, Json {{"zIndex", 2}})},
        Json {{"width", 1800}, {"height", 1200}, {"twoCutEnabled", true}, {"twoCutMirror", true}}));
    editor->select({"i"});
    ImageSection* image = panel->section<ImageSection>();
    // With no services given, there is no library, so the replace button stays disabled.
    EXPECT_FALSE(image->replaceButton()->isEnabled());  // no library yet

    ImageOptions piece;
    piece.src = ImageSource::make("data:image/png;base64,AAAA");
    piece.originalWidth = 100;
    piece.originalHeight = 100;
    // A square piece into the 400 x 200 box at x 100 becomes 200 x 200 at x = 100 + 100 = 200.
    image->replaceWith(piece);
    EXPECT_EQ(editor->element("i").x(), 200);
    EXPECT_EQ(editor->element("i").width(), 200);
    piece.originalWidth = 0;  // a bad size keeps the box
    image->replaceWith(piece);
    EXPECT_EQ(editor->element("i").width(), 200);

    std::size_t steps = editor->steps();
    // The hue range starts at -180, so position 240 writes 60; the drag is one step.
    drag(image->colourSlider(0), {200, 220, 240});  // hue from -180
    EXPECT_EQ(editor->steps(), steps + 1);
    EXPECT_EQ(editor->element("i").get("colorAdjust")->dump(), R"({"hue":60,"saturation":0,"lightness":0})");
    // Reset writes all three adjustments back to 0 instead of removing the key.
    image->resetButton()->click();
    EXPECT_EQ(editor->element("i").get("colorAdjust")->dump(), R"({"hue":0,"saturation":0,"lightness":0})");

    // Turning the overlay on writes its defaults: "solid", "#ff3366" and 0.5.
    image->overlayToggle()->click();
    EXPECT_EQ(editor->element("i").stringOr("overlayFill", ""), "solid");
    EXPECT_EQ(editor->element("i").stringOr("overlayColor", ""), "#ff3366");
    EXPECT_EQ(editor->element("i").numberOr("overlayOpacity", 0), 0.5);
    // Turning it off removes the overlay keys.
    image->overlayToggle()->click();
    EXPECT_FALSE(editor->element("i").has("overlayColor"));

    steps = editor->steps();
    // Making the image the background moves the shape off its level in the same commit.
    image->backgroundToggle()->click();
    EXPECT_EQ(editor->steps(), steps + 1);  // one commit, with the shape moved up
    const Element& bg = editor->element("i");
    EXPECT_EQ(QRectF(bg.x(), bg.y(), bg.width(), bg.height()), twoCutWorkArea(editor->doc().canvas));
    EXPECT_EQ(bg.stringOr("objectFit", ""), "cover");
    EXPECT_GT(editor->element("a").zIndex(), bg.zIndex());
    // As a background, the image offers a fit choice and hides the replace button.
    EXPECT_TRUE(image->fitSelect()->isVisibleTo(image));
    EXPECT_FALSE(image->replaceButton()->isVisibleTo(image));

    // A non-tintable image hides the colour sliders.
    editor->model.updateElement("i", Patch().set("tintable", false));
    EXPECT_FALSE(image->colourSlider(0)->isVisibleTo(image));
}

TEST_F(PropertiesPanelTest, PreviewCandidatesDropStaleAnswersAndMarkTakenOnes)
{
    QList<std::shared_ptr<QPromise<std::vector<PreviewCandidate>>>> pending;
    PanelServices services;
    // Each request leaves its promise pending in `pending`, so the test chooses when, and in what
    // order, answers arrive.
    services.previewPhotos.listPreviewPhotos = [&](const std::string&, int, double, double) {
        auto promise = std::make_shared<QPromise<std::vector<PreviewCandidate>>>();
        promise->start();
        pending << promise;
        return promise->future();
    };
    // Data URLs resolve at once, with the id appended, so the stored preview can be traced back to
    // it.
    services.previewPhotos.previewPhotoDataUrl = [](const std::string& id) {
        return QtFuture::makeReadyFuture(std::string("data:image/jpeg;base64,") + id);
    };
    open(document({record("a", "photo_zone", 0, 0, 300, 400), record("b", "photo_zone", 0, 0, 300, 400, Json {{"previewImageId", "p2"}})}),
        services);
    editor->select({"a"});
    PreviewPhotoSection* preview = panel->section<PreviewPhotoSection>();
    // Selecting a zone requests candidates once; choosing a theme sends a second, newer request.
    ASSERT_EQ(pending.size(), 1);
    preview->themeButton(0)->click();  // a newer request
    ASSERT_EQ(pending.size(), 2);
    const auto answer = [](std::vector<std::string> ids) {
        std::vector<PreviewCandidate> list;
        for (auto& id : ids)
            list.push_back({id, QImage()});
        return list;
    };
    // The newer request is answered first, then the older one; only the newer answer may be shown.
    pending[1]->addResult(answer({"p1", "p2"}));
    pending[1]->finish();
    settle();
    pending[0]->addResult(answer({"old"}));  // late: dropped
    pending[0]->finish();
    settle();
    ASSERT_EQ(preview->candidateButtons().size(), 2);
    EXPECT_TRUE(preview->candidateButtons()[0]->isEnabled());
    EXPECT_FALSE(preview->candidateButtons()[1]->isEnabled());  // used by zone b
    EXPECT_EQ(preview->candidateButtons()[1]->text(), QStringLiteral("Déjà utilisée"));

    // Choosing writes both the id and the data URL fetched for it, and checks its button.
    preview->chooseCandidate("p1");
    settle();
    EXPECT_EQ(editor->element("a").stringOr("previewImageId", ""), "p1");
    EXPECT_EQ(editor->element("a").previewImage()->toText(), "data:image/jpeg;base64,p1");
    EXPECT_TRUE(preview->candidateButtons()[0]->isChecked());

    // Once zone b lets its preview go, p2 can be chosen.
    editor->model.updateElement("b", Patch().unset("previewImage").unset("previewImageId"));
    settle();
    EXPECT_TRUE(preview->candidateButtons()[1]->isEnabled());
}

TEST_F(PropertiesPanelTest, UploadedPreviewIsScaledDownToAJpeg)
{
    open(document({record("z", "photo_zone", 0, 0, 300, 200, Json {{"previewImageId", "p1"}})}));
    editor->select({"z"});
    PreviewPhotoSection* preview = panel->section<PreviewPhotoSection>();

    // 4000 x 3000 is brought down to 1600 x 1200, the same size `previewUploadSize` gives.
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    const QString path = QDir(scratch.path()).filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(big.save(path));
    QSignalSpy done(preview, &PreviewPhotoSection::uploadFinished);
    preview->uploadFile(path);
    // A quick answer may come back before the wait begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 10000));
    const Element& zone = editor->element("z");
    // An uploaded image replaces any chosen candidate, so `previewImageId` is removed.
    EXPECT_FALSE(zone.has("previewImageId"));
    ASSERT_TRUE(zone.previewImage());
    EXPECT_EQ(zone.previewImage()->mediaType(), "image/jpeg");
    const QImage stored = QImage::fromData(zone.previewImage()->bytes());
    EXPECT_EQ(stored.size(), QSize(1600, 1200));
    EXPECT_TRUE(preview->removeButton()->isVisibleTo(preview));

    // An unreadable file logs and changes nothing.
    const QString bad = QDir(scratch.path()).filePath(QStringLiteral("bad.jpg"));
    // A file whose bytes are not an image still ends with `uploadFinished`, but writes no step and
    // logs once.
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    const std::size_t steps = editor->steps();
    LogCapture log;
    preview->uploadFile(bad);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, 10000));
    EXPECT_EQ(editor->steps(), steps);
    EXPECT_EQ(log.count(QStringLiteral("[preview] upload illisible")), 1);

    // Remove clears the stored preview image.
    preview->removeButton()->click();
    EXPECT_FALSE(editor->element("z").has("previewImage"));
}

TEST_F(PropertiesPanelTest, KeptSectionsFollowTheNextElementOfTheirKind)
{
    open(document({record("a", "shape", 0, 0, 100, 100), record("b", "shape", 0, 0, 300, 300, Json {{"shapeType", "line"}})}));
    editor->select({"a"});
    ShapeSection* first = panel->section<ShapeSection>();
    editor->select({"b"});
    // Moving between elements of the same kind keeps the same section object and refills it.
    ASSERT_EQ(panel->section<ShapeSection>(), first);
    // Element b's "line" shape type shows the line style choice; the width field shows b's 300.
    EXPECT_TRUE(first->lineStyleSelect()->isVisibleTo(first));
    EXPECT_EQ(panel->section<PositionSection>()->widthField()->editor()->text(), QStringLiteral("300"));
    // Edits through the kept sections reach b only, and a keeps its opacity and x.
    drag(first->opacitySlider(), {5});
    typeInto(panel->section<PositionSection>()->xField(), QStringLiteral("42"));
    EXPECT_EQ(editor->element("b").opacity(), 0.5);
    EXPECT_EQ(editor->element("b").x(), 42);
    EXPECT_EQ(editor->element("a").opacity(), 1);
    EXPECT_EQ(editor->element("a").x(), 0);
}
