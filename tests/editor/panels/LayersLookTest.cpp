// The layers panel in each theme and in French and Italian, with folders,
// hidden and locked rows and a drop line; keeps the pictures for a look
// (build folder, tests/editor/panels/screenshots/) and checks the drop line
// carries the accent colour and that every button wears a look of the
// program's style sheet.

#include "support/ButtonLook.h"
#include "support/Translations.h"
#include "editor/panels/LayerRow.h"
#include "editor/panels/LayersPanel.h"
#include "kit/Theme.h"
#include "support/ImageCompare.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QToolButton>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Sums the absolute channel differences, in 0..765. For example, (255,0,0) against (250,10,0)
// gives 5+10+0 = 15, within the 24 allowed below.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Each instance gets a (theme, language) pair.
class LayersLook : public WindowFixture, public ::testing::WithParamInterface<std::tuple<const char*, const char*>>
{
protected:
    void TearDown() override
    {
        WindowFixture::TearDown();
        // Puts the dark theme back after the fixture's own teardown, so the next test does not
        // start in this instance's theme.
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }
};

} // namespace

TEST_P(LayersLook, FoldersHiddenLockedAndADropLine)
{
    const QString theme = QString::fromLatin1(std::get<0>(GetParam()));
    const QString language = QString::fromLatin1(std::get<1>(GetParam()));
    // Theme and language are set before the panel is built, so its rows and header are made in
    // them.
    Theme::setTheme(theme);
    test::translations().changeLanguage(language);
    // One of each row state: fond is locked, etoile is hidden inside the locked folder F, and fete
    // sits in G, which is both folded and hidden. Coeur, at zIndex 7, is the top row.
    EditorDocument editor(makeTemplate(Json{{"width", 1200}, {"height", 1800}},
        {elementRecord("fond", "shape", 1, {{"shapeType", "rectangle"}, {"backgroundColor", "#f2ece0"}, {"locked", true}}),
            elementRecord("p1", "photo_zone", 2), elementRecord("p2", "photo_zone", 3, {{"backgroundColor", "#7aa0c4"}}),
            elementRecord("titre", "text", 4, {{"folderId", "F"}, {"color", "#c0714f"}}),
            elementRecord("etoile", "shape", 5, {{"folderId", "F"}, {"shapeType", "star"}, {"backgroundColor", "#b89a61"}, {"hidden", true}}),
            elementRecord("fete", "emoji", 6, {{"folderId", "G"}, {"emoji", "🎉"}}),
            elementRecord("coeur", "shape", 7, {{"shapeType", "ellipse"}, {"backgroundColor", "#e3a892"}})},
        std::vector<Json>{Json{{"id", "F"}, {"name", "Titres"}, {"zIndex", 4}, {"locked", true}},
            Json{{"id", "G"}, {"name", "Décor"}, {"zIndex", 6}, {"collapsed", true}, {"hidden", true}}}));
    // Selecting titre puts a selected row in the picture.
    editor.selection.setSelectedElementIds({"titre"});
    auto* panel = new LayersPanel(editor.model, editor.selection, page);
    panel->setGeometry(20, 70, 300, 420);
    panel->show();
    settle();

    LayerRow* source = panel->rowFor({LayerGenre::Calque, "coeur"});
    LayerRow* target = panel->rowFor({LayerGenre::Calque, "p2"});
    // Points are mapped into window coordinates because the mouse events go to the window's
    // handle.
    const QPoint start = source->mapTo(window.get(), source->rect().center());
    const QPoint over = target->mapTo(window.get(), target->rect().center());
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, start);
    // The first move goes 8 px, past the 4 px that still count as a click, so the drag starts
    // before the pointer reaches p2.
    QTest::mouseMove(window->windowHandle(), start + QPoint(0, 8));
    QTest::mouseMove(window->windowHandle(), over);
    // The button stays pressed through the grab, so the picture shows the drop line. The release
    // comes only after the checks.
    settle();

    const QImage shot = window->grab().toImage();
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    // One picture per instance, for example layers-dark-fr.png.
    shot.save(dir + QStringLiteral("/layers-%1-%2.png").arg(theme, language));

    // The drop line is looked for on the target row's top edge, at mid-width.
    const QPoint line = target->mapTo(window.get(), QPoint(target->width() / 2, 0));
    EXPECT_LT(distance(shot.pixelColor(line), Theme::color(QStringLiteral("--accent-primary"))), 24)
        << theme.toStdString();

    // The header's new-folder button is boxed like the panels' buttons, its
    // glyphs clear of its border; no button of the panel is left bare.
    auto* newFolder = panel->findChild<QToolButton*>(QStringLiteral("layers-new-folder"));
    // Without the button there is nothing to measure, so the test stops here.
    ASSERT_TRUE(newFolder);
    const std::optional<QMargins> room = textRoom(shot, window.get(), newFolder);
    ASSERT_TRUE(room);
    // The glyphs need at least 8 px of room on each side and 4 px above and below.
    EXPECT_GE(std::min(room->left(), room->right()), 8) << "across";
    EXPECT_GE(std::min(room->top(), room->bottom()), 4) << "down";
    const QStringList bare = bareButtons(panel);
    // Any bare buttons are listed by name in the failure message.
    EXPECT_TRUE(bare.isEmpty()) << bare.join(QStringLiteral(", ")).toStdString();
    // The drop is finished and settled before the panel is deleted.
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, over);
    settle();
    delete panel;
}

// Four instances: dark and light, each in French and Italian.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, LayersLook,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "it")));

namespace {

// Each instance gets one theme name.
class MarkerLook : public WindowFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void TearDown() override
    {
        WindowFixture::TearDown();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }
};

} // namespace

// Whatever colour an element has, its marker stands out from its row: a
// white text on the light panel, a black one on the dark panel.
TEST_P(MarkerLook, EveryMarkerStandsOutFromItsRow)
{
    const QString theme = QString::fromLatin1(GetParam());
    Theme::setTheme(theme);
    // Each colour is given to a text, a star and a photo zone.
    const char* colours[] = {"#ffffff", "#000000", "#f5f5f7", "#12121a", "#fffde7"};
    std::vector<Json> records;
    int z = 1;
    for (const char* c : colours) {
        const std::string colour = c;
        // Ids take the form "text#ffffff"; z goes up by one per record, giving 16 distinct
        // stacking places.
        records.push_back(elementRecord(("text" + colour).c_str(), "text", z++, {{"color", colour}}));
        records.push_back(elementRecord(("shape" + colour).c_str(), "shape", z++, {{"shapeType", "star"}, {"backgroundColor", colour}}));
        records.push_back(elementRecord(("zone" + colour).c_str(), "photo_zone", z++, {{"backgroundColor", colour}}));
    }
    records.push_back(elementRecord("plain", "text", z++));   // no colour of its own: white
    EditorDocument editor(makeTemplate(Json{{"width", 1200}, {"height", 1800}}, records));
    // A selected row is among the checked ones, so the selected background is tested as well.
    editor.selection.setSelectedElementIds({"text#ffffff"});
    // The window is made tall enough for all 16 rows; the check on area below fails for any marker
    // that is cut off.
    window->resize(400, 900);
    auto* panel = new LayersPanel(editor.model, editor.selection, page);
    panel->setGeometry(20, 20, 320, 860);
    panel->show();
    settle();

    const QImage shot = window->grab().toImage();
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/layer-markers-%1.png").arg(theme));
    for (const Json& record : records) {
        const std::string id = record.at("id").get<std::string>();
        SCOPED_TRACE(id);
        LayerRow* row = panel->rowFor({LayerGenre::Calque, id});
        ASSERT_TRUE(row);
        const QWidget* marker = row->findChild<QWidget*>(QStringLiteral("layer-marker"));
        ASSERT_TRUE(marker);
        const QRect area(marker->mapTo(window.get(), QPoint(0, 0)), marker->size());
        ASSERT_TRUE(shot.rect().contains(area)) << "the row shows";
        // The marker's corner shows the row under it.
        const QColor under = shot.pixelColor(area.topLeft() + QPoint(1, 1));
        // The score starts at 1 and keeps the best contrast of any marker pixel against the corner
        // colour; at least 3.0 is required.
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, contrastRatio(shot.pixelColor(x, y), under));
        EXPECT_GE(best, 3.0) << theme.toStdString();
    }
    delete panel;
}

// One instance per theme.
INSTANTIATE_TEST_SUITE_P(Themes, MarkerLook, ::testing::Values("dark", "light"));
