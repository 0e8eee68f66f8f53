#pragma once

// One section of the properties panel, bound to one element. show() fills
// the controls from the element's record with their signals blocked, so
// that showing writes nothing; the controls write through commit() (one
// undo step) or live() (shown at once, no step, closed by a commit).

#include "document/Element.h"
#include "document/Patch.h"
#include "editor/panels/NumberRules.h"
#include "frame/base/Tr.h"

#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <string>

namespace vellumo {

class NumberField;
class TemplateModel;

class PropertySection : public QWidget
{
    Q_OBJECT
public:
    PropertySection(TemplateModel& document, std::string elementId, QWidget* parent);

    virtual void show(const Element& element) = 0;

protected:
    void commit(const Patch& changes);
    void live(const Patch& changes);
    // The element as the document holds it now (never null while shown).
    const Element* element() const;
    QVBoxLayout* body() const { return m_body; }
    // A number field that commits `key` when edited or stepped.
    NumberField* numberField(const char* key, NumberRule rule, bool rounded, std::optional<double> min = {},
        std::optional<double> max = {}, double step = 1);
    // A row of label, widget and unit.
    QWidget* labelled(Tr label, QWidget* field, const QString& unit = QString());

    TemplateModel& m_document;
    const std::string m_elementId;

private:
    QVBoxLayout* m_body;
};

} // namespace vellumo
