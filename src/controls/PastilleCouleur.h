#pragma once

// A colour swatch and its pop-up palette (saturation and value square, hue
// strip, hex field, pipette button). Every colour field of the editor goes
// through it.
//
// One gesture, one change: a drag on the square or the hue strip calls
// onPreview on every move (show it live, record nothing) and onChange once,
// on release. A valid hex value and a pipette pick call onChange. Without an
// onPreview, moves show in the palette only.
//
// The palette is an overlay of the window's OverlayHost at layer Z_PALETTE,
// so it opens over dialogs too. Escape closes the palette alone, before any
// other handler sees the key; a press outside the swatch and the palette
// closes it.

#include "kit/Tr.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <string>

namespace vellumo {

class PaletteCouleur;
class PipetteModel;

class PastilleCouleur : public QAbstractButton
{
    Q_OBJECT
public:
    using ColourCallback = std::function<void(const std::string& hex)>;

    // `pipette` may be null: no pipette button then.
    explicit PastilleCouleur(PipetteModel* pipette, QWidget* parent = nullptr);
    ~PastilleCouleur() override;

    // Any CSS colour is painted; the palette reads only hex colours.
    void setCouleur(const std::string& couleur);
    const std::string& couleur() const { return m_couleur; }
    // The colour the palette opens on while the swatch's colour is not hex
    // ("transparent", an rgba() colour); black unless set.
    void setCouleurOuverture(const std::string& hex) { m_couleurOuverture = hex; }
    // Names the target for the pipette and the palette.
    void setLibelle(Tr libelle);
    // The tooltip and accessible name (else the libelle).
    void setTitle(Tr title);
    void setDesactive(bool desactive);
    void setAvecPipette(bool avecPipette);
    // The caller's style class, added to "pastille-couleur".
    void setClassName(const QString& className);
    void setOnChange(ColourCallback onChange) { m_onChange = std::move(onChange); }
    void setOnPreview(ColourCallback onPreview) { m_onPreview = std::move(onPreview); }

    void openPalette();
    void closePalette();
    bool isPaletteOpen() const;
    PaletteCouleur* palette() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTitle();
    void emitPreview(const std::string& hex);
    void emitChange(const std::string& hex);
    void armPipette();

    PipetteModel* m_pipette;
    std::string m_couleur;
    std::string m_couleurOuverture = "#000000";
    Tr m_libelle;
    Tr m_title;
    bool m_avecPipette = true;
    ColourCallback m_onChange;
    ColourCallback m_onPreview;
    QPointer<PaletteCouleur> m_palette;
    std::string m_shownPreview;  // the colour of a drag in progress
};

} // namespace vellumo
