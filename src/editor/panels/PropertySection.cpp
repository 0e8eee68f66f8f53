/*
 * Base of the property-panel sections. It holds the document and one element's id, gives
 * subclasses a vertical body layout, and turns control edits into patches on that element. Its
 * helpers build number fields, opacity sliders and labelled rows whose callbacks capture the patch
 * key, so a subclass only names the key. commit(), live() and element() look the element up by id
 * on each call, so they follow the id last set by the constructor or retarget().
 */
#include "editor/panels/PropertySection.h"

#include "controls/PastilleCouleur.h"
#include "editor/panels/LiveSlider.h"
#include "editor/panels/NumberField.h"
#include "editor/panels/PanelWidgets.h"
#include "editor/state/NewElements.h"
#include "editor/state/TemplateModel.h"
#include "kit/Tr.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vellumo {

PropertySection::PropertySection(TemplateModel& document, std::string elementId, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_elementId(std::move(elementId))
    , m_body(new QVBoxLayout(this))
{
    // A dynamic property that style sheets can match on.
    setProperty("class", QStringLiteral("properties-section"));
    m_body->setContentsMargins(0, 4, 0, 8);
    m_body->setSpacing(6);
}

void PropertySection::commit(const Patch& changes)
{
    m_document.updateElement(m_elementId, changes);
}

void PropertySection::live(const Patch& changes)
{
    m_document.updateElementLive(m_elementId, changes, false);
}

const Element* PropertySection::element() const
{
    return m_document.currentTemplate().findElement(m_elementId);
}

void PropertySection::retarget(const Element& element)
{
    // The id changes before show(), so later edits from the refreshed controls patch the new
    // element and not the previous one.
    m_elementId = element.id();
    show(element);
}

LiveSlider* PropertySection::opacitySlider(const char* key, double step, QWidget* parent)
{
    auto* slider = new LiveSlider(0, 1, step, &LiveSlider::percent, parent);
    slider->setObjectName(QString::fromLatin1(key));
    const std::string k = key;
    // The key is copied into a std::string so the lambdas do not keep the caller's char pointer.
    slider->setOnLive([this, k](double v) { live(Patch().set(k, jsonNumberValue(v))); });
    slider->setOnCommit([this, k](double v) { commit(Patch().set(k, jsonNumberValue(v))); });
    return slider;
}

NumberField* PropertySection::numberField(const char* key, NumberRule rule, bool rounded, std::optional<double> min,
    std::optional<double> max, double step)
{
    auto* field = new NumberField(rule, this);
    field->setObjectName(QString::fromLatin1(key));
    field->setRounded(rounded);
    field->setStepLimits(min, max, step);
    const std::string k = key;
    field->setOnCommit([this, k](double v) { commit(Patch().set(k, jsonNumberValue(v))); });
    return field;
}

QWidget* PropertySection::labelled(Tr label, QWidget* field, const QString& unit)
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(fieldLabel(std::move(label), row));
    field->setParent(row);
    // A swatch keeps its size; fields and selects take the row.
    const bool grows = !qobject_cast<PastilleCouleur*>(field);
    h->addWidget(field, grows ? 1 : 0);
    // Behind a swatch a stretch takes the spare space, which pushes any unit label to the end of
    // the row.
    if (!grows)
        h->addStretch(1);
    if (!unit.isEmpty())
        h->addWidget(unitLabel(unit, row));
    return row;
}

} // namespace vellumo

#include "moc_PropertySection.cpp"
