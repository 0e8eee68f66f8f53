/*
 * Checks the undo history in two layers: the generic History value stack, exercised here with int
 * states, and HistoryModel, which holds Template documents and reports changes through Qt signals.
 * The History cases pin down the 50-state cap, the loss of the redo branch when a new commit
 * follows an undo, live states set without history that undo or redo discard before moving, and
 * reset to a single state. The HistoryModel case counts currentChanged and undoRedoChanged
 * emissions with QSignalSpy to show which calls announce a new current document and which change
 * undo or redo availability.
 */
#include "editor/state/History.h"
#include "editor/state/HistoryModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vellumo;

TEST(History, KeepsTheLatestFiftyStates)
{
    // Sixty commits after the initial 0 make 61 states; only the last 50 are expected to remain,
    // so states 0 to 10 are dropped and index 49 holds 60.
    History<int> h(0);
    for (int i = 1; i <= 60; ++i)
        h.set(i);
    EXPECT_EQ(h.historyLength(), 50u);
    EXPECT_EQ(h.currentIndex(), 49u);
    EXPECT_EQ(h.current(), 60);
    // Forty-nine undos walk from index 49 down to index 0, the oldest kept state, which is 11.
    for (int i = 0; i < 49; ++i) {
        ASSERT_TRUE(h.canUndo()) << i;
        h.undo();
    }
    EXPECT_EQ(h.current(), 11);
    EXPECT_FALSE(h.canUndo());
    h.undo();   // the 50th does nothing
    EXPECT_EQ(h.current(), 11);
    // The index stays at 0 instead of going below the first kept state.
    EXPECT_EQ(h.currentIndex(), 0u);
}

TEST(History, CommitAfterUndoDropsTheRedoBranch)
{
    History<int> h(0);
    h.set(1);
    h.set(2);
    h.set(3);
    h.undo();
    h.undo();
    ASSERT_TRUE(h.canRedo());
    // Committing 10 while standing on state 1 discards 2 and 3, leaving 0, 1, 10 with a length of
    // 3.
    h.set(10);
    EXPECT_FALSE(h.canRedo());
    EXPECT_EQ(h.historyLength(), 3u);
    h.redo();
    EXPECT_EQ(h.current(), 10);
    h.undo();
    EXPECT_EQ(h.current(), 1);
    h.redo();
    EXPECT_EQ(h.current(), 10);
}

TEST(History, UndoDuringALiveChangeOnlyDropsIt)
{
    History<int> h(0);
    h.set(1);
    h.set(2);
    // Live values replace what is shown without adding a state: history still holds 0, 1, 2 at
    // index 2.
    h.setWithoutHistory(7);
    h.setWithoutHistory(8);
    EXPECT_EQ(h.current(), 8);
    EXPECT_EQ(h.historyLength(), 3u);   // live changes cost no step
    // The first undo only discards the live 8 and returns to the committed 2 at the same index;
    // only the second undo moves back.
    h.undo();
    EXPECT_EQ(h.current(), 2);
    EXPECT_EQ(h.currentIndex(), 2u);
    h.undo();
    EXPECT_EQ(h.current(), 1);

    // A live change then a commit: one step, the live state gone.
    h.setWithoutHistory(5);
    // The commit takes the place of the live 5 as a new state after 1, so a single undo lands on
    // 1.
    h.set(6);
    EXPECT_FALSE(h.hasLiveState());
    h.undo();
    EXPECT_EQ(h.current(), 1);

    // Redo drops a live state too.
    h.setWithoutHistory(9);
    // Redo first discards the live 9, then moves forward to the committed 6.
    h.redo();
    EXPECT_EQ(h.current(), 6);
}

TEST(History, ResetClearsUndoAndRedo)
{
    History<int> h(0);
    h.set(1);
    h.set(2);
    h.undo();
    h.setWithoutHistory(4);
    // Reset discards the past states, the redo state 2 and the live 4, leaving 42 as the sole
    // state.
    h.reset(42);
    EXPECT_EQ(h.current(), 42);
    EXPECT_FALSE(h.canUndo());
    EXPECT_FALSE(h.canRedo());
    EXPECT_EQ(h.historyLength(), 1u);
    EXPECT_EQ(h.currentIndex(), 0u);
}

TEST(HistoryModel, AnnouncesWhatChanged)
{
    auto doc = [](std::string name) {
        Template t;
        t.name = std::move(name);
        return t;
    };
    HistoryModel model(doc("a"), nullptr);
    // The two spies separate announcements of a new current document from changes to canUndo or
    // canRedo.
    QSignalSpy current(&model, &HistoryModel::currentChanged);
    QSignalSpy availability(&model, &HistoryModel::undoRedoChanged);

    model.undo();   // nothing to undo
    EXPECT_EQ(current.count(), 0);

    model.pushState(doc("b"));
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(availability.count(), 1);
    EXPECT_TRUE(model.canUndo());

    // A live change is announced as a new current document, but availability is unchanged because
    // undo was already possible.
    model.setWithoutHistory(doc("c"));
    EXPECT_EQ(model.current().name, "c");
    EXPECT_EQ(current.count(), 2);
    EXPECT_EQ(availability.count(), 1);

    model.undo();   // drops the live state
    EXPECT_EQ(model.current().name, "b");
    EXPECT_EQ(current.count(), 3);
    model.undo();
    EXPECT_EQ(model.current().name, "a");
    EXPECT_EQ(availability.count(), 2);   // canUndo off, canRedo on

    // Resetting with a new template also drops the redo step back to b, leaving one state.
    model.resetWithTemplate(doc("d"));
    EXPECT_EQ(model.current().name, "d");
    EXPECT_FALSE(model.canRedo());
    EXPECT_EQ(model.historyLength(), 1u);
}
