// The home screen's own dialogs, open and left alone, lay nothing out again:
// each opened in a window small enough for its content to scroll.

#include "core/Futures.h"
#include "home/ApercuGrandModal.h"
#include "home/RangerDossierPrompt.h"
#include "projects/ProjectTags.h"
#include "support/DialogChecks.h"
#include "support/WindowFixture.h"

namespace vellumo::test {
namespace {

using HomeModalsIdle = ScratchRootTest;

// The dialogs are built with French texts, so their layout is checked at the lengths of that
// language.
TEST_F(HomeModalsIdle, EveryDialogIsQuietWhileNothingChanges)
{
    test::translations().changeLanguage(QStringLiteral("fr"));
    std::vector<ProjectEntry> library;
    // Thirty entries, each tagged with its own folder, give the folder prompt more rows than fit
    // in a window 320 pixels high.
    for (int i = 0; i < 30; ++i) {
        ProjectEntry e;
        e.id = QStringLiteral("p%1").arg(i);
        e.name = e.id;
        e.tags = {tagDossier(QStringLiteral("Dossier %1").arg(i))};
        library.push_back(e);
    }
    // Each pair names a dialog and a factory that opens it over the given window and returns its
    // frame to expectQuietWhileIdle.
    const std::vector<std::pair<QString, std::function<ModalFrame*(QWidget*)>>> dialogsToOpen = {
        {QStringLiteral("large preview"), [](QWidget* window) {
             ApercuGrandProps props;
             props.nom = QStringLiteral("Mariage");
             // The loader and the renderer both return futures that are already finished, a
             // 1200×1800 canvas and a red image of the same size, so the preview shows content at
             // once.
             props.charger = [] {
                 Template t;
                 t.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800})"));
                 return readyFuture(t);
             };
             props.render = [](const Template&, const RenderOptions&) {
                 QImage image(1200, 1800, QImage::Format_ARGB32);
                 image.fill(Qt::red);
                 return readyFuture(image);
             };
             return ApercuGrandModal::open(window, std::move(props));
         }},
        {QStringLiteral("file in a folder"), [&](QWidget* window) {
             // The prompt is built from the library vector captured by reference, so the factory
             // must run while this test body is still alive.
             auto* prompt = new RangerDossierPrompt({library, std::nullopt, {}, {}});
             prompt->openOver(window);
             return prompt;
         }},
    };
    expectQuietWhileIdle(dialogsToOpen, QSize(900, 320));
}

} // namespace
} // namespace vellumo::test
