/*
 * Builds the small widgets the panels' sections share, each tagged with a "class" property for
 * styling and with its text bound through I18n so it re-labels with the language. A select pairs
 * each item's stored value, kept as item data, with its Tr text; selectValue and selectedValue
 * read and write that data, so callers deal in stored strings rather than indexes or shown texts.
 */
#include "editor/panels/PanelWidgets.h"

#include "kit/I18n.h"
#include "kit/StyledLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

namespace vellumo {

QLabel* sectionTitle(Tr text, QWidget* parent)
{
    return styledLabel("panel-section-title", std::move(text), parent);
}

QLabel* fieldLabel(Tr text, QWidget* parent)
{
    return styledLabel("panel-field-label", std::move(text), parent);
}

QCheckBox* toggle(Tr text, QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    box->setProperty("class", QStringLiteral("panel-toggle"));
    I18n::bindText(box, std::move(text));
    return box;
}

QComboBox* select(std::initializer_list<std::pair<const char*, Tr>> options, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setProperty("class", QStringLiteral("panel-select"));
    // A turn of the wheel over a select must scroll the panel, not change
    // the element.
    combo->setFocusPolicy(Qt::StrongFocus);
    // A copy of the options outlives the initializer list, so the bound callback can rewrite the
    // texts later.
    std::vector<std::pair<QString, Tr>> items;
    for (const auto& [value, text] : options) {
        combo->addItem(text.text(), QString::fromUtf8(value));
        items.emplace_back(QString::fromUtf8(value), text);
    }
    I18n::bind(combo, [combo, items] {
        // Bounded by both counts, so items added or removed after creation cannot index past
        // either list.
        for (int i = 0; i < int(items.size()) && i < combo->count(); ++i)
            combo->setItemText(i, items[size_t(i)].second.text());
    });
    return combo;
}

void selectValue(QComboBox* combo, const std::string& value)
{
    // findData gives -1 for an unknown value, which clears the shown item.
    combo->setCurrentIndex(combo->findData(QString::fromStdString(value)));
}

std::string selectedValue(const QComboBox* combo)
{
    // An empty string when no item is current.
    return combo->currentData().toString().toStdString();
}

QToolButton* glyphButton(const QString& glyph, Tr toolTip, bool checkable, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setCheckable(checkable);
    button->setProperty("class", QStringLiteral("panel-glyph-button"));
    // The tooltip gets its text before it is moved into the accessible name.
    I18n::bindToolTip(button, toolTip);
    I18n::bindAccessibleName(button, std::move(toolTip));
    return button;
}

QLabel* unitLabel(const QString& unit, QWidget* parent)
{
    auto* label = new QLabel(unit, parent);
    label->setProperty("class", QStringLiteral("panel-unit"));
    return label;
}

} // namespace vellumo
