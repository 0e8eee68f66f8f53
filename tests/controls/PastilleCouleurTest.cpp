// The colour swatch and its palette, driven as a user would: the hex field,
// drags on the square, Escape inside a dialog, the pipette.

#include "controls/PaletteCouleur.h"
#include "controls/PastilleCouleur.h"
#include "editor/state/PipetteModel.h"
#include "kit/ModalFrame.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"

#include <QLineEdit>
#include <QToolButton>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Places swatches on the fixture's page and records every committed colour in changes and every
// live one in previews, so tests compare these lists.
class PastilleTest : public WindowFixture
{
protected:
    // Each swatch is 28 by 28 and labelled "Fond". The pipette test reads that label back through
    // the pipette's target.
    PastilleCouleur* makeSwatch(const std::string& colour, QPoint at = {40, 120})
    {
        auto* swatch = new PastilleCouleur(&pipette, page);
        swatch->setLibelle(Tr::plain(QStringLiteral("Fond")));
        swatch->setCouleur(colour);
        swatch->setOnChange([this](const std::string& hex) { changes.push_back(hex); });
        swatch->setOnPreview([this](const std::string& hex) { previews.push_back(hex); });
        swatch->setGeometry(QRect(at, QSize(28, 28)));
        swatch->show();
        return swatch;
    }

    // selectAll makes the typed text replace the old value, and Return commits it the way a user
    // would.
    static void typeHex(PaletteCouleur* palette, const QString& text)
    {
        QLineEdit* field = palette->hexField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Built with nullptr, but shared by swatches made with makeSwatch so the pipette test can arm
    // and fire it.
    PipetteModel pipette{nullptr};
    std::vector<std::string> changes;
    std::vector<std::string> previews;
};

} // namespace

TEST_F(PastilleTest, ThreeHexDigitsAndEnterGiveTheFullColour)
{
    PastilleCouleur* swatch = makeSwatch("#123456");
    QTest::mouseClick(swatch, Qt::LeftButton);
    ASSERT_TRUE(swatch->isPaletteOpen());
    EXPECT_EQ(swatch->palette()->hexField()->text(), QStringLiteral("#123456"));
    // Three digits expand by doubling each one, so FFF becomes #ffffff, written in lower case.
    typeHex(swatch->palette(), QStringLiteral("FFF"));
    EXPECT_EQ(changes, std::vector<std::string>{"#ffffff"});
    EXPECT_EQ(swatch->palette()->hexField()->text(), QStringLiteral("#ffffff"));
    // A commit from the hex field leaves the palette open.
    EXPECT_TRUE(swatch->isPaletteOpen());
}

TEST_F(PastilleTest, FiveDigitsMarkTheFieldAndChangeNothing)
{
    PastilleCouleur* swatch = makeSwatch("#123456");
    swatch->openPalette();
    PaletteCouleur* palette = swatch->palette();
    // Five digits are neither the short nor the full form, so the field is marked and the palette
    // keeps #123456.
    typeHex(palette, QStringLiteral("12345"));
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(palette->hexField()->property("class").toString().contains(QStringLiteral("palette-hex--fautive")));
    EXPECT_EQ(palette->hex(), "#123456");
    // A valid value clears the mark.
    typeHex(palette, QStringLiteral("#abcdef"));
    EXPECT_FALSE(palette->hexField()->property("class").toString().contains(QStringLiteral("fautive")));
    EXPECT_EQ(changes, std::vector<std::string>{"#abcdef"});
}

TEST_F(PastilleTest, ColoursThatAreNotHexOpenOnBlackUntilAPick)
{
    // Each colour gets a new swatch that is deleted at the end of the loop, so only one palette is
    // open at a time.
    for (const char* colour : {"rgba(0, 0, 0, 0.5)", "transparent", "tomato"}) {
        PastilleCouleur* swatch = makeSwatch(colour);
        swatch->openPalette();
        EXPECT_EQ(swatch->palette()->hexField()->text(), QStringLiteral("#000000")) << colour;
        swatch->closePalette();
        // Opening and closing without a pick leaves the non-hex value untouched and sends neither
        // a change nor a preview.
        EXPECT_EQ(swatch->couleur(), colour);
        delete swatch;
    }
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(previews.empty());
}

TEST_F(PastilleTest, ZeroSaturationKeepsTheHue)
{
    PastilleCouleur* swatch = makeSwatch("#00ffff");
    swatch->openPalette();
    PaletteCouleur* palette = swatch->palette();
    // Pure cyan #00ffff has hue 180.
    EXPECT_DOUBLE_EQ(palette->hsv().h, 180);
    // Zero saturation at 0.2 gives value 0.8, and 0.8 × 255 = 204 = 0xcc, so #cccccc. The hue
    // stays 180 even though grey has none.
    palette->pickSaturationValue(0, 0.2, true);
    EXPECT_DOUBLE_EQ(palette->hsv().h, 180);
    EXPECT_EQ(changes.back(), "#cccccc");
    // Back to full saturation: the hue the user had, not red.
    palette->pickSaturationValue(1, 0, true);
    EXPECT_EQ(changes.back(), "#00ffff");
}

TEST_F(PastilleTest, PaletteOpensAboveASwatchNearTheBottom)
{
    // A swatch at y 560 has no room below it, so its palette must end at or above the swatch's top
    // edge.
    PastilleCouleur* low = makeSwatch("#ff0000", {600, 560});
    low->openPalette();
    const QPoint swatchTop = low->palette()->parentWidget()->mapFromGlobal(low->mapToGlobal(QPoint(0, 0)));
    EXPECT_LE(low->palette()->geometry().bottom(), swatchTop.y());
    EXPECT_EQ(low->palette()->width(), 216);
    // The palette is 216 wide and keeps at least 8 pixels from the window's right edge.
    EXPECT_LE(low->palette()->geometry().right(), window->width() - 8);

    PastilleCouleur* high = makeSwatch("#ff0000", {40, 60});
    QTest::mouseClick(high, Qt::LeftButton);
    ASSERT_TRUE(high->isPaletteOpen());
    EXPECT_FALSE(low->isPaletteOpen()) << "a press elsewhere closes the other palette";
    // Below a swatch at y 60 that is 28 high, the palette sits a 6 pixel gap lower: 60 + 28 + 6 =
    // 94.
    EXPECT_EQ(high->palette()->y(), 60 + 28 + 6);
}

namespace {

// Counts cancel requests so a test can tell whether an Escape reached the dialog.
class DialogUnder : public ModalFrame
{
public:
    DialogUnder()
        : ModalFrame(ModalFrame::Options::named(QStringLiteral("dialog-under")))
    {
    }
    int cancels = 0;

protected:
    void cancelRequested() override { ++cancels; }
};

} // namespace

TEST_F(PastilleTest, EscapeInAPaletteOverADialogClosesOnlyThePalette)
{
    auto* dialog = new DialogUnder;
    // This swatch has no pipette and no parent; the dialog body adopts it.
    auto* swatch = new PastilleCouleur(nullptr);
    swatch->setFixedSize(28, 28);
    dialog->bodyLayout()->addWidget(swatch);
    dialog->openOver(window.get());
    // The settles let the dialog and then the palette finish showing before keys are sent.
    settle();
    swatch->openPalette();
    settle();
    ASSERT_TRUE(swatch->isPaletteOpen());
    swatch->palette()->hexField()->setFocus();
    // The palette uses this Escape, so the dialog's cancel count stays at zero.
    QTest::keyClick(swatch->palette()->hexField(), Qt::Key_Escape);
    EXPECT_FALSE(swatch->isPaletteOpen());
    EXPECT_EQ(dialog->cancels, 0);
    EXPECT_TRUE(dialog->isVisible());
    // The next Escape is the dialog's.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog->cancels, 1);
}

TEST_F(PastilleTest, APressOutsideClosesThePalette)
{
    PastilleCouleur* swatch = makeSwatch("#ff0000");
    swatch->openPalette();
    // A press inside the palette, here on its hex field, keeps it open.
    QTest::mouseClick(swatch->palette()->hexField(), Qt::LeftButton);
    EXPECT_TRUE(swatch->isPaletteOpen());
    // A press on another widget of the page counts as outside.
    QTest::mouseClick(pageButton, Qt::LeftButton);
    EXPECT_FALSE(swatch->isPaletteOpen());
}

TEST_F(PastilleTest, PipetteClosesThePaletteAndItsPickIsTheChange)
{
    PastilleCouleur* swatch = makeSwatch("#ff0000");
    swatch->openPalette();
    ASSERT_NE(swatch->palette()->pipetteButton(), nullptr);
    // The pipette button closes the palette and arms the shared pipette with this swatch as its
    // target.
    QTest::mouseClick(swatch->palette()->pipetteButton(), Qt::LeftButton);
    EXPECT_FALSE(swatch->isPaletteOpen());
    ASSERT_TRUE(pipette.isArmed());
    EXPECT_EQ(pipette.cible()->libelle, QStringLiteral("Fond"));
    // A colour placed by the pipette reaches the swatch as a committed change.
    pipette.poser("#112233");
    EXPECT_EQ(changes, std::vector<std::string>{"#112233"});

    // With the pipette off, a reopened palette has no pipette button.
    swatch->setAvecPipette(false);
    swatch->openPalette();
    EXPECT_EQ(swatch->palette()->pipetteButton(), nullptr);
}

TEST_F(PastilleTest, APaletteDragIsOneUndoStep)
{
    EditorDocument editor(makeTemplate(Json{{"width", 800}, {"height", 600}},
        {Json{{"id", "shape"}, {"type", "shape"}, {"shapeType", "rectangle"}, {"backgroundColor", "#3b82f6"},
            {"x", 10}, {"y", 10}, {"width", 100}, {"height", 100}, {"zIndex", 1}}}));
    auto* swatch = new PastilleCouleur(nullptr, page);
    swatch->setCouleur(editor.element("shape").stringOr("backgroundColor", ""));
    // Live previews update the element without adding an undo step; only onChange goes through
    // updateElement.
    swatch->setOnPreview([&](const std::string& hex) {
        editor.model.updateElementLive("shape", Patch().set("backgroundColor", hex), false);
    });
    swatch->setOnChange([&](const std::string& hex) {
        editor.model.updateElement("shape", Patch().set("backgroundColor", hex));
    });
    swatch->setGeometry(40, 120, 28, 28);
    swatch->show();
    swatch->openPalette();
    QWidget* square = swatch->palette()->carre();
    // Undo steps counted before the drag, so the check below counts only the drag.
    const std::size_t before = editor.steps();

    QTest::mousePress(square, Qt::LeftButton, {}, QPoint(5, 5));
    // Thirty moves end at (5 + 30 × 5, 5 + 30 × 3) = (155, 95), the same point as the release.
    for (int i = 1; i <= 30; ++i)
        QTest::mouseMove(square, QPoint(5 + i * 5, 5 + i * 3));
    QTest::mouseRelease(square, Qt::LeftButton, {}, QPoint(155, 95));

    // Thirty previews and one release give exactly one undo step and one edited signal.
    EXPECT_EQ(editor.steps(), before + 1);
    EXPECT_EQ(editor.edited.count(), 1);
    EXPECT_EQ(editor.element("shape").stringOr("backgroundColor", ""), swatch->palette()->hex());
    EXPECT_NE(editor.element("shape").stringOr("backgroundColor", ""), "#3b82f6");
}
