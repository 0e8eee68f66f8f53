#pragma once

// The seven alignment buttons at the end of the canvas section. They act
// on the editable selected elements (to the canvas for one, to each other
// for several) and are disabled while nothing is selected.

#include <QWidget>

#include <array>

class QToolButton;

namespace vellumo {

class SelectionModel;
class TemplateModel;

class AlignmentSection : public QWidget
{
    Q_OBJECT
public:
    AlignmentSection(TemplateModel& document, SelectionModel& selection, QWidget* parent = nullptr);

    // In order: left, centre horizontally, right, top, centre vertically,
    // bottom, centre on the canvas.
    QToolButton* button(int index) const { return m_buttons[size_t(index)]; }

private:
    void refresh();

    SelectionModel& m_selection;
    std::array<QToolButton*, 7> m_buttons {};
};

} // namespace vellumo
