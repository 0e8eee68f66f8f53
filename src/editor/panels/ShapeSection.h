/*
 * Declares the shape section, a PropertySection with getters that expose each of its controls.
 */
#pragma once

// A shape's type, fill, line style or border, corner radius and opacity.

#include "editor/panels/PropertySection.h"

class QCheckBox;
class QComboBox;

namespace vellumo {

class BackgroundFillEditor;
class LiveSlider;
class NumberField;
class PastilleCouleur;
class PipetteModel;

class ShapeSection : public PropertySection
{
    Q_OBJECT
public:
    ShapeSection(TemplateModel& document, const Element& element, PipetteModel* pipette, QWidget* parent);
    void show(const Element& element) override;

    QComboBox* typeSelect() const { return m_type; }
    BackgroundFillEditor* fillEditor() const { return m_fill; }
    QComboBox* lineStyleSelect() const { return m_lineStyle; }
    QCheckBox* borderToggle() const { return m_border; }
    NumberField* borderWidthField() const { return m_borderWidth; }
    PastilleCouleur* borderColour() const { return m_borderColor; }
    QComboBox* borderStyleSelect() const { return m_borderStyle; }
    NumberField* radiusField() const { return m_radius; }
    LiveSlider* opacitySlider() const { return m_opacity; }

private:
    QComboBox* m_type;
    BackgroundFillEditor* m_fill;
    // Wrapper rows are kept next to their controls so show() can hide a whole row, with its label
    // and unit.
    QWidget* m_lineRow;
    QComboBox* m_lineStyle;
    // Holds the border toggle and its details; it is hidden for lines.
    QWidget* m_borderBlock;
    QCheckBox* m_border;
    // Colour, width and style of the border, visible only while the border is on.
    QWidget* m_borderDetails;
    NumberField* m_borderWidth;
    PastilleCouleur* m_borderColor;
    QComboBox* m_borderStyle;
    // The row of the corner radius, shown only for rectangles.
    QWidget* m_radiusRow;
    NumberField* m_radius;
    LiveSlider* m_opacity;
};

} // namespace vellumo
