/*
 * Edits an element's border through a toggle that shows or hides the width, colour and style
 * controls. Every edit is written as a Patch through commit. show() pushes an element's values
 * back into the widgets with signals blocked, so displaying a value never writes it. The border
 * counts as on whenever its width is above 0.
 */
#include "editor/panels/BorderSection.h"

#include "controls/PastilleCouleur.h"
#include "editor/panels/NumberField.h"
#include "editor/panels/PanelWidgets.h"

#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

namespace vellumo {

BorderSection::BorderSection(TemplateModel& document, const Element& element, PipetteModel* pipette, QWidget* parent)
    : PropertySection(document, element.id(), parent)
{
    setObjectName(QStringLiteral("BorderSection"));
    m_toggle = toggle(Tr("border.title"), this);
    m_toggle->setObjectName(QStringLiteral("borderToggle"));
    body()->addWidget(m_toggle);
    // Toggling writes only borderWidth, 1 when switched on and 0 when off; the stored colour and
    // style are left as they were.
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) { commit(Patch().set("borderWidth", on ? 1 : 0)); });

    m_details = new QWidget(this);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    m_width = numberField("borderWidth", NON_NEGATIVE_RULE, false, 0, 20);
    details->addWidget(labelled(Tr("border.widthLabel"), m_width, QStringLiteral("px")));
    m_colour = new PastilleCouleur(pipette, this);
    m_colour->setObjectName(QStringLiteral("borderColor"));
    m_colour->setLibelle(Tr("pipette.targets.border"));
    m_colour->setOnChange([this](const std::string& c) { commit(Patch().set("borderColor", c)); });
    details->addWidget(labelled(Tr("border.colorLabel"), m_colour));
    m_style = select({{"solid", Tr("border.solid")}, {"dashed", Tr("border.dashed")}, {"dotted", Tr("border.dotted")},
                         {"double", Tr("border.double")}},
        this);
    m_style->setObjectName(QStringLiteral("borderStyle"));
    // activated fires only on user choice, so the selectValue call in show() never reaches this
    // commit.
    connect(m_style, &QComboBox::activated, this, [this] { commit(Patch().set("borderStyle", selectedValue(m_style))); });
    details->addWidget(labelled(Tr("border.styleLabel"), m_style));
    body()->addWidget(m_details);
    show(element);
}

void BorderSection::show(const Element& e)
{
    // A width of 0 or less unchecks the toggle and hides the width, colour and style controls.
    const bool on = e.borderWidth() > 0;
    {
        // Blocked so that setting the check state does not emit toggled and write a width of 1 or
        // 0 back.
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(on);
    }
    m_details->setVisible(on);
    m_width->showValue(e.borderWidth());
    m_colour->setCouleur(e.borderColor());
    const QSignalBlocker block(m_style);
    // An element with no borderStyle shows as solid.
    selectValue(m_style, e.stringOr("borderStyle", "solid"));
}

} // namespace vellumo

#include "moc_BorderSection.cpp"
