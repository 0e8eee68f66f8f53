// The keyboard shortcuts help: its sections, rows and key caps, and how it
// closes.

#include "controls/Shortcuts.h"
#include "controls/ShortcutsModal.h"
#include "kit/InfoTooltip.h"
#include "support/DialogChecks.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vellumo {
namespace {

// Gathers the text of every label under the widget named "shortcutKeys-<id>" whose class property
// starts with "shortcut-key", in findChildren order. A label whose class is exactly
// "shortcut-key-wide" gets "[wide]" appended, so one list shows both the caps and their width.
QStringList capsOf(const ShortcutsModal& modal, const QString& id)
{
    QStringList caps;
    const QWidget* keys = modal.findChild<QWidget*>(QStringLiteral("shortcutKeys-") + id);
    // With no keys widget for that id, the result is an empty list, so a missing row fails the
    // comparison instead of crashing the test.
    if (!keys)
        return caps;
    // The prefix test matches both "shortcut-key" and "shortcut-key-wide"; any other label in the
    // row is skipped.
    for (const QLabel* label : keys->findChildren<QLabel*>())
        if (label->property("class").toString().startsWith(QLatin1String("shortcut-key")))
            caps << label->text() + (label->property("class") == QStringLiteral("shortcut-key-wide") ? "[wide]" : "");
    return caps;
}

TEST(ShortcutsModal, ListsTheGroupsInOrderWithTheirEntries)
{
    // Import/export is on and the platform is not a Mac, so the "open" row is present and
    // modifiers read as "Ctrl".
    ShortcutsModal modal({.importExportEnabled = true, .mac = false, .onClose = {}});
    EXPECT_EQ(modal.groupKeys(), (QStringList {"shortcuts.groups.file", "shortcuts.groups.edit",
                                     "shortcuts.groups.selection", "shortcuts.groups.mouse", "shortcuts.groups.crop"}));
    QStringList all;
    // With import on, every entry of SHORTCUTS appears as a row, in the list's own order.
    for (const ShortcutEntry& e : SHORTCUTS)
        all << e.id;
    EXPECT_EQ(modal.rowIds(), all);
    EXPECT_EQ(modal.rowIds().indexOf("open"), 2) << "under file, after save";

    // Each modifier and the key is a cap of its own, but "Shift+Fleches" is a single wide cap.
    EXPECT_EQ(capsOf(modal, "duplicateProject"), (QStringList {"Ctrl", "Shift", "S"}));
    EXPECT_EQ(capsOf(modal, "delete"), (QStringList {"Suppr"}));
    EXPECT_EQ(capsOf(modal, "moveArrowsShift"), (QStringList {"Shift+Fleches[wide]"}));

    QStringList withInfo;
    for (const InfoTooltip* info : modal.findChildren<InfoTooltip*>())
        withInfo << info->objectName();
    // Sorting makes the check independent of findChildren order; only these four rows carry an
    // info tooltip.
    withInfo.sort();
    EXPECT_EQ(withInfo, (QStringList {"shortcutInfo-delete", "shortcutInfo-moveArrowsShift", "shortcutInfo-redo",
                            "shortcutInfo-selectAll"}));
}

TEST(ShortcutsModal, LeavesOutOpenWithoutImportAndShowsCommandOnAMac)
{
    ShortcutsModal modal({.importExportEnabled = false, .mac = true, .onClose = {}});
    // Without import/export the "open" row is dropped entirely, not just hidden.
    EXPECT_EQ(modal.rowIds().indexOf("open"), -1);
    EXPECT_EQ(modal.rowIds().first(), QStringLiteral("duplicateProject"));
    // On a Mac the Ctrl modifier is shown as the command sign.
    EXPECT_EQ(capsOf(modal, "save"), (QStringList {"\u2318", "S"}));
    EXPECT_EQ(capsOf(modal, "showShortcuts"), (QStringList {"?"}));
}

TEST(ShortcutsModal, EscapeOrAClickOutsideCloses)
{
    // The same scenario runs twice: it closes once with Escape, and once with a click at (5, 5),
    // which lands outside the box.
    for (bool byEscape : {true, false}) {
        QWidget window;
        window.resize(1000, 700);
        window.show();
        // Counting onClose calls, and expecting exactly 1, shows that one close calls the callback
        // once.
        int closed = 0;
        // The QPointer becomes null when the modal is deleted, so the test can check its
        // self-deletion without a dangling pointer.
        QPointer<ShortcutsModal> modal = new ShortcutsModal({.importExportEnabled = true, .mac = false,
            .onClose = [&] { ++closed; }});
        modal->openOver(&window);
        // Pending events are processed so the box has its final size before it is measured.
        QCoreApplication::processEvents();
        EXPECT_LE(modal->box()->width(), ShortcutsModal::MAX_WIDTH);
        // The box height is capped at MAX_HEIGHT_RATIO of the 700-pixel window height, truncated
        // to an int.
        EXPECT_LE(modal->box()->height(), int(700 * ShortcutsModal::MAX_HEIGHT_RATIO));
        if (byEscape) {
            QTest::keyClick(modal, Qt::Key_Escape);
        } else {
            QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
        }
        EXPECT_EQ(closed, 1);
        // The modal is deleted through a deferred delete, so those events are flushed before
        // checking that the QPointer is null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(modal.isNull());
    }
}

// On a small screen the help is taller than its box: the wheel and the
// scroll bar both take it to its last row, which stays in view.
TEST(ShortcutsModal, ScrollsToItsLastRow)
{
    QWidget window;
    window.resize(1366, 768);
    window.show();
    // Waiting for exposure gives the window its real geometry, so the scroll range measured below
    // is the real one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<ShortcutsModal> modal = new ShortcutsModal({.importExportEnabled = true, .mac = false, .onClose = {}});
    modal->openOver(&window);
    QTest::qWait(100);
    auto* scroll = modal->box()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    // A positive maximum proves that the content overflows; without it, the scrolling checks below
    // would pass trivially.
    ASSERT_GT(bar->maximum(), 0);
    const auto* last = modal->findChild<QLabel*>(QStringLiteral("shortcutDescription-") + SHORTCUTS.back().id);
    ASSERT_TRUE(last);

    const QPoint over = scroll->mapTo(&window, scroll->rect().center());
    // At most 100 wheel turns, stopping as soon as the bar reaches its maximum; the cap keeps a
    // stuck scroll from looping forever.
    for (int turn = 0; turn < 100 && bar->value() < bar->maximum(); ++turn)
        test::turnWheel(&window, over, 1);
    // The pause lets any delayed scroll run, so a help that jumps back after reaching the end is
    // caught.
    QTest::qWait(100);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the wheel does not reach the end, or the help jumps back";
    // The label's top-left is mapped into viewport coordinates, so the check needs the whole last
    // row visible, not just part of it.
    const QRect seen(last->mapTo(scroll->viewport(), QPoint()), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(seen));

    // Going back to the top with the wheel makes the scroll-bar path start from 0.
    for (int turn = 0; turn < 100 && bar->value() > 0; ++turn)
        test::turnWheel(&window, over, -1);
    ASSERT_EQ(bar->value(), 0);
    EXPECT_TRUE(test::pageScrollBarToEnd(scroll));
    QTest::qWait(100);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The modal is dismissed and its deferred delete flushed, so it is gone before the window on
    // the stack is destroyed.
    modal->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace vellumo
