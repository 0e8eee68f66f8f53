// The background controls on a document under edit: the canvas's solid-pick
// rule, the gradient dialog's one step (or none), the pattern sliders, and
// the rules of the gradient and generic-background builders.

#include "controls/BackgroundFillEditor.h"
#include "controls/FondMotifEditor.h"
#include "controls/FondRules.h"
#include "controls/GradientModal.h"
#include "controls/GradientRules.h"
#include "controls/PaletteCouleur.h"
#include "controls/PastilleCouleur.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

using namespace vellumo;
using namespace vellumo::test;

// ---------------------------------------------------------------- gradient rules

TEST(GradientRules, TypedAnglesWrapIntoZeroTo359)
{
    // -90 + 360 = 270 and 725 − 2 × 360 = 5. 360 and -360 both land on 0, -1 lands on 359, and a
    // fraction such as 90.5 is kept.
    const struct
    {
        double typed;
        double angle;
    } cases[] = {{-90, 270}, {725, 5}, {360, 0}, {0, 0}, {359, 359}, {-360, 0}, {-1, 359}, {90.5, 90.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(normaliseAngle(c.typed), c.angle) << c.typed;
}

// Linear to radial drops the angle and adds cx 0.5, cy 0.45 and radius 0.9. Radial to linear drops
// those and sets angle 90, not the earlier 30. The colours survive both ways.
TEST(GradientRules, SwitchingTypesKeepsColoursAndUsesDefaults)
{
    const Json linear{{"type", "linear"}, {"from", "#111111"}, {"to", "#222222"}, {"angle", 30}};
    const Json radial = withGradientType(linear, true);
    EXPECT_EQ(radial, (Json{{"type", "radial"}, {"from", "#111111"}, {"to", "#222222"}, {"cx", 0.5}, {"cy", 0.45},
                          {"radius", 0.9}}));
    EXPECT_EQ(withGradientType(radial, false), (Json{{"type", "linear"}, {"from", "#111111"}, {"to", "#222222"},
                                                   {"angle", 90}}));
    // Radial values set by the user survive a click on "Radial" but not a
    // round trip through linear.
    const Json tuned = withMember(radial, "cx", 0.2);
    // Asking for the type already set returns the gradient unchanged, so tuned radial values stay.
    // A trip through linear loses them, and cx goes back to 0.5.
    EXPECT_EQ(withGradientType(tuned, true), tuned);
    EXPECT_DOUBLE_EQ(gradientNumber(withGradientType(withGradientType(tuned, false), true), "cx", 0), 0.5);
    // Swapping exchanges from and to and leaves the angle alone. The default gradient runs from
    // the given colour to white at 90 degrees.
    EXPECT_EQ(withColoursSwapped(linear), (Json{{"type", "linear"}, {"from", "#222222"}, {"to", "#111111"}, {"angle", 30}}));
    EXPECT_EQ(defaultGradient("#abcdef"), (Json{{"type", "linear"}, {"from", "#abcdef"}, {"to", "#ffffff"}, {"angle", 90}}));
}

// ---------------------------------------------------------------- generic backgrounds rules

TEST(FondRules, SecondColourLightening)
{
    // Each channel moves toward 255 by the factor: 0 + 255 × 0.5 = 127.5, which rounds to 128, or
    // hex 80. The leading "#" and letter case make no difference.
    EXPECT_EQ(lightenForSecondColour("#000000", 0.5), "#808080");
    EXPECT_EQ(lightenForSecondColour("#e3a892", 0.78), lightenForSecondColour("E3A892", 0.78));
    // Not six hex digits: reads as (176, 160, 140).
    EXPECT_EQ(lightenForSecondColour("#fff", 0), "#b0a08c");
    EXPECT_EQ(lightenForSecondColour("tomato", 0), "#b0a08c");
}

// Only records of type "texture" count. The first base naming "aquarelle", in any case, wins over
// later ones. Containing the letters "lin" is not enough: "papier_velin" gives no lin texture.
TEST(FondRules, TexturesFoundInTheCatalogue)
{
    const std::vector<TextureRecord> records = {
        {"a", Json{{"type", "aura"}, {"couleur", "#fff"}}},
        {"b", Json{{"type", "texture"}, {"base", "fonds/Texture_AQUARELLE_01.jpg"}}},
        {"c", Json{{"type", "texture"}, {"base", "fonds/aquarelle_2.jpg"}}},
        {"d", Json{{"type", "texture"}, {"base", "fonds/boheme-sauvage_lin_3.jpg"}}},
    };
    const GenericTextures found = findGenericTextures(records);
    EXPECT_EQ(found.aquarelle, std::optional<std::string>("fonds/Texture_AQUARELLE_01.jpg"));
    EXPECT_EQ(found.lin, std::optional<std::string>("fonds/boheme-sauvage_lin_3.jpg"));
    EXPECT_FALSE(findGenericTextures({{"x", Json{{"type", "texture"}, {"base", "fonds/papier_velin.jpg"}}}}).lin);
}

TEST(FondRules, ValueTablePerType)
{
    // Only a lin texture is known here, so Aquarelle has nothing to build on.
    GenericTextures textures;
    textures.lin = "fonds/x_y_lin_1.jpg";
    // Builds a choice from the type's defaults with the halo set as asked, then lets genericValue
    // turn it into a background.
    auto valueOf = [&](GenericType type, bool halo = true) {
        GenericChoice c;
        c.type = type;
        c.colour = "#e3a892";
        c.second = "#ffffff";
        c.options = genericDefaults(type);
        c.options.halo = halo;
        return genericValue(c, textures);
    };
    auto fill = [](const std::optional<BackgroundValue>& v) { return v->backgroundFill->get<std::string>(); };
    // A plain colour gives the "presque-plat" fill with the halo and "solid" without it; neither
    // sets a pattern.
    EXPECT_EQ(fill(valueOf(GenericType::Uni)), "presque-plat");
    EXPECT_EQ(fill(valueOf(GenericType::Uni, false)), "solid");
    EXPECT_FALSE(valueOf(GenericType::Uni)->backgroundFond);

    const auto degrade = valueOf(GenericType::Degrade);
    EXPECT_EQ(fill(degrade), "gradient");
    // The generic gradient runs at 135 degrees, not the 90 used by defaultGradient.
    EXPECT_EQ(*degrade->backgroundGradient,
        (Json{{"type", "linear"}, {"angle", 135}, {"from", "#e3a892"}, {"to", "#ffffff"}}));
    // Defaults per pattern are aura intensity 0.66, eight stripes at 90 degrees and six checks.
    // The lin texture carries the base found in the catalogue together with the chosen colour.
    EXPECT_EQ(*valueOf(GenericType::Aura)->backgroundFond,
        (Json{{"type", "aura"}, {"couleur", "#e3a892"}, {"intensite", 0.66}}));
    EXPECT_EQ(*valueOf(GenericType::Rayures)->backgroundFond,
        (Json{{"type", "rayures"}, {"from", "#e3a892"}, {"to", "#ffffff"}, {"nb", 8}, {"angle", 90}}));
    EXPECT_EQ(*valueOf(GenericType::Carreaux)->backgroundFond,
        (Json{{"type", "carreaux"}, {"from", "#e3a892"}, {"to", "#ffffff"}, {"nb", 6}}));
    EXPECT_EQ(*valueOf(GenericType::Lin)->backgroundFond,
        (Json{{"type", "texture"}, {"base", "fonds/x_y_lin_1.jpg"}, {"couleur", "#e3a892"}}));
    EXPECT_FALSE(valueOf(GenericType::Aquarelle)) << "no texture, no value";
    // Each pattern type sets the fill to "fond" and keeps the chosen colour as the base background
    // colour.
    for (GenericType t : {GenericType::Aura, GenericType::Rayures, GenericType::Carreaux, GenericType::Lin}) {
        EXPECT_EQ(fill(valueOf(t)), "fond");
        EXPECT_EQ(*valueOf(t)->backgroundColor, "#e3a892");
    }
}

TEST(FondRules, PatternNames)
{
    // For a texture, the word is the last underscore-separated part of the file name without its
    // extension, such as "02" or "aquarelle". With no underscore it falls back to "texture". Names
    // capitalise the word, known or not.
    EXPECT_EQ(fondTypeWord(Json{{"type", "rayures"}}), "rayures");
    EXPECT_EQ(fondTypeWord(Json{{"type", "texture"}, {"base", "fonds/boheme-sauvage_lin_02.jpg"}}), "02");
    EXPECT_EQ(fondTypeWord(Json{{"type", "texture"}, {"base", "fonds/fond_papier_aquarelle.jpg"}}), "aquarelle");
    EXPECT_EQ(fondTypeWord(Json{{"type", "texture"}, {"base", "x.jpg"}}), "texture");
    EXPECT_EQ(fondTypeName("rayures"), QStringLiteral("Rayures"));
    EXPECT_EQ(fondTypeName("velours"), QStringLiteral("Velours"));
}

// ---------------------------------------------------------------- on the canvas

namespace {

// Opens a canvas in an editor document and wires a fill editor to it. Previews go through
// updateCanvasLive and commits through updateCanvas, and both then reload the editor state from
// the canvas, so the controls always show what the document holds. The step counts below show that
// previews add no step.
class CanvasBackgroundTest : public WindowFixture
{
protected:
    void open(Json canvasFields)
    {
        editor = std::make_unique<EditorDocument>(makeTemplate(std::move(canvasFields), {}));
        BackgroundFillEditor::Options options;
        options.allowHalo = true;
        options.allowRadial = true;
        // Counts image-pick requests. The test without this callback shows that the image chip
        // then does not exist.
        options.onPickImage = [this] { ++imagePicks; };
        fill = new BackgroundFillEditor(nullptr, options, page);
        fill->setOnPreviewChange([this](const BackgroundValue& v) {
            editor->model.updateCanvasLive(backgroundPatch(v), false);
            refresh();
        });
        fill->setOnCommitChange([this](const BackgroundValue& v) {
            editor->model.updateCanvas(backgroundPatch(v));
            refresh();
        });
        refresh();
        fill->setGeometry(10, 80, 600, 200);
        fill->show();
        settle();
    }
    void refresh() { fill->setState(BackgroundState::fromRecord(editor->doc().canvas)); }
    // "(absent)" marks a missing key so a test can tell it apart from an empty string.
    std::string canvasText(const char* key) const { return editor->doc().canvas.stringOr(key, "(absent)"); }

    std::unique_ptr<EditorDocument> editor;
    BackgroundFillEditor* fill = nullptr;
    int imagePicks = 0;
};

// The base canvas is 800 × 600 in #336699. Keys from extra are set on top and replace any base key
// with the same name.
Json canvasWith(Json extra)
{
    Json c{{"width", 800}, {"height", 600}, {"backgroundColor", "#336699"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        jsonSet(c, it.key(), it.value());
    return c;
}

} // namespace

// The canvas has a gradient but no backgroundFill, and the editor still reports the gradient fill.
// A solid colour picked over it becomes the "presque-plat" fill with the halo box checked, and the
// gradient stays in the record.
TEST_F(CanvasBackgroundTest, PickingASolidColourOverAGradientTurnsOnTheHalo)
{
    open(canvasWith({{"backgroundGradient", {{"type", "linear"}, {"from", "#000000"}, {"to", "#ffffff"}}}}));
    EXPECT_EQ(fill->currentFill(), "gradient");
    fill->solidSwatch()->openPalette();
    fill->solidSwatch()->palette()->hexField()->setText(QStringLiteral("#aa0000"));
    fill->solidSwatch()->palette()->validateHex();
    EXPECT_EQ(canvasText("backgroundColor"), "#aa0000");
    EXPECT_EQ(canvasText("backgroundFill"), "presque-plat");
    EXPECT_TRUE(fill->haloCheck()->isChecked());
    EXPECT_TRUE(editor->doc().canvas.has("backgroundGradient")) << "the gradient stays for later";
}

// On a solid fill, the picked colour keeps the fill solid. The halo box then toggles only between
// "solid" and "presque-plat".
TEST_F(CanvasBackgroundTest, PickingASolidColourOnASolidFillKeepsSolid)
{
    open(canvasWith({{"backgroundFill", "solid"}}));
    fill->solidSwatch()->openPalette();
    fill->solidSwatch()->palette()->pickHue(0.5, true);
    EXPECT_EQ(canvasText("backgroundFill"), "solid");
    EXPECT_NE(canvasText("backgroundColor"), "#336699");
    // The halo box switches the fill and nothing else.
    fill->haloCheck()->click();
    EXPECT_EQ(canvasText("backgroundFill"), "presque-plat");
    fill->haloCheck()->click();
    EXPECT_EQ(canvasText("backgroundFill"), "solid");
}

// Opening the dialog already previews the default gradient built from #336699, and the direction
// buttons preview live (button 4 gives 180). Escape destroys the dialog, adds no step, emits no
// edit and restores the canvas exactly.
TEST_F(CanvasBackgroundTest, CancellingTheGradientDialogRecordsNothing)
{
    open(canvasWith({}));
    const std::size_t before = editor->steps();
    const Template original = editor->doc();
    QTest::mouseClick(fill->gradientChip(), Qt::LeftButton);
    settle();
    GradientModal* modal = fill->gradientModal();
    ASSERT_NE(modal, nullptr);
    // Opening previews the default gradient from the colour.
    EXPECT_EQ(canvasText("backgroundFill"), "gradient");
    EXPECT_EQ(modal->gradient(), defaultGradient("#336699"));
    modal->directionButton(4)->click();  // south
    EXPECT_DOUBLE_EQ(editor->doc().canvas.get("backgroundGradient")->at("angle").get<double>(), 180);
    QTest::keyClick(modal, Qt::Key_Escape);
    settle();
    EXPECT_EQ(fill->gradientModal(), nullptr);
    EXPECT_EQ(editor->steps(), before);
    EXPECT_EQ(editor->edited.count(), 0);
    EXPECT_EQ(editor->doc().canvas, original.canvas) << "back to the solid fill, no gradient added";
}

// Radial mode hides the angle field. Eleven slider moves from 100 to 150 followed by Valider
// record a single step. The slider counts in hundredths, so 150 stores radius 1.5, and the
// untouched cx keeps its default 0.5.
TEST_F(CanvasBackgroundTest, ConfirmingTheGradientDialogIsOneStep)
{
    open(canvasWith({}));
    const std::size_t before = editor->steps();
    fill->openGradient();
    settle();
    GradientModal* modal = fill->gradientModal();
    modal->radialButton()->click();
    EXPECT_FALSE(modal->angleField()->isVisibleTo(modal));
    for (int v = 100; v <= 150; v += 5)
        modal->radiusSlider()->setValue(v);
    modal->buttons().last()->click();  // Valider
    settle();
    EXPECT_EQ(editor->steps(), before + 1);
    EXPECT_EQ(canvasText("backgroundFill"), "gradient");
    const Json* g = editor->doc().canvas.get("backgroundGradient");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(jsonStringOr(*g, "type", ""), "radial");
    EXPECT_DOUBLE_EQ(jsonNumberOr(*g, "radius", 0), 1.5);
    EXPECT_DOUBLE_EQ(jsonNumberOr(*g, "cx", 0), 0.5);
}

// The spin box is wrapped as well as the gradient, so typing -90 shows 270 in the field.
TEST_F(CanvasBackgroundTest, TypedAnglesAreWrapped)
{
    open(canvasWith({}));
    fill->openGradient();
    settle();
    GradientModal* modal = fill->gradientModal();
    for (const auto& [typed, angle] : {std::pair{-90, 270}, std::pair{725, 5}}) {
        modal->angleField()->setValue(typed);
        EXPECT_DOUBLE_EQ(jsonNumberOr(modal->gradient(), "angle", -1), angle) << typed;
        EXPECT_EQ(modal->angleField()->value(), angle);
    }
}

// Escape in the palette's hex field closes only the palette: it is destroyed along with its
// pipette, and the gradient dialog stays open.
TEST_F(CanvasBackgroundTest, EscapeInAPaletteInsideTheGradientDialogClosesOnlyThePalette)
{
    open(canvasWith({}));
    fill->openGradient();
    settle();
    GradientModal* modal = fill->gradientModal();
    modal->fromSwatch()->openPalette();
    settle();
    ASSERT_TRUE(modal->fromSwatch()->isPaletteOpen());
    modal->fromSwatch()->palette()->hexField()->setFocus();
    QTest::keyClick(modal->fromSwatch()->palette()->hexField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(modal->fromSwatch()->isPaletteOpen());
    ASSERT_EQ(fill->gradientModal(), modal) << "the dialog stays open";
    EXPECT_EQ(modal->fromSwatch()->palette(), nullptr);
    EXPECT_EQ(modal->fromSwatch()->findChild<QWidget*>(QStringLiteral("palette-pipette")), nullptr);
}

// An absent intensity shows 66, the default 0.66 in hundredths. While the slider is held down,
// each move previews live without a step. Releasing it records one step, with 100 stored as 1.0.
// Clicking the image chip calls the pick callback once.
TEST_F(CanvasBackgroundTest, PatternSlidersMakeOneStepPerDrag)
{
    open(canvasWith({{"backgroundFill", "fond"}, {"backgroundFond", {{"type", "aura"}, {"couleur", "#e3a892"}}}}));
    FondMotifEditor* motif = fill->fondEditor();
    ASSERT_TRUE(motif->isVisible());
    EXPECT_EQ(motif->titleLabel()->text(), QStringLiteral("Fond — Aura"));
    QSlider* intensity = motif->intensitySlider();
    ASSERT_NE(intensity, nullptr);
    EXPECT_EQ(intensity->value(), 66) << "absent intensity shows the default";
    const std::size_t before = editor->steps();
    intensity->setSliderDown(true);
    for (int v = 70; v <= 100; v += 5)
        intensity->setValue(v);
    EXPECT_EQ(editor->steps(), before);
    EXPECT_DOUBLE_EQ(jsonNumberOr(*editor->doc().canvas.get("backgroundFond"), "intensite", 0), 1.0) << "previewed live";
    intensity->setSliderDown(false);
    EXPECT_EQ(editor->steps(), before + 1);
    EXPECT_DOUBLE_EQ(jsonNumberOr(*editor->doc().canvas.get("backgroundFond"), "intensite", 0), 1.0);
    EXPECT_EQ(imagePicks, 0);
    QTest::mouseClick(fill->imageChip(), Qt::LeftButton);
    EXPECT_EQ(imagePicks, 1);
}

// The non-numeric "dense" shows the default 8 on the slider but stays in the record after the
// angle change; only the new angle is written. Angle button 0 is 90 and button 2 is 45.
TEST_F(CanvasBackgroundTest, StripesEditorWritesOnlyWhatChanged)
{
    open(canvasWith({{"backgroundFill", "fond"},
        {"backgroundFond", {{"type", "rayures"}, {"from", "#111111"}, {"to", "#eeeeee"}, {"nb", "dense"}}}}));
    FondMotifEditor* motif = fill->fondEditor();
    EXPECT_EQ(motif->densitySlider()->value(), 8) << "a count that is not a number shows the default";
    ASSERT_EQ(motif->angleButtons().size(), 4);
    EXPECT_TRUE(motif->angleButtons()[0]->isChecked()) << "absent angle: 90";
    motif->angleButtons()[2]->click();
    const Json fond = *editor->doc().canvas.get("backgroundFond");
    EXPECT_EQ(fond, (Json{{"type", "rayures"}, {"from", "#111111"}, {"to", "#eeeeee"}, {"nb", "dense"}, {"angle", 45}}));
    // Swap exchanges the two stripe colours in the record.
    motif->swapButton()->click();
    EXPECT_EQ(jsonStringOr(*editor->doc().canvas.get("backgroundFond"), "from", ""), "#eeeeee");
}

// The unreadable cx ("left") and the absent cy and radius show the defaults 50, 45 and 90.
// Confirming after moving only cy writes cy 0.3, leaves cx as "left" and adds no radius.
TEST_F(CanvasBackgroundTest, UnreadableGradientFieldsShowDefaultsAndStayUntilChanged)
{
    open(canvasWith({{"backgroundFill", "gradient"},
        {"backgroundGradient", {{"type", "radial"}, {"from", "#000000"}, {"to", "#ffffff"}, {"cx", "left"}}}}));
    fill->openGradient();
    settle();
    GradientModal* modal = fill->gradientModal();
    EXPECT_EQ(modal->centerXSlider()->value(), 50);
    EXPECT_EQ(modal->centerYSlider()->value(), 45);
    EXPECT_EQ(modal->radiusSlider()->value(), 90);
    modal->centerYSlider()->setValue(30);
    modal->buttons().last()->click();
    settle();
    const Json g = *editor->doc().canvas.get("backgroundGradient");
    EXPECT_EQ(g, (Json{{"type", "radial"}, {"from", "#000000"}, {"to", "#ffffff"}, {"cx", "left"}, {"cy", 0.3}}));
}

// Default options give no halo box and no image chip. Without a halo, a colour picked over a
// gradient fill turns the element solid and writes the picked colour.
TEST_F(WindowFixture, WithoutTheHaloAPickedColourIsSolid)
{
    EditorDocument editor(makeTemplate(Json{{"width", 100}, {"height", 100}},
        {elementRecord("s", "shape", 1, {{"backgroundFill", "gradient"}, {"backgroundColor", "#123456"}})}));
    BackgroundFillEditor fill(nullptr, {}, page);
    fill.setOnCommitChange([&](const BackgroundValue& v) { editor.model.updateElement("s", backgroundPatch(v)); });
    fill.setState(BackgroundState::fromRecord(editor.element("s")));
    EXPECT_EQ(fill.haloCheck(), nullptr);
    EXPECT_EQ(fill.imageChip(), nullptr) << "no image chip without an image picker";
    fill.solidSwatch()->openPalette();
    fill.solidSwatch()->palette()->pickSaturationValue(0, 0, true);
    EXPECT_EQ(editor.element("s").stringOr("backgroundFill", ""), "solid");
    EXPECT_EQ(editor.element("s").stringOr("backgroundColor", ""), "#ffffff");
}
