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
    std::vector<std::unique_ptr<QWidget>> windows;
    RelayoutWatch watch;
    for (const auto& [name, make] : dialogsToOpen) {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->resize(900, 500);
        windows.back()->show();
        ModalFrame* dialog = make();
        dialog->openOver(windows.back().get());
        QTest::qWait(50);
        watch.watch(name, dialog);
    }
    const QMap<QString, int> counted = watch.idleFor();
    for (auto it = counted.begin(); it != counted.end(); ++it)
        EXPECT_EQ(it.value(), 0) << it.key().toStdString() << ": layout requests and resizes while idle";
    windows.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace vellumo::test
