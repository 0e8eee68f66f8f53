#pragma once

// The frame of a photo zone, a text or an emoji: on while its width is
// above 0; switching it on writes 1, off writes 0.

#include "editor/panels/PropertySection.h"

class QCheckBox;
class QComboBox;

namespace vellumo {

class NumberField;
class PastilleCouleur;
class PipetteModel;

class BorderSection : public PropertySection
{
    Q_OBJECT
public:
    BorderSection(TemplateModel& document, const Element& element, PipetteModel* pipette, QWidget* parent);
    void show(const Element& element) override;

    QCheckBox* toggleBox() const { return m_toggle; }
    NumberField* widthField() const { return m_width; }
    PastilleCouleur* colour() const { return m_colour; }
    QComboBox* styleSelect() const { return m_style; }

private:
    QCheckBox* m_toggle;
    QWidget* m_details;
    NumberField* m_width;
    PastilleCouleur* m_colour;
    QComboBox* m_style;
};

} // namespace vellumo
