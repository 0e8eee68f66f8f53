#pragma once

// The rounded corners of a photo zone: one radius for all corners while
// they are linked, else one per corner. A slider drag is shown live and
// written once, on release.

#include "editor/panels/PropertySection.h"

#include <array>

class QCheckBox;

namespace vellumo {

class LiveSlider;

class CornerRadiusSection : public PropertySection
{
    Q_OBJECT
public:
    CornerRadiusSection(TemplateModel& document, const Element& element, QWidget* parent);
    void show(const Element& element) override;

    QCheckBox* linkToggle() const { return m_link; }
    LiveSlider* linkedSlider() const { return m_linked; }
    // ↖ ↗ ↙ ↘
    LiveSlider* cornerSlider(int index) const { return m_corners[size_t(index)]; }

private:
    QCheckBox* m_link;
    LiveSlider* m_linked;
    std::array<LiveSlider*, 4> m_corners {};
    std::array<QWidget*, 4> m_cornerRows {};
    QWidget* m_linkedRow;
};

} // namespace vellumo
