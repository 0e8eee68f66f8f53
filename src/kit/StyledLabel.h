#pragma once

#include "kit/Tr.h"

class QLabel;
class QWidget;

namespace vellumo {

// A new label of the style sheet's class `styleClass`, showing `text` in the
// current language.
QLabel* styledLabel(const char* styleClass, Tr text, QWidget* parent);

} // namespace vellumo
