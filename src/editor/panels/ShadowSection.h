/*
 * Declares the shadow section, a PropertySection over the element's shadow keys, with a getter for
 * each control.
 */
#pragma once

// The drop shadow of any element: colour, blur and offsets while on.

#include "editor/panels/PropertySection.h"

class QCheckBox;

namespace vellumo {

class NumberField;
class PastilleCouleur;
class PipetteModel;

class ShadowSection : public PropertySection
{
    Q_OBJECT
public:
    ShadowSection(TemplateModel& document, const Element& element, PipetteModel* pipette, QWidget* parent);
    void show(const Element& element) override;

    // The getters hand out the section's own child controls, which the section keeps owning.
    QCheckBox* toggleBox() const { return m_toggle; }
    PastilleCouleur* colour() const { return m_colour; }
    NumberField* blurField() const { return m_blur; }
    NumberField* xField() const { return m_x; }
    NumberField* yField() const { return m_y; }

private:
    QCheckBox* m_toggle;
    // Holds the colour, blur and offset rows, so show() hides them in one step.
    QWidget* m_details;
    PastilleCouleur* m_colour;
    NumberField* m_blur;
    NumberField* m_x;
    NumberField* m_y;
};

} // namespace vellumo
