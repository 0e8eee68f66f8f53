// The colour and background controls in each theme and in French and
// Italian: a palette above its swatch and over the gradient dialog, both
// gradients, the stripes editor and the generic backgrounds. Keeps the
// pictures for a look (build folder, tests/controls/screenshots/) and checks
// in each what a fault would change: the palette's square shows the colour it
// edits and lies over the dialog, the gradient preview runs from its first
// colour, the stripes editor is not cut off, the generic preview is striped.

#include "support/Translations.h"
#include "controls/BackgroundFillEditor.h"
#include "controls/FondMotifEditor.h"
#include "library/ui/FondsGeneriquesPanel.h"
#include "controls/GradientModal.h"
#include "controls/PaletteCouleur.h"
#include "controls/PastilleCouleur.h"
#include "kit/Theme.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QLineEdit>
#include <QToolButton>

using namespace vellumo;
using namespace vellumo::test;

namespace {

class ColourLook : public WindowFixture, public ::testing::WithParamInterface<std::tuple<const char*, const char*>>
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        theme = QString::fromLatin1(std::get<0>(GetParam()));
        language = QString::fromLatin1(std::get<1>(GetParam()));
        Theme::setTheme(theme);
        test::translations().changeLanguage(language);
        window->resize(1000, 700);
        settle();
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }
    QImage shoot(const char* name)
    {
        settle();
        const QImage shot = window->grab().toImage();
        const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
        QDir().mkpath(dir);
        shot.save(dir + QStringLiteral("/%1-%2-%3.png").arg(QLatin1String(name), theme, language));
        return shot;
    }
    // The colour `shot` shows at `point` of `widget`.
    QColor colourAt(const QImage& shot, QWidget* widget, QPoint point) const
    {
        return shot.pixelColor(window->mapFromGlobal(widget->mapToGlobal(point)));
    }
    QRect rectInWindow(QWidget* widget) const
    {
        return QRect(window->mapFromGlobal(widget->mapToGlobal(QPoint())), widget->size());
    }
    // The largest difference of one channel.
    static int gap(QColor a, QColor b)
    {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    }
    BackgroundFillEditor* canvasEditor(EditorDocument& editor)
    {
        BackgroundFillEditor::Options options;
        options.allowHalo = true;
        options.allowRadial = true;
        options.onPickImage = [] {};
        auto* fill = new BackgroundFillEditor(nullptr, options, page);
        auto refresh = [fill, &editor] { fill->setState(BackgroundState::fromRecord(editor.doc().canvas)); };
        fill->setOnPreviewChange([&editor, refresh](const BackgroundValue& v) {
            editor.model.updateCanvasLive(backgroundPatch(v), false);
            refresh();
        });
        fill->setOnCommitChange([&editor, refresh](const BackgroundValue& v) {
            editor.model.updateCanvas(backgroundPatch(v));
            refresh();
        });
        refresh();
        fill->setGeometry(20, 90, 520, fill->sizeHint().height());
        fill->show();
        return fill;
    }

    QString theme;
    QString language;
};

} // namespace

TEST_P(ColourLook, PaletteAboveItsSwatch)
{
    auto* swatch = new PastilleCouleur(nullptr, page);
    swatch->setCouleur("#7aa0c4");
    swatch->setGeometry(300, 600, 28, 28);
    swatch->show();
    swatch->openPalette();
    const QImage shot = shoot("palette-above");
    PaletteCouleur* palette = swatch->palette();
    // The square's top-right corner is the pure hue of the colour.
    const QPoint corner = palette->carre()->mapTo(window.get(), QPoint(palette->carre()->width() - 4, 3));
    const QColor hue = shot.pixelColor(corner);
    EXPECT_GT(hue.blue(), hue.red() + 100);
}

TEST_P(ColourLook, AnInvalidHexCodeIsMarkedInRed)
{
    auto* swatch = new PastilleCouleur(nullptr, page);
    swatch->setCouleur("#7aa0c4");
    swatch->setGeometry(300, 200, 28, 28);
    swatch->show();
    swatch->openPalette();
    QLineEdit* field = swatch->palette()->hexField();
    const auto type = [field](const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    // The left edge's middle is straight border; the right end is fill past the text.
    const auto border = [&](const QImage& shot) { return colourAt(shot, field, QPoint(0, field->height() / 2)); };
    const auto fill = [&](const QImage& shot) { return colourAt(shot, field, QPoint(field->width() - 4, field->height() / 2)); };
    const QColor error = Theme::color(QStringLiteral("--error"));

    type(QStringLiteral("#abc"));
    const QImage valid = shoot("palette-hex-valid");
    EXPECT_GT(gap(border(valid), error), 60);

    type(QStringLiteral("12345"));
    const QImage invalid = shoot("palette-hex-invalid");
    EXPECT_LE(gap(border(invalid), error), 12);
    // The fill takes the error's tint: redder than before.
    EXPECT_GT(fill(invalid).red() - fill(invalid).blue(), fill(valid).red() - fill(valid).blue() + 8);
}

TEST_P(ColourLook, GradientsOverTheCanvasAndAPaletteOverTheDialog)
{
    EditorDocument editor(makeTemplate(Json{{"width", 1200}, {"height", 1800}, {"backgroundColor", "#e3a892"}}, {}));
    BackgroundFillEditor* fill = canvasEditor(editor);
    fill->openGradient();
    settle();
    GradientModal* modal = fill->gradientModal();
    ASSERT_TRUE(modal);
    modal->directionButton(3)->click();
    modal->toSwatch()->openPalette();
    QImage shot = shoot("gradient-linear-palette");
    const QColor from(QStringLiteral("#e3a892"));
    QWidget* strip = modal->previewStrip();
    const int middle = strip->height() / 2;
    // 135 degrees from the canvas colour to white: the strip's left end is
    // still the first colour.
    EXPECT_LT(gap(colourAt(shot, strip, QPoint(8, middle)), from), 24);

    PaletteCouleur* palette = modal->toSwatch()->palette();
    ASSERT_TRUE(palette);
    const QRect paletteRect = rectInWindow(palette);
    EXPECT_TRUE(window->rect().contains(paletteRect));
    EXPECT_TRUE(paletteRect.intersects(rectInWindow(modal))) << "the palette opens over the dialog";
    // Its square's top-right corner shows white's hue, red.
    const QColor hue = colourAt(shot, palette->carre(), QPoint(palette->carre()->width() - 4, 3));
    EXPECT_GT(hue.red(), hue.green() + 100);
    EXPECT_GT(hue.red(), hue.blue() + 100);
    // Drawn above the dialog: where they overlap, the hue bar's green shows,
    // not the dialog's greys or its purple button.
    QWidget* bar = palette->teinte();
    const QPoint greenPoint(bar->width() * 3 / 10, bar->height() / 2);
    ASSERT_TRUE(rectInWindow(modal).contains(window->mapFromGlobal(bar->mapToGlobal(greenPoint))));
    const QColor green = colourAt(shot, bar, greenPoint);
    EXPECT_GT(green.green(), green.red() + 100);
    EXPECT_GT(green.green(), green.blue() + 100);

    modal->toSwatch()->closePalette();
    modal->radialButton()->click();
    shot = shoot("gradient-radial");
    // The first colour in the middle, lighter towards both ends.
    const QColor centre = colourAt(shot, strip, QPoint(strip->width() / 2, middle));
    EXPECT_LT(gap(centre, from), 24);
    EXPECT_GT(colourAt(shot, strip, QPoint(8, middle)).lightness(), centre.lightness() + 15);
    EXPECT_GT(colourAt(shot, strip, QPoint(strip->width() - 9, middle)).lightness(), centre.lightness() + 15);
}

TEST_P(ColourLook, StripesAndTheGenericBackgrounds)
{
    EditorDocument editor(makeTemplate(Json{{"width", 1200}, {"height", 1800}, {"backgroundColor", "#e3a892"},
                                           {"backgroundFill", "fond"},
                                           {"backgroundFond", {{"type", "rayures"}, {"from", "#c3a97b"}, {"to", "#f2ece0"}, {"nb", 10}, {"angle", 45}}}},
        {}));
    BackgroundFillEditor* fill = canvasEditor(editor);
    QImage shot = shoot("stripes-editor");
    FondMotifEditor* stripes = fill->fondEditor();
    ASSERT_TRUE(stripes->isVisible());
    ASSERT_FALSE(stripes->angleButtons().isEmpty());
    for (QToolButton* angle : stripes->angleButtons())
        EXPECT_TRUE(rectInWindow(fill).contains(rectInWindow(angle))) << "the stripes editor is not cut off";
    EXPECT_TRUE(window->rect().contains(rectInWindow(fill)));
    // Its swatches show the two colours of the stripes.
    EXPECT_LT(gap(colourAt(shot, stripes->fromSwatch(), stripes->fromSwatch()->rect().center()), QColor("#c3a97b")), 24);
    EXPECT_LT(gap(colourAt(shot, stripes->toSwatch(), stripes->toSwatch()->rect().center()), QColor("#f2ece0")), 24);

    auto* generic = new FondsGeneriquesPanel({}, 1200, 1800, page);
    generic->setGeometry(560, 20, 430, 660);
    generic->show();
    generic->chooseType(GenericType::Rayures);
    shot = shoot("generic-backgrounds");
    for (GenericType type : generic->offeredTypes())
        EXPECT_TRUE(rectInWindow(generic).contains(rectInWindow(generic->typeButton(type)))) << int(type);
    // Across the preview, stripes of both colours.
    const QColor first(QString::fromStdString(generic->choice().colour));
    const QColor second(QString::fromStdString(generic->choice().second));
    QWidget* preview = generic->preview();
    ASSERT_TRUE(window->rect().contains(rectInWindow(preview)));
    int firsts = 0, seconds = 0, changes = 0;
    bool wasFirst = false;
    for (int x = 4; x < preview->width() - 4; ++x) {
        const QColor c = colourAt(shot, preview, QPoint(x, preview->height() / 2));
        const bool isFirst = gap(c, first) < 24;
        firsts += isFirst;
        seconds += gap(c, second) < 24;
        changes += x > 4 && isFirst != wasFirst;
        wasFirst = isFirst;
    }
    EXPECT_GT(firsts, 20);
    EXPECT_GT(seconds, 20);
    EXPECT_GE(changes, 6) << "stripes, not two blocks";
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ColourLook,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "it")));
