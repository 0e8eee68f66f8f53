// Renders the editor page at 1400 x 900, in both themes, in French and in
// German: fitted, at 10 % and 300 %, and with the shortcuts help open. The
// pictures are kept for a look (build folder, tests/editor/page/screenshots/);
// each is checked where a fault would show: the canvas drawn where the view
// says it is, at its zoom, in its colours, and the help inside the window.

#include "support/Translations.h"
#include "editor/page/EditorPage.h"

#include "editor/canvas/CanvasStage.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/ZoomModel.h"
#include "editor/state/CropModeModel.h"
#include "kit/PageScroller.h"
#include "kit/Theme.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/ToolsPanel.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QMainWindow>
#include <QScrollArea>

namespace vellumo::test {
namespace {

struct Look
{
    const char* theme;
    const char* language;
};

class EditorLook : public WindowFixture, public ::testing::WithParamInterface<Look>
{
protected:
    void TearDown() override
    {
        window.reset();
        editor.reset();
        WindowFixture::TearDown();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }

    QImage save(const QString& name)
    {
        settle();
        page->viewport()->stage()->settle();
        settle();
        const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
        QDir().mkpath(dir);
        const QImage shot = window->grab().toImage();
        EXPECT_EQ(shot.size(), window->size());
        shot.save(QStringLiteral("%1/editor-%2-%3-%4.png")
                      .arg(dir, name, QString::fromLatin1(GetParam().theme), QString::fromLatin1(GetParam().language)));
        return shot;
    }

    // Where the canvas point `canvas` is drawn in the window.
    QPoint inWindow(QPointF canvas) const
    {
        CanvasStage* stage = page->viewport()->stage();
        return window->mapFromGlobal(stage->mapToGlobal(stage->view().toScreen(canvas).toPoint()));
    }

    // What the layout below shows at a canvas point, where it is plain:
    // the background away from every element and its handles, the disc's
    // red in its middle, the photo zone's colour (once known) inside it, away
    // from its number.
    std::optional<QColor> expectedAt(QPointF canvas, double zoom) const
    {
        const double margin = 40 / zoom; // handles, frames and shadows, in screen pixels
        if (!QRectF(0, 0, 1200, 1800).adjusted(4 / zoom, 4 / zoom, -4 / zoom, -4 / zoom).contains(canvas))
            return std::nullopt;
        const QPointF disc(600, 1660);
        if (std::hypot(canvas.x() - disc.x(), canvas.y() - disc.y()) < 40)
            return QColor(QStringLiteral("#d9534f"));
        if (zoneColour && QRectF(100, 120, 1000, 1200).adjusted(margin, margin, -margin, -margin).contains(canvas)
            && std::hypot(canvas.x() - 600, canvas.y() - 720) > 150)
            return zoneColour;
        for (const QRectF& box : {QRectF(100, 120, 1000, 1200), QRectF(100, 1400, 1000, 160), QRectF(540, 1600, 120, 120)})
            if (box.adjusted(-margin, -margin, margin, margin).contains(canvas))
                return std::nullopt;
        return QColor(QStringLiteral("#f4efe6"));
    }

    // Probes a grid over the view where the stage shows; returns how many
    // points had a colour to check.
    int expectCanvasColours(const QImage& shot)
    {
        QWidget* view = page->viewport()->scrollArea()->viewport();
        CanvasStage* stage = page->viewport()->stage();
        const double zoom = page->viewport()->zoom().zoomLevel();
        int checked = 0;
        for (int i = 1; i < 24; ++i) {
            for (int j = 1; j < 24; ++j) {
                const QPoint onView(view->width() * i / 24, view->height() * j / 24);
                const QPoint at = window->mapFromGlobal(view->mapToGlobal(onView));
                if (window->childAt(at) != stage)
                    continue; // under a floating bar
                const std::optional<QColor> expected = expectedAt(page->viewport()->canvasPointAt(onView), zoom);
                if (!expected)
                    continue;
                ++checked;
                const QColor seen = shot.pixelColor(at);
                EXPECT_LE(std::max({std::abs(seen.red() - expected->red()), std::abs(seen.green() - expected->green()),
                              std::abs(seen.blue() - expected->blue())}),
                    12)
                    << "at " << at.x() << "," << at.y() << " saw " << seen.name().toStdString() << " for "
                    << expected->name().toStdString();
            }
        }
        return checked;
    }

    std::optional<QColor> zoneColour;
    std::unique_ptr<EditorDocument> editor;
    std::unique_ptr<CropModeModel> crop;
    EditorPage* page = nullptr;
};

TEST_P(EditorLook, Renders)
{
    Theme::setTheme(QString::fromLatin1(GetParam().theme));
    test::translations().changeLanguage(QString::fromLatin1(GetParam().language));
    editor = std::make_unique<EditorDocument>(makeTemplate(Json {{"width", 1200}, {"height", 1800}, {"backgroundColor", "#f4efe6"}},
        {
            elementRecord("zone", "photo_zone", 1, Json {{"x", 100}, {"y", 120}, {"width", 1000}, {"height", 1200}}),
            elementRecord("title", "text", 2, Json {{"x", 100}, {"y", 1400}, {"width", 1000}, {"height", 160},
                {"content", "Mariage Léa & Tom"}, {"fontSize", 96}, {"color", "#7a4e2d"}, {"textAlign", "center"}}),
            elementRecord("disc", "shape", 3, Json {{"x", 540}, {"y", 1600}, {"width", 120}, {"height", 120},
                {"shapeType", "ellipse"}, {"backgroundColor", "#d9534f"}}),
        }));
    crop = std::make_unique<CropModeModel>(nullptr);
    EditorPage::Context context(editor->model, editor->selection, editor->history, *crop);
    context.project.openFondIA = [] {};
    context.stage.loadTexture = [](const QString&, const QString&, int) { return QtFuture::makeReadyFuture(QImage()); };
    context.stage.reportFondUnavailable = [](const QString&, const QString&) {};
    window->resize(1400, 900);
    page = new EditorPage(std::move(context), true);
    window->setCentralWidget(page);
    settle();
    editor->selection.setSelectedElementIds({"title"});
    const QRect view(window->mapFromGlobal(page->viewport()->scrollArea()->viewport()->mapToGlobal(QPoint())),
        page->viewport()->scrollArea()->viewport()->size());

    QImage shot = save(QStringLiteral("fit"));
    // The whole canvas in view, its colours where they belong.
    EXPECT_TRUE(view.contains(QRect(inWindow({0, 0}), inWindow({1200, 1800}))));
    EXPECT_GT(expectCanvasColours(shot), 20);
    // The photo zone is drawn over the background, in a colour of its own.
    zoneColour = shot.pixelColor(inWindow({300, 300}));
    EXPECT_EQ(shot.pixelColor(inWindow({900, 1100})), *zoneColour);
    EXPECT_GT(std::abs(zoneColour->lightness() - QColor(QStringLiteral("#f4efe6")).lightness())
            + std::abs(zoneColour->hue() - QColor(QStringLiteral("#f4efe6")).hue()),
        30);

    // The side columns keep their edge along the canvas their whole height:
    // the left one beside the layers as beside the tools.
    {
        const QColor border = Theme::color(QStringLiteral("--border"));
        const QColor under = Theme::color(QStringLiteral("--bg-secondary"));
        const double a = border.alphaF();
        const QColor edgeColour(qRound(border.red() * a + under.red() * (1 - a)), qRound(border.green() * a + under.green() * (1 - a)),
            qRound(border.blue() * a + under.blue() * (1 - a)));
        const auto expectEdge = [&](QWidget* column, int x, QWidget* beside) {
            const int edge = column->mapTo(window.get(), QPoint(x, 0)).x();
            const int y = beside->mapTo(window.get(), QPoint(0, beside->height() / 2)).y();
            const QColor seen = shot.pixelColor(edge, y);
            EXPECT_LE(std::max({std::abs(seen.red() - edgeColour.red()), std::abs(seen.green() - edgeColour.green()),
                          std::abs(seen.blue() - edgeColour.blue())}),
                3)
                << beside->objectName().toStdString() << ": " << seen.name().toStdString() << " where the edge is "
                << edgeColour.name().toStdString();
        };
        QWidget* left = page->leftScroll()->parentWidget();
        expectEdge(left, left->width() - 1, page->toolsPanel());
        expectEdge(left, left->width() - 1, page->layersPanel());
        QWidget* right = page->propertiesPanel()->parentWidget();
        expectEdge(right, 0, page->propertiesPanel());
    }

    page->viewport()->zoom().setZoom(0.1);
    shot = save(QStringLiteral("10"));
    EXPECT_NEAR(inWindow({1200, 0}).x() - inWindow({0, 0}).x(), 120, 2);
    EXPECT_TRUE(view.contains(QRect(inWindow({0, 0}), inWindow({1200, 1800}))));
    // Too small for the probes: the disc's middle and the zone's corner.
    EXPECT_EQ(shot.pixelColor(inWindow({600, 1660})).name(), QStringLiteral("#d9534f"));
    EXPECT_EQ(shot.pixelColor(inWindow({300, 300})), *zoneColour);

    page->viewport()->zoom().setZoom(3);
    shot = save(QStringLiteral("300"));
    EXPECT_NEAR(inWindow({100, 0}).x() - inWindow({0, 0}).x(), 300, 2);
    EXPECT_GT(expectCanvasColours(shot), 40);

    page->viewport()->zoom().fitToView();
    page->showShortcuts();
    save(QStringLiteral("help"));
    // For a look; the help opens whole inside the window.
    ASSERT_TRUE(page->shortcutsModal());
    EXPECT_TRUE(page->shortcutsModal()->isVisible());
    const QRect help(window->mapFromGlobal(page->shortcutsModal()->mapToGlobal(QPoint())), page->shortcutsModal()->size());
    EXPECT_TRUE(window->rect().contains(help));
}

INSTANTIATE_TEST_SUITE_P(Themes, EditorLook,
    ::testing::Values(Look {"dark", "fr"}, Look {"light", "fr"}, Look {"dark", "de"}, Look {"light", "de"}),
    [](const auto& info) { return std::string(info.param.theme) + "_" + info.param.language; });

} // namespace
} // namespace vellumo::test
