// The editor page's layout and what it passes on.

#include "editor/page/EditorPage.h"

#include "controls/ShortcutsModal.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/ZoomModel.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/ToolsPanel.h"
#include "editor/state/CropModeModel.h"
#include "support/EditorDocument.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vellumo::test {
namespace {

struct PageBench : EditorDocument
{
    explicit PageBench(EditorPage::ToolbarFactory toolbar = {}, bool galerie = false)
        : EditorDocument(makeTemplate(Json {{"width", 1200}, {"height", 1800}},
              {elementRecord("a", "shape", 1, Json {{"width", 200}, {"height", 200}})}))
        , crop(nullptr)
    {
        EditorPage::Context context(model, selection, history, crop);
        context.toolbar = std::move(toolbar);
        context.stage.loadTexture = [](const QString&, const QString&, int) { return QtFuture::makeReadyFuture(QImage()); };
        context.stage.reportFondUnavailable = [](const QString&, const QString&) {};
        page = std::make_unique<EditorPage>(std::move(context), galerie);
        page->resize(1400, 900);
        page->show();
        QCoreApplication::processEvents();
    }

    CropModeModel crop;
    std::unique_ptr<EditorPage> page;
};

TEST(EditorPage, ToolbarOverThreeColumns)
{
    bool passedGalerie = false;
    PageBench bench([&](QWidget* parent, bool galerie) -> QWidget* {
        passedGalerie = galerie;
        auto* bar = new QLabel(QStringLiteral("bar"), parent);
        bar->setObjectName(QStringLiteral("bar"));
        return bar;
    }, true);
    EditorPage& page = *bench.page;
    EXPECT_TRUE(passedGalerie);
    EXPECT_EQ(page.toolbar()->objectName(), QStringLiteral("bar"));

    const QRect bar = page.toolbar()->geometry();
    const QRect tools(page.toolsPanel()->mapTo(&page, QPoint()), page.toolsPanel()->size());
    const QRect layers(page.layersPanel()->mapTo(&page, QPoint()), page.layersPanel()->size());
    const QRect viewport = page.viewport()->geometry();
    const QRect properties(page.propertiesPanel()->mapTo(&page, QPoint()), page.propertiesPanel()->size());

    EXPECT_EQ(bar.top(), 0);
    EXPECT_EQ(bar.width(), 1400);
    EXPECT_GE(tools.top(), bar.bottom());
    EXPECT_EQ(tools.left(), 0);
    EXPECT_EQ(tools.width(), EditorPage::LEFT_WIDTH);
    EXPECT_GE(layers.top(), tools.bottom()) << "the layers under the tools";
    EXPECT_GE(layers.height(), EditorPage::LAYERS_MIN_HEIGHT);
    EXPECT_EQ(viewport.left(), EditorPage::LEFT_WIDTH);
    EXPECT_EQ(viewport.width(), 1400 - EditorPage::LEFT_WIDTH - EditorPage::RIGHT_WIDTH);
    EXPECT_EQ(viewport.bottom(), 899);
    EXPECT_EQ(properties.left(), 1400 - EditorPage::RIGHT_WIDTH);
    EXPECT_EQ(properties.width(), EditorPage::RIGHT_WIDTH);

    // The viewport fitted the sheet to the room it got, its floating bars
    // kept clear.
    const QSizeF room = page.viewport()->fitRoom();
    EXPECT_EQ(room.width(), page.viewport()->scrollArea()->width());
    EXPECT_DOUBLE_EQ(page.viewport()->zoom().zoomLevel(), ZoomModel::fitZoom(room, {1200, 1800}));
}

TEST(EditorPage, AMissingToolbarKeepsANamedDisabledPlace)
{
    PageBench bench;
    EXPECT_EQ(bench.page->toolbar()->objectName(), QStringLiteral("toolbarPlace"));
    EXPECT_FALSE(bench.page->toolbar()->isEnabled());
    EXPECT_FALSE(bench.page->galerieNouveauProjet());
}

TEST(EditorPage, QuestionMarkOpensTheHelpOnceAndEscapeClosesItFirst)
{
    PageBench bench;
    bench.selection.setSelectedElementIds({"a"});
    QWidget* stage = bench.page->viewport()->stage();
    QTest::keyClick(stage, '?');
    QPointer<ShortcutsModal> help = bench.page->shortcutsModal();
    ASSERT_FALSE(help.isNull());
    QTest::keyClick(help, '?');
    EXPECT_EQ(bench.page->findChildren<ShortcutsModal*>().size(), 1u);

    QTest::keyClick(help, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull());
    EXPECT_EQ(bench.selection.selectedElementIds(), (std::vector<std::string> {"a"}))
        << "the Escape that closed the help leaves the selection";
    QTest::keyClick(stage, Qt::Key_Escape);
    EXPECT_TRUE(bench.selection.selectedElementIds().empty());
}

} // namespace
} // namespace vellumo::test
