#include "editor/panels/EmojiSection.h"

#include "editor/state/NewElements.h"
#include "editor/state/TemplateModel.h"

namespace vellumo {

LiveSlider* opacitySlider(TemplateModel& document, const std::string& elementId, const char* key, double step, QWidget* parent)
{
    auto* slider = new LiveSlider(0, 1, step, &LiveSlider::percent, parent);
    slider->setObjectName(QString::fromLatin1(key));
    const std::string k = key;
    slider->setOnLive([&document, elementId, k](double v) { document.updateElementLive(elementId, Patch().set(k, jsonNumberValue(v)), false); });
    slider->setOnCommit([&document, elementId, k](double v) { document.updateElement(elementId, Patch().set(k, jsonNumberValue(v))); });
    return slider;
}

EmojiSection::EmojiSection(TemplateModel& document, const Element& element, QWidget* parent)
    : PropertySection(document, element.id(), parent)
    , m_opacity(opacitySlider(document, element.id(), "opacity", 0.1, this))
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
