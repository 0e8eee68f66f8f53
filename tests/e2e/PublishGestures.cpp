/*
 * Drives the publish dialog the way an operator does, by object names and clicks rather than by
 * calling the dialog. openPublishDialog presses the toolbar button and waits until the Loading
 * step has passed. pickEventAndModes then picks an event and ticks capture modes, and dialogButton
 * and resultRows read the later pages. Pages are rebuilt and only show once the event loop has
 * laid them out, so every lookup is polled through waitFor.
 */
#include "PublishGestures.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

namespace vellumo::e2e {

bool publishWired()
{
    QWidget* button = find(QStringLiteral("toolbar-btn-publish"));
    return button && button->isEnabled();
}

PublishDialog* openPublishDialog()
{
    QWidget* button = find(QStringLiteral("toolbar-btn-publish"));
    // This is the same check as publishWired, but here a missing or disabled button is recorded as
    // a test failure and the caller gets null.
    if (!button || !button->isEnabled()) {
        ADD_FAILURE() << "no publish button to press";
        return nullptr;
    }
    click(button);
    if (!waitFor([] { return shownOverlay<PublishDialog>() != nullptr; })) {
        ADD_FAILURE() << "the publish button opened nothing";
        return nullptr;
    }
    PublishDialog* dialog = shownOverlay<PublishDialog>();
    // A dialog still on Loading after the wait is reported as a failure but is returned anyway.
    if (!waitFor([dialog] { return dialog->step() != PublishDialog::Step::Loading; }))
        ADD_FAILURE() << "the dialog kept connecting";
    return dialog;
}

QPushButton* dialogButton(PublishDialog& dialog, const QString& name)
{
    // Each step builds its page anew; its buttons show once the event loop
    // has laid it out.
    QPushButton* shown = nullptr;
    // When several visible buttons share the name, the last one found wins. When none shows before
    // waitFor gives up, the result is null.
    waitFor([&] {
        for (QPushButton* button : dialog.findChildren<QPushButton*>(name))
            if (button->isVisible())
                shown = button;
        return shown != nullptr;
    });
    return shown;
}

void pickEventAndModes(PublishDialog& dialog, const QString& eventId, const std::vector<QString>& modes)
{
    // These ASSERTs only return from this helper, so a caller that goes on must check for a fatal
    // failure itself.
    ASSERT_EQ(dialog.step(), PublishDialog::Step::Events);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("pd-events"));
    ASSERT_NE(list, nullptr);
    QListWidgetItem* row = nullptr;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == eventId)
            row = list->item(i);
    ASSERT_NE(row, nullptr) << "event not listed: " << eventId.toStdString();
    // The click lands on the row's centre in viewport coordinates, so the viewport must be visible
    // and the row scrolled into view first.
    ASSERT_TRUE(waitFor([list] { return list->viewport()->isVisible(); }));
    list->scrollToItem(row);
    click(list->viewport(), list->visualItemRect(row).center());
    ASSERT_EQ(dialog.selectedEventId(), eventId);
    click(dialogButton(dialog, QStringLiteral("pd-publish")));
    ASSERT_TRUE(waitFor([&dialog] { return dialog.step() == PublishDialog::Step::ModeSelection; }));
    for (const QString& mode : modes) {
        // The page is built again after each tick.
        QCheckBox* box = nullptr;
        ASSERT_TRUE(waitFor([&] {
            box = dialog.findChild<QCheckBox*>(QStringLiteral("pd-mode-") + mode);
            return box && box->isVisible();
        })) << mode.toStdString();
        // Clicking a box that is already ticked would untick it, so only unticked boxes are
        // clicked. The wait then looks the box up again on the rebuilt page.
        if (!box->isChecked())
            click(box);
        ASSERT_TRUE(waitFor([&] {
            QCheckBox* again = dialog.findChild<QCheckBox*>(QStringLiteral("pd-mode-") + mode);
            return again && again->isChecked();
        })) << mode.toStdString() << " not ticked";
    }
}

QStringList resultRows(PublishDialog& dialog)
{
    QStringList rows;
    for (QWidget* row : dialog.findChildren<QWidget*>(QStringLiteral("pd-result-row"))) {
        QStringList parts;
        for (QLabel* label : row->findChildren<QLabel*>())
            parts << label->text();
        rows << parts.join(QLatin1Char(' '));
    }
    return rows;
}

} // namespace vellumo::e2e
