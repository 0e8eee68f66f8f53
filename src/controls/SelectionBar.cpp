/*
 * A toolbar frame that lays out a count label and three buttons on a grid and turns button clicks
 * into its own signals. Every setter that changes state calls relabel, which binds all translated
 * texts again with the current count and sets whether delete is enabled. resizeEvent compares the
 * width with the one-line width and asks arrange to move the count onto a row above the buttons
 * when the bar is too narrow.
 */
#include "controls/SelectionBar.h"

#include "kit/I18n.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace vellumo {

namespace {

// Each button gets an object name and a "variant" property that the style sheet can select on.
QPushButton* makeButton(QWidget* parent, const char* name, const char* variant)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setProperty("variant", QLatin1String(variant));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SelectionBar::SelectionBar(SelectionBarLabels labels, QWidget* parent)
    : QFrame(parent)
    , m_labels(std::move(labels))
{
    setObjectName(QStringLiteral("selection-bar"));
    setProperty("role", QStringLiteral("toolbar"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(10, 6, 6, 6);
    m_grid->setHorizontalSpacing(6);
    m_grid->setVerticalSpacing(4);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("selection-bar-count"));
    m_countLabel->setTextFormat(Qt::PlainText);
    m_toggle = makeButton(this, "selection-bar-toggle", "ghost");
    m_delete = makeButton(this, "selection-bar-delete", "danger");
    m_cancel = makeButton(this, "selection-bar-cancel", "ghost");
    // Runs while the grid is still empty, which arrange treats as a reason to place the widgets
    // whatever m_oneLine says.
    arrange(true);

    // The bar does not act on these clicks; its owner handles the signals.
    connect(m_toggle, &QPushButton::clicked, this, &SelectionBar::toggleSelectAllRequested);
    connect(m_delete, &QPushButton::clicked, this, &SelectionBar::deleteRequested);
    connect(m_cancel, &QPushButton::clicked, this, &SelectionBar::cancelRequested);
    relabel();
}

int SelectionBar::oneLineWidth() const
{
    const QMargins m = m_grid->contentsMargins();
    // Margins, plus the four widgets' preferred widths, plus three gaps between the four columns.
    return m.left() + m.right() + m_countLabel->sizeHint().width() + m_toggle->sizeHint().width()
        + m_delete->sizeHint().width() + m_cancel->sizeHint().width() + 3 * m_grid->horizontalSpacing();
}

QSize SelectionBar::minimumSizeHint() const
{
    // Two lines at the narrowest: the buttons' row.
    const QMargins m = m_grid->contentsMargins();
    // In two-line mode the narrowest row is the three buttons with two gaps, unless the count
    // label's own minimum width is wider.
    const int buttons = m_toggle->sizeHint().width() + m_delete->sizeHint().width() + m_cancel->sizeHint().width()
        + 2 * m_grid->horizontalSpacing();
    return {m.left() + m.right() + std::max(buttons, m_countLabel->minimumSizeHint().width()), QFrame::minimumSizeHint().height()};
}

void SelectionBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The layout is chosen again on every resize; arrange returns early unless the mode changes.
    arrange(width() >= oneLineWidth());
}

void SelectionBar::arrange(bool oneLine)
{
    // Re-placing the widgets is skipped when the mode is unchanged, except on the first call, when
    // the grid holds nothing yet even though m_oneLine starts true.
    if (m_grid->count() > 0 && oneLine == m_oneLine)
        return;
    m_oneLine = oneLine;
    for (QWidget* w : {static_cast<QWidget*>(m_countLabel), static_cast<QWidget*>(m_toggle),
             static_cast<QWidget*>(m_delete), static_cast<QWidget*>(m_cancel)})
        m_grid->removeWidget(w);
    const int buttonsRow = oneLine ? 0 : 1;
    // In two-line mode the label spans all four columns of row 0. The buttons go to columns 1 to 3
    // of row 1, leaving column 0 empty there; its stretch pushes the buttons to the right.
    m_grid->addWidget(m_countLabel, 0, 0, 1, oneLine ? 1 : 4);
    m_grid->addWidget(m_toggle, buttonsRow, 1);
    m_grid->addWidget(m_delete, buttonsRow, 2);
    m_grid->addWidget(m_cancel, buttonsRow, 3);
    m_grid->setColumnStretch(0, 1);
}

void SelectionBar::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    relabel();
}

void SelectionBar::setAllSelected(bool allSelected)
{
    if (allSelected == m_allSelected)
        return;
    m_allSelected = allSelected;
    relabel();
}

void SelectionBar::setDeleteDisabled(std::optional<bool> disabled)
{
    // No equality check here, so every call binds the texts again.
    m_deleteDisabled = disabled;
    relabel();
}

void SelectionBar::relabel()
{
    // The same count parameter goes to every text, so any label may show {{count}}.
    const TrParams params{{QStringLiteral("count"), m_count}};
    I18n::bindText(m_countLabel, Tr(m_labels.count, params));
    I18n::bindAccessibleName(this, Tr(m_labels.count, params));
    I18n::bindText(m_toggle, Tr(m_allSelected ? m_labels.deselectAll : m_labels.selectAll, params));
    I18n::bindText(m_delete, Tr(m_labels.deleteSelected, params));
    I18n::bindText(m_cancel, Tr(m_labels.cancel, params));
    // Without an override, delete is disabled while the count is 0; for example
    // setDeleteDisabled(false) enables it even with nothing selected.
    m_delete->setEnabled(!m_deleteDisabled.value_or(m_count == 0));
}

} // namespace vellumo

#include "moc_SelectionBar.cpp"
