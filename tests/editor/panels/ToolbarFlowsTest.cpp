/*
 * Tests two toolbar flows. HiddenCheckTest builds a document with one hidden and one shown shape,
 * and an ExportFlow whose questions appear in a ConfirmSlot over the fixture's page. It checks
 * that afterHiddenCheck asks before running its action while any element is hidden. A newer
 * request replaces the pending question, and cancelling drops the action. With nothing hidden, the
 * action runs at once. PublishButtonLook checks publishButtonLook against a table of settings,
 * pending links, content types and dialog registration.
 */
#include "editor/panels/ExportFlow.h"
#include "editor/panels/PublishFlow.h"
#include "editor/panels/ToolbarWidgets.h"
#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"
#include "ToolbarFakes.h"

#include <QPushButton>

namespace vellumo::test {
namespace {

class HiddenCheckTest : public WindowFixture
{
protected:
    // One shape hidden, one shown.
    EditorDocument doc {makeTemplate(Json::parse(R"({"width":100,"height":100})"),
        {elementRecord("a", "shape", 1, Json {{"hidden", true}}), elementRecord("b", "shape", 2)})};
    FakeProject project;
    // Over the fixture's page, made in SetUp.
    std::unique_ptr<ConfirmSlot> slot;
    // The flow is given doc.model, project and *slot. It is declared after them, so it is
    // destroyed first.
    std::unique_ptr<ExportFlow> flow;
    QStringList ran;

    // The page only exists after WindowFixture::SetUp, so slot and flow are built here, not in
    // their initialisers.
    void SetUp() override
    {
        WindowFixture::SetUp();
        slot = std::make_unique<ConfirmSlot>(page);
        flow = std::make_unique<ExportFlow>(doc.model, project, PngExportServices {}, *slot, page);
    }
    ConfirmModal* question() const { return slot->current(); }

    // Each action appends its name to ran, so a test sees which actions ran and in what order.
    std::function<void()> record(const char* what)
    {
        return [this, what] { ran << QString::fromLatin1(what); };
    }
};

TEST_F(HiddenCheckTest, OnlyTheActionOfTheQuestionAnsweredRuns)
{
    // A second request replaces the first question: confirming runs the
    // second action alone.
    flow->afterHiddenCheck(record("export"));
    // A QPointer goes null if the first question is deleted, so it can still be checked safely
    // after being replaced.
    QPointer<ConfirmModal> first = question();
    ASSERT_TRUE(first);
    flow->afterHiddenCheck(record("publish"));
    settle();
    // Passes whether the replaced question was deleted or only hidden.
    EXPECT_FALSE(first && first->isVisible());
    ASSERT_TRUE(question());
    QTest::mouseClick(question()->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(ran, QStringList {QStringLiteral("publish")});
    EXPECT_FALSE(question());

    // A cancel drops the action; nothing runs later either.
    ran.clear();
    flow->afterHiddenCheck(record("export"));
    QTest::mouseClick(question()->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(question());

    // Nothing hidden: no question.
    doc.model.updateElement("a", Patch().set("hidden", false));
    flow->afterHiddenCheck(record("export"));
    EXPECT_EQ(ran, QStringList {QStringLiteral("export")});
    EXPECT_FALSE(question());
}

TEST(PublishButtonLook, FollowsTheSettingTheLinkTheContentAndTheDialog)
{
    struct Case
    {
        const char* what;
        bool enabled;
        bool pending;
        ContentType type;
        bool dialog;
        bool visible;
        bool highlighted;
        bool usable;
        const char* tip;
    };
    // Traced cases: publishing off with no link keeps the button hidden. A pending link shows and
    // highlights it even when publishing is off. A screen link is shown and highlighted but
    // disabled, with an explanatory tip. A missing dialog leaves it visible but neither
    // highlighted nor usable.
    const Case cases[] = {
        {"off, no link", false, false, ContentType::Layout, true, false, false, true, ""},
        {"link while off", false, true, ContentType::Video, true, true, true, true, "Publier vers Gala"},
        {"link for a screen", true, true, ContentType::Screen, true, true, true, false, "Publication des écrans à venir"},
        {"dialog not registered", true, false, ContentType::Layout, false, true, false, false, ""},
    };
    for (const Case& c : cases) {
        const PublishButtonLook look = publishButtonLook(
            c.enabled, c.pending ? std::optional(QStringLiteral("Gala")) : std::nullopt, c.type, c.dialog);
        EXPECT_EQ(look.visible, c.visible) << c.what;
        EXPECT_EQ(look.highlighted, c.highlighted) << c.what;
        EXPECT_EQ(look.enabled, c.usable) << c.what;
        // An empty tip in the table means the tooltip text is expected to be empty.
        EXPECT_EQ(look.toolTip.text(), QString::fromUtf8(c.tip)) << c.what;
    }
}

} // namespace
} // namespace vellumo::test
