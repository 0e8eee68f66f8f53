// The colour and background controls in each theme and in French and
// Italian: a palette above its swatch and over the gradient dialog, both
// gradients, the stripes editor and the generic backgrounds. Keeps the
// pictures for a look (build folder, tests/controls/screenshots/) and checks
// the palette's square shows the colour it edits.

#include "controls/BackgroundFillEditor.h"
#include "controls/FondsGeneriquesPanel.h"
#include "controls/GradientModal.h"
#include "controls/PaletteCouleur.h"
#include "controls/PastilleCouleur.h"
#include "frame/base/Theme.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"

#include <QDir>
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
        I18n::instance().changeLanguage(language);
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
        fill->setGeometry(20, 90, 520, 160);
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

TEST_P(ColourLook, GradientsOverTheCanvasAndAPaletteOverTheDialog)
{
    EditorDocument editor(makeTemplate(Json{{"width", 1200}, {"height", 1800}, {"backgroundColor", "#e3a892"}}, {}));
    BackgroundFillEditor* fill = canvasEditor(editor);
    fill->openGradient();
    settle();
    fill->gradientModal()->directionButton(3)->click();
    fill->gradientModal()->toSwatch()->openPalette();
    shoot("gradient-linear-palette");
    fill->gradientModal()->toSwatch()->closePalette();
    fill->gradientModal()->radialButton()->click();
    shoot("gradient-radial");
}

TEST_P(ColourLook, StripesAndTheGenericBackgrounds)
{
    EditorDocument editor(makeTemplate(Json{{"width", 1200}, {"height", 1800}, {"backgroundColor", "#e3a892"},
                                           {"backgroundFill", "fond"},
                                           {"backgroundFond", {{"type", "rayures"}, {"from", "#c3a97b"}, {"to", "#f2ece0"}, {"nb", 10}, {"angle", 45}}}},
        {}));
    canvasEditor(editor);
    shoot("stripes-editor");

    auto* generic = new FondsGeneriquesPanel({}, 1200, 1800, page);
    generic->setGeometry(560, 20, 430, 660);
    generic->show();
    generic->chooseType(GenericType::Rayures);
    shoot("generic-backgrounds");
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ColourLook,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "it")));
