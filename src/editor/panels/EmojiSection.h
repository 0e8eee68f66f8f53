#pragma once

// An emoji's own section: its opacity. The opacity slider is shared with
// shapes and images: 0 to 1 by tenths (or the given step), shown as a
// percentage, live while dragged and written once.

#include "editor/panels/LiveSlider.h"
#include "editor/panels/PropertySection.h"

namespace vellumo {

class TemplateModel;

// A slider writing `key` of `elementId`.
LiveSlider* opacitySlider(TemplateModel& document, const std::string& elementId, const char* key, double step,
    QWidget* parent);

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
