#pragma once

// The editor's right-hand panel: the fields of the one selected element.
// Several selected: a count and a hint; none: a prompt; one locked (or in a
// locked folder): a notice; else a type row and the sections of its kind.
// The sections of a kind are built the first time an element of that kind
// is shown and kept (hidden) for the next one; the element's own changes
// refresh them in place, so that a field being typed in or a slider being
// dragged is never rebuilt under the pointer.

#include "controls/EmojiPicker.h"
#include "document/Element.h"
#include "editor/launchers/PanelServices.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vellumo {

class ClickOutside;
class FontWheel;
class PastilleCouleur;
class PropertySection;
class SelectionModel;
class TemplateModel;

class PropertiesPanel : public QWidget
{
    Q_OBJECT
public:
    PropertiesPanel(TemplateModel& document, SelectionModel& selection, PanelServices services,
        QWidget* parent = nullptr);
    ~PropertiesPanel() override;

    // What is shown now.
    enum class Showing { Nothing, Several, Locked, Element };
    Showing showing() const { return m_showing; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* typeName() const { return m_typeName; }
    PastilleCouleur* zoneColour() const { return m_zoneColour; }
    QToolButton* emojiButton() const { return m_emojiButton; }
    EmojiPicker* emojiPicker() const { return m_emojiPicker; }
    // The sections shown, in order.
    const std::vector<PropertySection*>& sections() const { return m_sections; }
    template <typename S>
    S* section() const
    {
        for (PropertySection* s : m_sections)
            if (auto* found = qobject_cast<S*>(s))
                return found;
        return nullptr;
    }
    FontWheel& fontWheel() const { return *m_fontWheel; }

private:
    void refresh();
    void showSectionsFor(const Element* element);
    std::vector<PropertySection*> buildSections(const Element& element);
    void toggleEmojiPicker();
    void closeEmojiPicker();

    TemplateModel& m_document;
    SelectionModel& m_selection;
    PanelServices m_services;
    FontWheel* m_fontWheel;

    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_layout;
    QLabel* m_message;
    QLabel* m_hint;
    QWidget* m_typeRow;
    QLabel* m_typeName;
    PastilleCouleur* m_zoneColour;
    QToolButton* m_emojiButton;
    QPointer<EmojiPicker> m_emojiPicker;
    ClickOutside* m_emojiOutside;
    std::vector<PropertySection*> m_sections;  // shown now
    std::map<ElementType, std::vector<PropertySection*>> m_built;

    Showing m_showing = Showing::Nothing;
    // What the built sections are for.
    std::string m_builtFor;
    std::optional<ElementType> m_builtKind;
    bool m_builtEditable = false;
};

} // namespace vellumo
