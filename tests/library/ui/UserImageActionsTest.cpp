// The user's image actions without the dialog: what each writes, and a bulk
// delete that keeps what could not be deleted.

#include "LibraryTestSupport.h"

#include "library/LibraryFolders.h"
#include "library/ui/UserImageActions.h"

namespace vellumo::test {
namespace {

// Fixture on LibraryTest whose helpers write a user ornament through the elements store and read
// it back, so each test starts from a row the store itself produced rather than a hand-built
// value.
class UserImageActionsTest : public LibraryTest
{
public:
    // Upserts a 300 by 200 user ornament whose name equals its id and whose file sits in the
    // elements folder, waits for the write, then returns the stored copy; the dereference assumes
    // the upsert succeeded.
    LibraryElement stored(const QString& id)
    {
        LibraryElement e;
        e.id = id;
        e.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
        e.kind = QString::fromLatin1(ELEMENT_KIND_ORNAMENT);
        e.name = id;
        e.width = 300;
        e.height = 200;
        e.file_path = getMesElementsDir() + QLatin1Char('/') + id + QStringLiteral(".png");
        waitDone(elements.upsertElement(e));
        return *valueOf(elements.getElement(id));
    }
    // Gives an empty optional once the element is gone, which is how removals are checked below.
    std::optional<LibraryElement> reread(const QString& id) { return valueOf(elements.getElement(id)); }
};

// retypedElement works on a plain value without the store: leaving the background kind drops the
// orientation, and coming back derives it from the proportions, 100 wide by 300 high giving
// portrait; with no width no orientation can be derived.
TEST(UserImageRetype, BackgroundsTakeTheOrientationOfTheirProportions)
{
    LibraryElement e;
    e.kind = QString::fromLatin1(ELEMENT_KIND_BACKGROUND);
    e.width = 100;
    e.height = 300;
    e.orientation = QStringLiteral("portrait");
    const LibraryElement ornament = retypedElement(e, QString::fromLatin1(ELEMENT_KIND_ORNAMENT));
    EXPECT_EQ(ornament.kind, QString::fromLatin1(ELEMENT_KIND_ORNAMENT));
    EXPECT_FALSE(ornament.orientation.has_value());
    const LibraryElement background = retypedElement(ornament, QString::fromLatin1(ELEMENT_KIND_BACKGROUND));
    EXPECT_EQ(background.orientation, QStringLiteral("portrait"));
    LibraryElement unsized = ornament;
    unsized.width.reset();
    EXPECT_FALSE(retypedElement(unsized, QString::fromLatin1(ELEMENT_KIND_BACKGROUND)).orientation.has_value());
}

// Each action is awaited by counting the changed signal, so the count also fixes the order of
// writes: rename makes it 1, retag 2, the retype to background 3 and the removal 4.
TEST_F(UserImageActionsTest, EachActionWritesItsChangeThenSaysSo)
{
    const LibraryElement e = stored(QStringLiteral("mienne"));
    UserImageActions actions(&elements);
    int changes = 0;
    QObject::connect(&actions, &UserImageActions::changed, [&] { ++changes; });
    bool written = false;
    // The callback passed to rename must already have run by the time changed is emitted.
    actions.rename(e, QStringLiteral("Couronne"), [&] { written = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));
    EXPECT_TRUE(written);
    EXPECT_EQ(reread(e.id)->name, QStringLiteral("Couronne"));

    // Retag is given the re-read element, so the name check below shows the new tags did not put
    // back the old name.
    actions.retag(*reread(e.id), {QStringLiteral("fleurs")}, {QStringLiteral("mariage Léa")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 10000));
    EXPECT_EQ(reread(e.id)->tags, QStringList {QStringLiteral("fleurs")});
    EXPECT_EQ(reread(e.id)->free_tags, QStringList {QStringLiteral("mariage Léa")});
    EXPECT_EQ(reread(e.id)->name, QStringLiteral("Couronne"));

    actions.changeType(*reread(e.id), QString::fromLatin1(ELEMENT_KIND_ORNAMENT)); // already one: nothing written
    actions.changeType(*reread(e.id), QString::fromLatin1(ELEMENT_KIND_BACKGROUND));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 3; }, 10000));
    // After the count reaches three, the short wait gives any late signal from the no-op retype
    // time to arrive; the count must still be three.
    QTest::qWait(50);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(reread(e.id)->kind, QString::fromLatin1(ELEMENT_KIND_BACKGROUND));
    // Landscape follows from the stored 300 by 200 proportions, the same rule the retype test
    // shows for portrait.
    EXPECT_EQ(reread(e.id)->orientation, QStringLiteral("landscape"));

    actions.remove(e.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 4; }, 10000));
    EXPECT_FALSE(reread(e.id).has_value());
}

// A trigger aborts the delete of b only, so the bulk delete must go on to c and report b alone
// through bulkDeleteFinished.
TEST_F(UserImageActionsTest, BulkDeleteGoesOnPastAFailureAndReportsIt)
{
    for (const char* id : {"a", "b", "c"})
        stored(QString::fromLatin1(id));
    onLibrary([](Database& db) {
        db.exec(QStringLiteral("CREATE TRIGGER refuse_b BEFORE DELETE ON elements WHEN old.id = 'b' "
                               "BEGIN SELECT RAISE(ABORT, 'suppression refusee'); END"));
    });
    UserImageActions actions(&elements);
    std::optional<QStringList> failed;
    QObject::connect(&actions, &UserImageActions::bulkDeleteFinished, [&](const QStringList& ids) { failed = ids; });
    LogCapture log;
    actions.removeAll({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_TRUE(actions.isDeleting());
    // This call comes while the first bulk delete is running and is expected to be ignored; the
    // outcome still lists only b.
    actions.removeAll({QStringLiteral("c")}); // one bulk delete at a time
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.has_value(); }, 10000));
    EXPECT_FALSE(actions.isDeleting());
    EXPECT_EQ(*failed, QStringList {QStringLiteral("b")});
    EXPECT_FALSE(reread(QStringLiteral("a")).has_value());
    EXPECT_TRUE(reread(QStringLiteral("b")).has_value());
    EXPECT_FALSE(reread(QStringLiteral("c")).has_value());
    // The failure is logged once for the whole batch, not once per id.
    EXPECT_EQ(log.count(QStringLiteral("[ImageLibraryModal] Suppression groupée échouée pour")), 1);

    // Nothing selected: it ends at once.
    failed.reset();
    // An empty selection emits bulkDeleteFinished with an empty list before returning, so no wait
    // is needed.
    actions.removeAll({});
    EXPECT_EQ(failed, QStringList {});
}

} // namespace
} // namespace vellumo::test
