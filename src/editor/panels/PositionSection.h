/*
 * Declares the property section that edits an element's position, size, aspect lock and rotation,
 * plus mirror buttons for images. The accessors expose the fields and buttons so that callers can
 * reach them directly.
 */
#pragma once

// Position, size, aspect lock, rotation and, for images, the mirrors.

#include "editor/panels/PropertySection.h"

class QCheckBox;
class QToolButton;

namespace vellumo {

class NumberField;

class PositionSection : public PropertySection
{
    Q_OBJECT
public:
    PositionSection(TemplateModel& document, const Element& element, QWidget* parent);
    void show(const Element& element) override;

    NumberField* xField() const { return m_x; }
    NumberField* yField() const { return m_y; }
    NumberField* widthField() const { return m_width; }
    NumberField* heightField() const { return m_height; }
    NumberField* rotationField() const { return m_rotation; }
    QCheckBox* lockAspectRatio() const { return m_lock; }
    QToolButton* mirrorH() const { return m_flipH; }
    QToolButton* mirrorV() const { return m_flipV; }

private:
    NumberField* m_x;
    NumberField* m_y;
    NumberField* m_width;
    NumberField* m_height;
    NumberField* m_rotation;
    QCheckBox* m_lock;
    // The mirror pointers start as null, and only these two do, so mirrorH() and mirrorV() can
    // return null; callers should check before use.
    QToolButton* m_flipH = nullptr;
    QToolButton* m_flipV = nullptr;
};

} // namespace vellumo
