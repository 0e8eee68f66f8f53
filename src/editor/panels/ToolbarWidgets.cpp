/*
 * Builds the toolbar's buttons, restyles a widget when its style classes change, closes a dialog
 * held through a QPointer, and keeps at most one confirmation open through ConfirmSlot.
 */
#include "editor/panels/ToolbarWidgets.h"

#include <QPushButton>
#include <QStyle>

namespace vellumo {

QPushButton* makeToolbarButton(QWidget* parent, const char* name, const QString& classes)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setProperty("class", classes.isEmpty() ? QStringLiteral("toolbar-btn") : QStringLiteral("toolbar-btn ") + classes);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

void setClasses(QWidget* w, const QString& classes)
{
    // Skipping an unchanged value avoids a needless unpolish and polish; the restyle is what makes
    // style rules keyed on the class property apply again.
    if (w->property("class").toString() == classes)
        return;
    w->setProperty("class", classes);
    w->style()->unpolish(w);
    w->style()->polish(w);
}

void closeDialog(QPointer<QWidget>& dialog)
{
    if (dialog) {
        dialog->hide();
        dialog->deleteLater();
    }
    dialog = nullptr;
}

ConfirmModal* ConfirmSlot::open(ConfirmModalProps props)
{
    // Dismissing the earlier confirmation first keeps a single one on screen.
    if (m_confirm)
        m_confirm->dismiss();
    m_confirm = ConfirmModal::open(m_owner, std::move(props));
    return m_confirm;
}

void ConfirmSlot::dismiss()
{
    if (m_confirm)
        m_confirm->dismiss();
}

void ConfirmSlot::setEnCours(Tr text)
{
    if (m_confirm)
        m_confirm->setEnCours(std::move(text));
}

} // namespace vellumo
