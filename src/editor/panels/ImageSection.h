/*
 * Declares the image property panel, a PropertySection whose controls are built once in the
 * constructor and refilled by show for each element. The accessors expose each control.
 * replaceWith and setBackground are public so the library's answer and other callers can drive
 * them directly. adjusted gives the colour sliders a complete colorAdjust object to send.
 */
#pragma once

// An image's opacity, replacement, trim, background role and fit, colour
// adjustment and colour overlay.

#include "editor/panels/PropertySection.h"
#include "editor/state/NewElements.h"

#include <array>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace vellumo {

class BackgroundFillEditor;
class ImageLibraryLauncher;
class LiveSlider;
class PipetteModel;

class ImageSection : public PropertySection
{
    Q_OBJECT
public:
    ImageSection(TemplateModel& document, const Element& element, PipetteModel* pipette,
        ImageLibraryLauncher* imageLibrary, QWidget* parent);
    void show(const Element& element) override;

    LiveSlider* opacity() const { return m_opacity; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* trimButton() const { return m_trim; }
    QCheckBox* backgroundToggle() const { return m_background; }
    QComboBox* fitSelect() const { return m_fit; }
    // Hue, saturation, lightness.
    LiveSlider* colourSlider(int index) const { return m_adjust[size_t(index)]; }
    QPushButton* resetButton() const { return m_reset; }
    QCheckBox* overlayToggle() const { return m_overlay; }
    BackgroundFillEditor* overlayEditor() const { return m_overlayFill; }
    LiveSlider* overlayOpacity() const { return m_overlayOpacity; }

    // What the replacement answer does (the library calls it).
    void replaceWith(const ImageOptions& piece);
    void setBackground(bool on);

private:
    void openReplacement();
    Json adjusted(int index, double value) const;

    ImageLibraryLauncher* m_library;
    LiveSlider* m_opacity;
    QWidget* m_pieceRow;
    QPushButton* m_replace;
    QPushButton* m_trim;
    QCheckBox* m_background;
    QWidget* m_fitRow;
    QComboBox* m_fit;
    // Filled in the constructor in hue, saturation, lightness order.
    std::array<LiveSlider*, 3> m_adjust {};
    // Hidden by show when the element is not tintable.
    QWidget* m_hueRow = nullptr;
    QPushButton* m_reset;
    QCheckBox* m_overlay;
    QWidget* m_overlayDetails;
    BackgroundFillEditor* m_overlayFill;
    LiveSlider* m_overlayOpacity;
};

} // namespace vellumo
