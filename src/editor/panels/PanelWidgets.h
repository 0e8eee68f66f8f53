#pragma once

// Small builders shared by the panels' sections, so that every title, row,
// toggle and select looks and re-labels the same way.

#include "kit/Tr.h"

#include <QString>

#include <initializer_list>
#include <string>
#include <utility>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace vellumo {

// A section's title line.
QLabel* sectionTitle(Tr text, QWidget* parent);
// A field's label, bound to the language.
QLabel* fieldLabel(Tr text, QWidget* parent);
// A toggle (a check box) with its label.
QCheckBox* toggle(Tr text, QWidget* parent);
// A select whose items carry their stored value as data.
QComboBox* select(std::initializer_list<std::pair<const char*, Tr>> options, QWidget* parent);
// Selects the item whose data is `value`; -1 (nothing shown) when none.
void selectValue(QComboBox* combo, const std::string& value);
std::string selectedValue(const QComboBox* combo);
// A small square button with a glyph and a tooltip; checkable when asked.
QToolButton* glyphButton(const QString& glyph, Tr toolTip, bool checkable, QWidget* parent);
// A label with a fixed unit ("px", "°").
QLabel* unitLabel(const QString& unit, QWidget* parent);

} // namespace vellumo
