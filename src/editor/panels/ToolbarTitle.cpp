/*
 * Shows the open project's name as a button in the toolbar and swaps it for a line edit to rename
 * the project. refresh() elides the name to the button's current width, with a bullet in front
 * while there are unsaved changes, and keeps the full text for text(). Enter and losing the focus
 * both commit, and Escape cancels; m_renameClosed makes sure one rename session reaches the
 * project at most once.
 */
#include "editor/panels/ToolbarTitle.h"

#include "editor/panels/ToolbarActions.h"
#include "editor/panels/ToolbarProject.h"
#include "editor/panels/ToolbarWidgets.h"
#include "kit/I18n.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace vellumo {

ToolbarTitle::ToolbarTitle(ToolbarProject& project, QWidget* parent)
    : QObject(parent)
    , m_project(project)
{
    m_title = makeToolbarButton(parent, "toolbar-title", QStringLiteral("toolbar-title"));
    // Ignored width lets the layout shrink the title; refresh() then elides the text to fit.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(40);
    connect(m_title, &QPushButton::clicked, this, &ToolbarTitle::startRename);
    // The bar's other controls come and go: the title's room changes without
    // the bar's own size changing.
    m_title->installEventFilter(this);

    m_field = new QLineEdit(parent);
    m_field->setObjectName(QStringLiteral("toolbar-title-input"));
    m_field->setMinimumWidth(120);
    m_field->setMaximumWidth(320);
    I18n::bindAccessibleName(m_field, Tr(QStringLiteral("toolbar.renameProject")));
    m_field->installEventFilter(this);
    m_field->hide();
    // Enter commits; the focus loss that follows when the field hides is then ignored thanks to
    // m_renameClosed.
    connect(m_field, &QLineEdit::returnPressed, this, &ToolbarTitle::commitRename);
}

void ToolbarTitle::refresh()
{
    const auto& project = m_project.currentProject();
    const QString name = projectName(project);
    const QString shown = (m_project.isDirty() ? QStringLiteral("• ") : QString()) + name;
    // Elided to the width minus 16 px, but never narrower than 40 px: a 100 px button allows 84
    // px, a 30 px one still allows 40.
    m_title->setText(I18n::buttonText(
        m_title->fontMetrics().elidedText(shown, Qt::ElideRight, std::max(40, m_title->width() - 16))));
    // The unelided text, including the dirty bullet, kept for text().
    m_title->setProperty("fullText", shown);
    // Without a project the title cannot be focused and shows the plain name as its tooltip, since
    // there is nothing to rename.
    m_title->setFocusPolicy(project ? Qt::StrongFocus : Qt::NoFocus);
    m_title->setCursor(project ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (project)
        I18n::bindToolTip(m_title, Tr(QStringLiteral("toolbar.renameProject")));
    else
        I18n::bindToolTip(m_title, Tr::plain(name));
}

QString ToolbarTitle::text() const
{
    return m_title->property("fullText").toString();
}

void ToolbarTitle::startRename()
{
    // Nothing to rename without an open project.
    if (!m_project.currentProject())
        return;
    m_field->setText(projectName(m_project.currentProject()));
    // Reopened so the next Enter or focus loss commits this session.
    m_renameClosed = false;
    m_title->hide();
    m_field->show();
    m_field->setFocus();
    m_field->selectAll();
}

bool ToolbarTitle::isRenaming() const
{
    return !m_field->isHidden();
}

void ToolbarTitle::commitRename()
{
    // Second commit of the same session (Enter, then the focus loss that follows) is dropped.
    if (m_renameClosed)
        return;
    m_renameClosed = true;
    // Read before hiding; the text goes to the project unchanged, with no trimming or empty check
    // here.
    const QString typed = m_field->text();
    m_field->hide();
    m_title->show();
    m_project.renameCurrentProject(typed);
}

void ToolbarTitle::cancelRename()
{
    // Marked closed so the focus loss that follows hiding the field does not commit the cancelled
    // name.
    m_renameClosed = true;
    m_field->hide();
    m_title->show();
}

bool ToolbarTitle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::Resize) {
        // Re-elides the text whenever the button's room changes.
        refresh();
    } else if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelRename();
        // Consumed so the line edit does not also act on Escape.
        return true;
    } else if (watched == m_field && event->type() == QEvent::FocusOut) {
        // Leaving the field commits; the event still goes on to the field.
        commitRename();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellumo

#include "moc_ToolbarTitle.cpp"
