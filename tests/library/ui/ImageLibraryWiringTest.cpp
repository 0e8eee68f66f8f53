// The dialog as the editor reaches it: the tools panel's image button opens
// it through the launcher, and what is picked lands in the document.

#include "support/Translations.h"
#include "LibraryTestSupport.h"

#include "editor/launchers/PanelServices.h"
#include "editor/panels/ToolsPanel.h"
#include "kit/I18n.h"
#include "kit/OverlayHost.h"
#include "library/LibraryTags.h"
#include "library/ui/ImageLibraryService.h"
#include "support/EditorDocument.h"

#include <QMainWindow>
#include <QToolButton>

namespace vellumo::test {
namespace {

class ImageLibraryWiringTest : public LibraryTest
{
public:
    ImageLibraryWiringTest()
    {
        test::translations().changeLanguage(QStringLiteral("fr"));
        PlacementCache::shared().clear();
        std::vector<FakeCatalogue::Piece> pieces = {FakeCatalogue::piece(QStringLiteral("boheme_orn_1")),
            FakeCatalogue::generatedPiece(QStringLiteral("boheme_fond_rose"),
                Json::parse(R"({"type":"presque-plat","couleur":"#e3a7b0"})"))};
        catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("boheme"), pieces));
        catalogue.publish();
        EXPECT_EQ(valueOf(loader.syncCatalogFromRemote()).reason, QStringLiteral("ok"));
    }

    EditorDocument editor {makeTemplate({{"width", 1800}, {"height", 1200}}, {})};
};

} // namespace

TEST_F(ImageLibraryWiringTest, ToolsPanelOpensTheLibraryAndPicksLandInTheDocument)
{
    QMainWindow window;
    window.resize(1200, 800);
    ImageLibraryLauncher launcher;
    PanelServices services;
    services.imageLibrary = &launcher;
    auto* tools = new ToolsPanel(editor.model, editor.selection, services, &window);
    window.setCentralWidget(tools);
    window.show();
    auto* button = tools->findChild<QToolButton*>(QStringLiteral("toolImage"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled()); // nothing registered yet

    ImageLibraryService::Dependencies deps;
    deps.library = &library;
    deps.catalogue = &context;
    deps.files = files;
    ImageLibraryService service(deps);
    service.registerWith(launcher, &window);
    EXPECT_TRUE(button->isEnabled());

    button->click();
    ImageLibraryModal* modal = window.findChild<ImageLibraryModal*>();
    ASSERT_TRUE(modal);
    modal->pick(*valueOf(elements.getElement(QStringLiteral("boheme_orn_1"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.doc().elements.size() == 1; }, 10000));
    const Element& image = editor.doc().elements.front();
    EXPECT_EQ(jsonStringOr(image.toJson(), "catalogElementId", ""), "boheme_orn_1");

    modal->pick(*valueOf(elements.getElement(QStringLiteral("boheme_fond_rose"))));
    EXPECT_EQ(jsonStringOr(editor.doc().canvas.toJson(), "backgroundFill", ""), "presque-plat");
    EXPECT_EQ(jsonStringOr(editor.doc().canvas.toJson(), "backgroundColor", ""), "#e3a7b0");

    // Closing lets the panel open it again.
    modal->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    button->click();
    EXPECT_TRUE(window.findChild<ImageLibraryModal*>());
}

} // namespace vellumo::test
