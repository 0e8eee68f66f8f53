/*
 * Declares the property section for a text element, whose constructor takes the document, the
 * shown element, the pipette, the font wheel, the imported families and a callback that opens the
 * fonts dialog. Its controls are reached through read-only accessors, and show, overriding
 * PropertySection's, takes the element to display. fillFonts builds the font list around a current
 * family, with importedFamilies listing the imported ones. m_filledFor and m_filledImported record
 * what the list was last built from.
 */
#pragma once

// A text's font (select, fonts dialog, preview line and the font wheel),
// size and spacing, its three colours, its style buttons and its
// alignment.

#include "editor/panels/PropertySection.h"

#include <QStringList>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QToolButton;

namespace vellumo {

class FontWheel;
class ImportedFontFamilies;
class NumberField;
class PastilleCouleur;
class PipetteModel;

class TextSection : public PropertySection
{
    Q_OBJECT
public:
    TextSection(TemplateModel& document, const Element& element, PipetteModel* pipette, FontWheel& wheel,
        ImportedFontFamilies* imported, std::function<void()> openFontsDialog, QWidget* parent);
    void show(const Element& element) override;

    QWidget* fontZone() const { return m_fontZone; }
    QComboBox* fontSelect() const { return m_font; }
    QToolButton* fontsButton() const { return m_fontsButton; }
    QLabel* fontPreview() const { return m_preview; }
    NumberField* sizeField() const { return m_size; }
    NumberField* spacingField() const { return m_spacing; }
    PastilleCouleur* textColour() const { return m_color; }
    PastilleCouleur* backgroundColour() const { return m_bg; }
    PastilleCouleur* outlineColour() const { return m_stroke; }
    QToolButton* removeBackground() const { return m_removeBg; }
    QToolButton* removeOutline() const { return m_removeStroke; }
    // B, I, U, S, superscript, ordinals.
    QToolButton* styleButton(int index) const { return m_styles[size_t(index)]; }
    QComboBox* alignH() const { return m_alignH; }
    QComboBox* alignV() const { return m_alignV; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillFonts(const QString& current);
    QStringList importedFamilies() const;

    // Held by reference, so the FontWheel must outlive this section.
    FontWheel& m_wheel;
    ImportedFontFamilies* m_imported;
    QWidget* m_fontZone;
    QComboBox* m_font;
    QToolButton* m_fontsButton;
    QLabel* m_preview;
    NumberField* m_size;
    NumberField* m_spacing;
    PastilleCouleur* m_color;
    PastilleCouleur* m_bg;
    PastilleCouleur* m_stroke;
    QToolButton* m_removeBg;
    QToolButton* m_removeStroke;
    // Brace-initialised, so every slot starts as nullptr until a button is stored in it.
    std::array<QToolButton*, 6> m_styles {};
    QComboBox* m_alignH;
    QComboBox* m_alignV;
    QString m_filledFor;       // the family the list was built around
    QStringList m_filledImported;
};

} // namespace vellumo
