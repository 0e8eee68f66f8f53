/*
 * Makes a QLabel whose "class" property selects style-sheet rules, with its text bound through
 * I18n::bindText.
 */
#include "kit/StyledLabel.h"

#include "kit/I18n.h"

#include <QLabel>

namespace vellumo {

QLabel* styledLabel(const char* styleClass, Tr text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setProperty("class", QString::fromLatin1(styleClass));
    I18n::bindText(label, std::move(text));
    return label;
}

} // namespace vellumo
