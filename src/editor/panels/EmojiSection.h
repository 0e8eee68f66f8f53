/*
 * Declares the properties-panel section for an emoji, which holds one opacity slider that show()
 * updates from the element.
 */
#pragma once

// An emoji's own section: its opacity.

#include "editor/panels/LiveSlider.h"
#include "editor/panels/PropertySection.h"

namespace vellumo {

class EmojiSection : public PropertySection
{
    Q_OBJECT
public:
    EmojiSection(TemplateModel& document, const Element& element, QWidget* parent);
    void show(const Element& element) override;
    LiveSlider* opacity() const { return m_opacity; }

private:
    LiveSlider* m_opacity;
};

} // namespace vellumo
