/*
 * Builds an emoji's property section around one opacity slider, filled from the element when
 * constructed; show() refreshes the slider when the element changes.
 */
#include "editor/panels/EmojiSection.h"

#include "editor/state/NewElements.h"
#include "editor/state/TemplateModel.h"

namespace vellumo {

EmojiSection::EmojiSection(TemplateModel& document, const Element& element, QWidget* parent)
    : PropertySection(document, element.id(), parent)
    , m_opacity(opacitySlider("opacity", 0.1, this))
{
    setObjectName(QStringLiteral("EmojiSection"));
    body()->addWidget(labelled(Tr("properties.opacity"), m_opacity));
    show(element);
}

void EmojiSection::show(const Element& element)
{
    m_opacity->showValue(element.opacity());
}

} // namespace vellumo

#include "moc_EmojiSection.cpp"
