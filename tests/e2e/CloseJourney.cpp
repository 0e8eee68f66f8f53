// Closing window `main` with unsaved changes: cancelling the question keeps
// the window and the changes; confirming ends the program with 0 (the
// executable's main checks the exit code once the journey returns).

#include "E2e.h"

#include "editor/page/EditorPage.h"
#include "editor/state/TemplateModel.h"
#include "kit/ConfirmModal.h"
#include "home/HomePage.h"
#include "projects/open/ProjectModel.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::e2e;

TEST(Close, UnsavedChangesAskFirstCancelKeepsTheWindowConfirmEnds)
{
    World& w = world();
    declineConsentIfAsked();
    ASSERT_TRUE(waitFor([] { return screenAs<HomePage>() != nullptr; }));
    createBlankProject();
    click(find(QStringLiteral("toolPhotoZone")));
    ASSERT_TRUE(w.root->openProject().isDirty());
    const size_t elements = w.root->templates().currentTemplate().elements.size();

    w.window->close();
    ASSERT_TRUE(waitFor([] { return shownOverlay<ConfirmModal>() != nullptr; })) << "closed without asking";
    screenshotInEveryLook(QStringLiteral("asked"));
    click(shownOverlay<ConfirmModal>()->cancelButton());
    ASSERT_TRUE(waitFor([] { return shownOverlay<ConfirmModal>() == nullptr; }));
    // Whatever the answer queued has run.
    settle();
    ASSERT_TRUE(w.window);
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_TRUE(w.root->openProject().isDirty());
    EXPECT_EQ(w.root->templates().currentTemplate().elements.size(), elements);

    w.window->close();
    ASSERT_TRUE(waitFor([] { return shownOverlay<ConfirmModal>() != nullptr; }));
    click(shownOverlay<ConfirmModal>()->confirmButton());
    EXPECT_TRUE(waitFor([] { return !world().window || !world().window->isVisible(); })) << "the window stayed";
}
