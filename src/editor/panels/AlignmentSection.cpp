/*
 * Builds a titled row of seven equal-width glyph buttons. Each button is bound, through a pointer
 * to member, to one TemplateModel alignment operation. The buttons are enabled only while the
 * selection holds at least one element id. refresh runs once at construction and again on every
 * selectionChanged.
 */
#include "editor/panels/AlignmentSection.h"

#include "editor/panels/PanelWidgets.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumo {

AlignmentSection::AlignmentSection(TemplateModel& document, SelectionModel& selection, QWidget* parent)
    : QWidget(parent)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("AlignmentSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sectionTitle(Tr("panels.alignment"), this));

    struct Entry
    {
        const char* glyph;
        Tr toolTip;
        // Pointer to the member function called on the document when this entry's button is
        // clicked.
        void (TemplateModel::*operation)();
    };
    // This order fixes the index that button() returns and fills the seven slots of m_buttons one
    // to one.
    const std::array<Entry, 7> entries = {{
        {"⇤", Tr("alignment.alignLeft"), &TemplateModel::alignLeft},
        {"↔", Tr("alignment.alignCenterH"), &TemplateModel::alignCenterH},
        {"⇥", Tr("alignment.alignRight"), &TemplateModel::alignRight},
        {"⤒", Tr("alignment.alignTop"), &TemplateModel::alignTop},
        {"↕", Tr("alignment.alignCenterV"), &TemplateModel::alignCenterV},
        {"⤓", Tr("alignment.alignBottom"), &TemplateModel::alignBottom},
        {"⊕", Tr("alignment.centerOnCanvas"), &TemplateModel::centerOnCanvas},
    }};
    auto* row = new QGridLayout;
    row->setSpacing(4);
    for (size_t i = 0; i < entries.size(); ++i) {
        QToolButton* b = glyphButton(QString::fromUtf8(entries[i].glyph), entries[i].toolTip, false, this);
        b->setProperty("class", QStringLiteral("alignment-button"));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(30);
        const auto operation = entries[i].operation;
        // The document is captured by reference, so it must outlive these buttons; each button
        // copies its own operation pointer.
        connect(b, &QToolButton::clicked, this, [&document, operation] { (document.*operation)(); });
        row->addWidget(b, 0, int(i));
        // Giving every column the same stretch gives all seven buttons the same width.
        row->setColumnStretch(int(i), 1);
        m_buttons[i] = b;
    }
    layout->addLayout(row);
    connect(&selection, &SelectionModel::selectionChanged, this, &AlignmentSection::refresh);
    refresh();
}

void AlignmentSection::refresh()
{
    // Only whether some id is selected matters here, not which ids or how many.
    const bool any = !m_selection.selectedElementIds().empty();
    for (QToolButton* b : m_buttons)
        b->setEnabled(any);
}

} // namespace vellumo

#include "moc_AlignmentSection.cpp"
