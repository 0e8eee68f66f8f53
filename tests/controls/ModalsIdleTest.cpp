// The dialogs of this folder, open and left alone, lay nothing out again:
// each is opened in a window small enough for its longest content to scroll.

#include "controls/FontsModal.h"
#include "controls/GradientModal.h"
#include "controls/SharePreviewModal.h"
#include "controls/ShortcutsModal.h"
#include "controls/StatusBadge.h"
#include "core/Futures.h"
#include "platform/DialogService.h"
#include "support/DialogChecks.h"
#include "support/WindowFixture.h"

#include "FontFixtures.h"
#include "FontLibraryHarness.h"

#include <QBuffer>

namespace vellumo::test {
namespace {

QByteArray tallPng()
{
    QImage image(QSize(120, 180), QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

using ModalsIdle = ScratchRootTest;

TEST_F(ModalsIdle, EveryDialogIsQuietWhileNothingChanges)
{
    test::translations().changeLanguage(QStringLiteral("fr"));
    FontLibraryHarness fonts;
    for (int i = 0; i < 40; ++i)
        fonts.storedFile(QStringLiteral("Police-%1.ttf").arg(i), liberationFont("LiberationSans-Regular.ttf"));
    QFuture<void> started = fonts.library.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.isFinished(); }, 10000));
    DialogService dialogs(fonts.capabilities, fonts.grants, nullptr);

    Template document;
    document.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800})"));
    SharePreviewProps preview;
    preview.document = document;
    preview.render = [](const Template&, const RenderOptions&) { return readyFuture(tallPng()); };

    const std::vector<std::pair<QString, std::function<ModalFrame*()>>> dialogsToOpen = {
        {QStringLiteral("shortcuts"), [] { return new ShortcutsModal({}); }},
        {QStringLiteral("fonts"), [&] { return new FontsModal(fonts.library, dialogs, fonts.faces, {}); }},
        {QStringLiteral("share preview"), [&] { return new SharePreviewModal(preview); }},
        {QStringLiteral("gradient"), [] { return new GradientModal(Json(), true, {}); }},
        {QStringLiteral("status"), [] { return new StatusConfirm({}, {}); }},
    };
    expectQuietWhileIdle(dialogsToOpen, QSize(900, 500));
}

} // namespace
} // namespace vellumo::test
