#pragma once

// One section of the properties panel, bound to one element. show() fills
// the controls from the element's record with their signals blocked, so
// that showing writes nothing; the controls write through commit() (one
// undo step) or live() (shown at once, no step, closed by a commit).

#include "document/Element.h"
#include "document/Patch.h"
#include "editor/panels/NumberRules.h"
#include "kit/Tr.h"

#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <string>

namespace vellumo {

class LiveSlider;
class NumberField;
class TemplateModel;

class PropertySection : public QWidget
{
    Q_OBJECT
public:
    PropertySection(TemplateModel& document, std::string elementId, QWidget* parent);

    virtual void show(const Element& element) = 0;
    // The panel keeps the sections of a kind once built: selecting another
    // element of that kind points them at it, then shows it.
    virtual void retarget(const Element& element);
    const std::string& elementId() const { return m_elementId; }

protected:
    void commit(const Patch& changes);
    void live(const Patch& changes);
    // The element as the document holds it now (never null while shown).
    const Element* element() const;
    QVBoxLayout* body() const { return m_body; }
    // A number field that commits `key` when edited or stepped.
    NumberField* numberField(const char* key, NumberRule rule, bool rounded, std::optional<double> min = {},
        std::optional<double> max = {}, double step = 1);
    // A slider on `key`, 0 to 1 by `step`, shown as a percentage, live while
    // dragged and written once.
    LiveSlider* opacitySlider(const char* key, double step, QWidget* parent);
    // A row of label, widget and unit.
    QWidget* labelled(Tr label, QWidget* field, const QString& unit = QString());

    TemplateModel& m_document;
    std::string m_elementId;

private:
    QVBoxLayout* m_body;
};

} // namespace vellumo
