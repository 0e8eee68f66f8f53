/*
 * Tests for two selection controls. The first drives a MultiSelection the way a list would: it
 * enters selection mode, sets which ids a search leaves visible, toggles ids, selects or deselects
 * all visible ones, and leaves the mode. It checks the picked order and that hidden picks survive
 * select-all. The second builds a SelectionBar from five translation keys and checks its count
 * label, delete button and select-all button in French. It also checks that a language switch
 * relabels the existing bar.
 */
#include "support/Translations.h"
#include "controls/MultiSelection.h"
#include "controls/SelectionBar.h"
#include "kit/I18n.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Turns Latin-1 literals into a QStringList in the given order, so expected selections read as
// short lists.
QStringList ids(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* id : list)
        out << QString::fromLatin1(id);
    return out;
}

} // namespace

TEST(MultiSelection, SelectAllWorksOnTheVisibleIdsOnly)
{
    MultiSelection s;
    QSignalSpy changed(&s, &MultiSelection::changed);
    EXPECT_FALSE(s.selectionMode());
    // An empty visible set does not count as all selected.
    EXPECT_FALSE(s.isAllVisibleSelected()); // nothing visible

    s.enterSelection();
    s.setVisibleIds(ids({"a", "b", "c"}));
    s.toggle(QStringLiteral("c"));
    s.toggle(QStringLiteral("a"));
    // The order is the order picked, not the visible order a, b, c.
    EXPECT_EQ(s.selectedIds(), ids({"c", "a"})); // in the order picked
    EXPECT_FALSE(s.isAllVisibleSelected());

    // A search hides a and c; select-all adds b only, then takes b away only.
    s.setVisibleIds(ids({"b"}));
    // Only b is visible, so select-all adds b after the earlier picks instead of reordering them.
    s.toggleSelectAllVisible();
    EXPECT_EQ(s.selectedIds(), ids({"c", "a", "b"}));
    EXPECT_TRUE(s.isAllVisibleSelected());
    // The second toggle finds every visible id selected, so it removes only b and leaves the
    // hidden c and a.
    s.toggleSelectAllVisible();
    EXPECT_EQ(s.selectedIds(), ids({"c", "a"}));

    s.toggle(QStringLiteral("c"));
    EXPECT_EQ(s.selectedIds(), ids({"a"}));
    // keepOnly takes the list as given: x was never picked yet is kept, and the repeated x appears
    // once.
    s.keepOnly(ids({"x", "a", "x"}));
    EXPECT_EQ(s.selectedIds(), ids({"x", "a"}));
    s.clear();
    EXPECT_TRUE(s.selectedIds().isEmpty());
    // Clearing empties the selection but stays in selection mode.
    EXPECT_TRUE(s.selectionMode());

    s.toggle(QStringLiteral("b"));
    // Leaving selection mode also drops the pending pick of b.
    s.exitSelection();
    EXPECT_FALSE(s.selectionMode());
    EXPECT_TRUE(s.selectedIds().isEmpty());
    EXPECT_GT(changed.count(), 0);
}

TEST(SelectionBar, ShowsTheCountAndEnablesDeleteByItOrByItsOwner)
{
    test::translations().changeLanguage(QStringLiteral("fr"));
    // The five keys are looked up in the current language, so the texts below are the French ones.
    SelectionBar bar({QStringLiteral("fonts.selectedCount"), QStringLiteral("fonts.selectAll"),
        QStringLiteral("fonts.deselectAll"), QStringLiteral("fonts.deleteSelected"), QStringLiteral("fonts.cancelSelection")});
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("0 sélectionnée(s)"));
    // With a count of zero the delete button starts disabled.
    EXPECT_FALSE(bar.deleteButton()->isEnabled()); // nothing selected

    bar.setCount(3);
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("3 sélectionnée(s)"));
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("3 sélectionnée(s)"));
    EXPECT_EQ(bar.deleteButton()->text(), QStringLiteral("Supprimer (3)"));
    EXPECT_TRUE(bar.deleteButton()->isEnabled());
    EXPECT_EQ(bar.toggleButton()->text(), QStringLiteral("Tout sélectionner"));
    bar.setAllSelected(true);
    EXPECT_EQ(bar.toggleButton()->text(), QStringLiteral("Tout désélectionner"));

    // true forces delete off whatever the count is; std::nullopt gives control back to the count,
    // which is 3 here.
    bar.setDeleteDisabled(true); // a delete running
    EXPECT_FALSE(bar.deleteButton()->isEnabled());
    bar.setDeleteDisabled(std::nullopt);
    EXPECT_TRUE(bar.deleteButton()->isEnabled());

    // The bar relabels itself on a language switch without a new setCount. The switch back
    // restores the French that other tests expect.
    test::translations().changeLanguage(QStringLiteral("en"));
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("3 selected"));
    test::translations().changeLanguage(QStringLiteral("fr"));
}
