#pragma once

// The pop-up palette of a PastilleCouleur (see there): hue, saturation and
// value kept as state (so a grey keeps its hue while the user drags), a hex
// field validated on Enter or focus-out, and a pipette button.

#include "controls/ColourRules.h"
#include "kit/Tr.h"

#include <QFrame>

#include <functional>
#include <string>

class QLineEdit;
class QToolButton;

namespace vellumo {

class ClickOutside;

class PaletteCouleur : public QFrame
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(const std::string&)> preview;  // each move of a drag
        std::function<void(const std::string&)> change;   // a drag's end, a valid hex
        std::function<void()> pipette;                    // null: no pipette button
        std::function<void()> close;                      // Escape, a press outside
    };

    // `swatch` is the widget the palette belongs to: presses on it are not
    // "outside".
    PaletteCouleur(QWidget* swatch, const std::string& couleur, Tr libelle, Callbacks callbacks);
    ~PaletteCouleur() override;

    const Hsv& hsv() const { return m_hsv; }
    std::string hex() const { return hexFromHsv(m_hsv); }
    QLineEdit* hexField() const { return m_hex; }
    QToolButton* pipetteButton() const { return m_pipetteButton; }
    QWidget* carre() const { return m_carre; }
    QWidget* teinte() const { return m_teinte; }

    // The square and the strip call these with fractions of their size.
    void pickSaturationValue(double x, double y, bool final);
    void pickHue(double x, bool final);
    void validateHex();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the colour and hands it on: a preview during a drag, a change
    // at its end.
    void report(bool final);
    void showColour();
    void setHexInvalid(bool invalid);

    Hsv m_hsv;
    Callbacks m_callbacks;
    QWidget* m_carre = nullptr;
    QWidget* m_teinte = nullptr;
    QWidget* m_spot = nullptr;
    QLineEdit* m_hex = nullptr;
    QToolButton* m_pipetteButton = nullptr;
    ClickOutside* m_outside = nullptr;
};

} // namespace vellumo
