/*
 * Tests HomeBulkDeletion, which removes a set of selected projects using the store, list model and
 * multi-selection supplied by the home-flow fixture. Each test saves projects, lists them again
 * into the model, selects some, then runs a deletion. The fixture counts `finished` signals and
 * records every `runningChanged` value, so the tests can wait for the end of one run and check
 * that it ran once. Files present go to the trash, rows whose file is missing leave only the
 * index, and a failed project stays selected.
 */
#include "home/HomeBulkDeletion.h"

#include "HomeFlowTestSupport.h"

#include "controls/MultiSelection.h"
#include "support/LogCapture.h"

namespace vellumo::test {
namespace {

class HomeBulkDeletionTest : public HomeFlowTest
{
protected:
    // The visible ids must be set before entering selection mode, and each toggle then adds one
    // id.
    void select(const QStringList& ids)
    {
        selection.setVisibleIds(model.filteredIds());
        selection.enterSelection();
        for (const QString& id : ids)
            selection.toggle(id);
    }

    // Deletes `ids` and waits for the end of the run.
    void deleteAll(const QStringList& ids)
    {
        // The count is taken before starting, so the wait ends on this run's `finished` and not on
        // an earlier one.
        const int before = ends;
        deletion.start(ids);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ends > before; }, 10000));
    }

    void SetUp() override
    {
        HomeFlowTest::SetUp();
        // The deletion object itself is the context, so these connections go away along with it.
        QObject::connect(&deletion, &HomeBulkDeletion::finished, &deletion, [this] { ++ends; });
        QObject::connect(&deletion, &HomeBulkDeletion::runningChanged, &deletion,
            [this](bool running) { states.push_back(running); });
    }

    MultiSelection selection;
    // Declared after `selection` because members are built in declaration order, and the deletion
    // holds references to the base's store and model and to this selection.
    HomeBulkDeletion deletion {projets, model, selection};
    int ends = 0;
    std::vector<bool> states;
};

TEST_F(HomeBulkDeletionTest, PresentFilesGoToTheTrashAndMissingOnesLeaveTheIndex)
{
    saveProject("p1", "Un");
    const QString gone = saveProject("p2", "Deux");
    saveProject("p3", "Trois");
    // Removing p2's file makes its row "file missing" once the list is read again.
    ASSERT_TRUE(QFile::remove(gone));
    listAgain([&] { return model.rows().size() == 3; });
    ASSERT_TRUE(model.find("p2")->entry.file_missing);
    select({"p1", "p2"});

    deleteAll({"p1", "p2"});
    // Exactly one run: running turned on, then off. The selection mode is left once everything is
    // deleted.
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(deletion.running());
    EXPECT_FALSE(selection.selectionMode());
    const auto trashed = wait(projets.listerCorbeille());
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].id, QStringLiteral("p1"));
    EXPECT_FALSE(stored("p2"));
    EXPECT_TRUE(stored("p3"));
    // The list is asked again.
    listAgain([&] { return model.rows().size() == 1; });
}

TEST_F(HomeBulkDeletionTest, AFailureKeepsItsProjectSelectedAndTheOthersGo)
{
    for (const auto& [id, name] : {std::pair{"p1", "Un"}, {"p2", "Deux"}, {"p3", "Trois"}})
        saveProject(id, name);
    listAgain([&] { return model.rows().size() == 3; });
    select({"p1", "p2", "p3"});
    // Fails any rename, no-replace rename or copy of a path containing "Deux", so p2's file cannot
    // be moved whichever way the move is attempted.
    files->fault = [](FileOp op, const QString& path, const QString&) {
        if ((op == FileOp::Rename || op == FileOp::RenameNoReplace || op == FileOp::Copy) && path.contains("Deux"))
            throw ioFailure(QStringLiteral("fichier verrouillé"));
    };
    LogCapture log;
    deleteAll(selection.selectedIds());
    EXPECT_TRUE(selection.selectionMode());
    // p2 stays selected and selection mode stays on, while p1 and p3 reach the trash and one log
    // line names p2.
    EXPECT_EQ(selection.selectedIds(), QStringList{"p2"});
    EXPECT_EQ(wait(projets.listerCorbeille()).size(), 2u);
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:Home] Suppression groupee echouee pour p2")), 1);
}

TEST_F(HomeBulkDeletionTest, ADeletionAskedDuringARunIsIgnored)
{
    saveProject("p1", "Un");
    saveProject("p2", "Deux");
    listAgain([&] { return model.rows().size() == 2; });
    select({"p1"});
    deletion.start({"p1"});
    ASSERT_TRUE(deletion.running());
    // Asked while the first run is still going, so it must be ignored.
    deletion.start({"p2"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 10000));
    // Extra time for a wrongly queued second run to finish before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(stored("p2"));
    // Once ended, a new run starts.
    deleteAll({"p2"});
    EXPECT_FALSE(stored("p2"));
}

} // namespace
} // namespace vellumo::test
