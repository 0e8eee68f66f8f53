// The toolbar's own dialogs, open and left alone, lay nothing out again:
// each opened in a window small enough for its content to scroll.

#include "editor/panels/DuplicateFormatModal.h"
#include "editor/panels/FillPreviewsModal.h"
#include "support/DialogChecks.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"

namespace vellumo::test {
namespace {

Template oneZoneSheet()
{
    return makeTemplate(Json{{"width", 1200}, {"height", 1800}},
        {elementRecord("a", "photo_zone", 1, {{"x", 50}, {"y", 50}, {"width", 1100}, {"height", 1100}}),
            elementRecord("t", "text", 2)});
}

using ToolbarModalsIdle = ScratchRootTest;

TEST_F(ToolbarModalsIdle, EveryDialogIsQuietWhileNothingChanges)
{
    test::translations().changeLanguage(QStringLiteral("fr"));
    EditorDocument document(oneZoneSheet());
    const std::vector<std::pair<QString, std::function<ModalFrame*()>>> dialogsToOpen = {
        {QStringLiteral("duplicate to other formats"), [&] {
             DuplicateFormatProps props;
             props.source = document.model.currentTemplate();
             return new DuplicateFormatModal(std::move(props));
         }},
        {QStringLiteral("sample photos"), [&] {
             FillPreviewsProps props;
             props.document = &document.model;
             return new FillPreviewsModal(std::move(props));
         }},
    };
    expectQuietWhileIdle(dialogsToOpen, QSize(900, 500));
}

} // namespace
} // namespace vellumo::test
