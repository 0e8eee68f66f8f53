/*
 * Builds the shadow section: a toggle that writes shadowEnabled, and a grid with colour, blur and
 * both offsets that is hidden while the shadow is off. Each control commits its own key. show()
 * sets them all from the record with the toggle's signal blocked, so refreshing writes nothing
 * back.
 */
#include "editor/panels/ShadowSection.h"

#include "controls/PastilleCouleur.h"
#include "editor/panels/NumberField.h"
#include "editor/panels/PanelWidgets.h"

#include <QLabel>
#include <QCheckBox>
#include <QGridLayout>
#include <QSignalBlocker>

namespace vellumo {

ShadowSection::ShadowSection(TemplateModel& document, const Element& element, PipetteModel* pipette, QWidget* parent)
    : PropertySection(document, element.id(), parent)
{
    setObjectName(QStringLiteral("ShadowSection"));
    m_toggle = toggle(Tr("shadow.title"), this);
    m_toggle->setObjectName(QStringLiteral("shadowToggle"));
    body()->addWidget(m_toggle);
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) { commit(Patch().set("shadowEnabled", on)); });

    m_details = new QWidget(this);
    auto* grid = new QGridLayout(m_details);
    grid->setContentsMargins(0, 0, 0, 0);
    m_colour = new PastilleCouleur(pipette, this);
    m_colour->setObjectName(QStringLiteral("shadowColor"));
    m_colour->setLibelle(Tr("pipette.targets.shadow"));
    m_colour->setOnChange([this](const std::string& c) { commit(Patch().set("shadowColor", c)); });
    // Blur gets a minimum of 0 and no maximum; the offsets get no limits.
    m_blur = numberField("shadowBlur", NON_NEGATIVE_RULE, false, 0);
    m_x = numberField("shadowOffsetX", ANY_NUMBER_RULE, false);
    m_y = numberField("shadowOffsetY", ANY_NUMBER_RULE, false);
    grid->addWidget(labelled(Tr("shadow.colorLabel"), m_colour), 0, 0);
    grid->addWidget(labelled(Tr("shadow.blurLabel"), m_blur, QStringLiteral("px")), 0, 1);
    grid->addWidget(labelled(Tr("shadow.xLabel"), m_x, QStringLiteral("px")), 1, 0);
    grid->addWidget(labelled(Tr("shadow.yLabel"), m_y, QStringLiteral("px")), 1, 1);
    body()->addWidget(m_details);
    // Called once here so the controls start on the element's values.
    show(element);
}

void ShadowSection::show(const Element& e)
{
    const bool on = e.shadowEnabled();
    {
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(on);
    }
    m_details->setVisible(on);
    // rfind at position 0 only tests the prefix: "rgba(0,0,0,0.5)" matches and "#333333" does not.
    const std::string colour = e.shadowColor();
    // The swatch reads hex only; an rgba() shadow shows as black.
    m_colour->setCouleur(colour.rfind("rgba", 0) == 0 ? std::string("#000000") : colour);
    m_blur->showValue(e.shadowBlur());
    m_x->showValue(e.shadowOffsetX());
    m_y->showValue(e.shadowOffsetY());
}

} // namespace vellumo

#include "moc_ShadowSection.cpp"
