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

#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QToolButton>

namespace vellumo::test {
namespace {

// Fixture whose constructor publishes one collection, "boheme", with a plain piece and a generated
// background, then syncs it. The tests can therefore pick both pieces by id from the synced store.
// The editor document starts with no elements.
class ImageLibraryWiringTest : public LibraryTest
{
public:
    ImageLibraryWiringTest()
    {
        test::translations().changeLanguage(QStringLiteral("fr"));
        // The second piece carries a generated background description and no picture. Its "type"
        // and "couleur" values are the ones the second pick below expects on the canvas as
        // backgroundFill and backgroundColor.
        std::vector<FakeCatalogue::Piece> pieces = {FakeCatalogue::piece(QStringLiteral("boheme_orn_1")),
            FakeCatalogue::generatedPiece(QStringLiteral("boheme_fond_rose"),
                Json::parse(R"({"type":"presque-plat","couleur":"#e3a7b0"})"))};
        catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("boheme"), pieces));
        catalogue.publish();
        // EXPECT rather than ASSERT because this runs in a constructor. A sync that does not
        // report "ok" fails here, before any test body looks pieces up.
        EXPECT_EQ(valueOf(loader.syncCatalogFromRemote()).reason, QStringLiteral("ok"));
    }

    // The document the tools panel edits, from a 1800 × 1200 template with an empty element list.
    // That is why the first pick is detected by the list size reaching 1.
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
    // Parented to the window, so the window deletes the panel; the raw pointer is never freed
    // here.
    auto* tools = new ToolsPanel(editor.model, editor.selection, services, &window);
    window.setCentralWidget(tools);
    window.show();
    auto* button = tools->findChild<QToolButton*>(QStringLiteral("toolImage"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled()); // nothing registered yet

    ImageLibraryService::Dependencies deps;
    deps.library = &library;
    deps.catalogue = &context;
    deps.storage = &storage;
    deps.files = files;
    ImageLibraryService service(deps);
    // Registering is what enables the button. The window is passed as the parent, which is why the
    // dialog is later looked up among the window's children.
    service.registerWith(launcher, &window);
    EXPECT_TRUE(button->isEnabled());

    button->click();
    ImageLibraryModal* modal = window.findChild<ImageLibraryModal*>();
    ASSERT_TRUE(modal);
    modal->pick(*valueOf(elements.getElement(QStringLiteral("boheme_orn_1"))));
    // Placing an image is asynchronous, so the test polls the document for up to 10 s instead of
    // checking right after the pick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.doc().elements.size() == 1; }, 10000));
    const Element& image = editor.doc().elements.front();
    EXPECT_EQ(jsonStringOr(image.toJson(), "catalogElementId", ""), "boheme_orn_1");

    modal->pick(*valueOf(elements.getElement(QStringLiteral("boheme_fond_rose"))));
    // No wait here: a generated background adds no element and is already on the canvas right
    // after the pick returns.
    EXPECT_EQ(jsonStringOr(editor.doc().canvas.toJson(), "backgroundFill", ""), "presque-plat");
    EXPECT_EQ(jsonStringOr(editor.doc().canvas.toJson(), "backgroundColor", ""), "#e3a7b0");

    // Closing lets the panel open it again.
    modal->close();
    // Flushes any deleteLater issued when the dialog closed. The dialog found after the next click
    // then comes from the reopened library.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    button->click();
    EXPECT_TRUE(window.findChild<ImageLibraryModal*>());
}

// Each page keeps the placements its library prepared: a page opened after
// another, over a catalogue whose picture changed since, places the
// picture it finds, not the one the other page prepared.
TEST_F(ImageLibraryWiringTest, ANewPageDoesNotPlaceWhatAnotherPagePrepared)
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
    ImageLibraryService::Dependencies deps;
    deps.library = &library;
    deps.catalogue = &context;
    deps.storage = &storage;
    deps.files = files;
    const QString id = QStringLiteral("boheme_orn_1");

    // Registers the given service, opens the dialog, picks the same piece and waits until the
    // document holds count elements. It then closes and flushes deletion so the next page starts
    // without a dialog. An ASSERT failing inside only leaves the lambda.
    const auto pickOnce = [&](ImageLibraryService& service, size_t count) {
        service.registerWith(launcher, &window);
        button->click();
        ImageLibraryModal* modal = window.findChild<ImageLibraryModal*>();
        ASSERT_TRUE(modal);
        modal->pick(*valueOf(elements.getElement(id)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.doc().elements.size() == count; }, 10000));
        modal->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    {
        // Scoped so the first service is destroyed before the second one is built over the same
        // launcher.
        ImageLibraryService first(deps);
        pickOnce(first, 1);
    }
    // The mirrored picture is another one by the time the next page opens.
    QImage other(7, 3, QImage::Format_ARGB32);
    other.fill(Qt::darkGreen);
    const QString file = mirror(QStringLiteral("collections/boheme/") + id + QStringLiteral(".png"));
    ASSERT_TRUE(QFile::exists(file));
    // Overwrites the mirrored file with a 7 × 3 picture. A second placement that reused what the
    // first page prepared would carry the same src as the first element.
    ASSERT_TRUE(other.save(file, "PNG"));
    {
        ImageLibraryService second(deps);
        pickOnce(second, 2);
    }
    const std::string before = jsonStringOr(editor.doc().elements[0].toJson(), "src", "");
    const std::string after = jsonStringOr(editor.doc().elements[1].toJson(), "src", "");
    EXPECT_FALSE(after.empty());
    EXPECT_NE(after, before);
}

} // namespace vellumo::test
