/*
 * A button that paints a colour swatch and opens or closes a PaletteCouleur overlay when clicked.
 * The swatch builds the palette's callbacks and owns the palette through a QPointer. A drag in the
 * palette goes through emitPreview, which stores the colour being dragged so paintEvent shows it,
 * and then forwards it to onPreview. A drag's end, a valid hex value or a pipette pick goes
 * through emitChange, which clears that preview, updates m_couleur and calls onChange only when
 * the colour really differs. closePalette always hides and schedules deletion of the palette.
 */
#include "controls/PastilleCouleur.h"

#include "controls/PaletteCouleur.h"
#include "editor/state/PipetteModel.h"
#include "kit/I18n.h"
#include "kit/Layers.h"
#include "kit/OverlayHost.h"
#include "kit/Theme.h"
#include "render/GradientStyles.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace vellumo {

PastilleCouleur::PastilleCouleur(PipetteModel* pipette, QWidget* parent)
    : QAbstractButton(parent)
    , m_pipette(pipette)
{
    setObjectName(QStringLiteral("pastille-couleur"));
    setProperty("class", QStringLiteral("pastille-couleur"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // A click toggles the palette, so a second click on the swatch closes it.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isPaletteOpen())
            closePalette();
        else
            openPalette();
    });
}

PastilleCouleur::~PastilleCouleur()
{
    // m_palette is null once closePalette has run, because it clears the pointer before handing
    // the palette to deleteLater, and the QPointer also goes null if the palette was destroyed
    // elsewhere; deleting null does nothing.
    delete m_palette;
}

void PastilleCouleur::setCouleur(const std::string& couleur)
{
    // An unchanged colour skips the repaint.
    if (couleur == m_couleur)
        return;
    m_couleur = couleur;
    update();
}

void PastilleCouleur::setLibelle(Tr libelle)
{
    m_libelle = std::move(libelle);
    applyTitle();
}

void PastilleCouleur::setTitle(Tr title)
{
    m_title = std::move(title);
    applyTitle();
}

void PastilleCouleur::applyTitle()
{
    // The title, when set, replaces the libelle for the tooltip and accessible name; setLibelle
    // and setTitle both recompute this, so the order of the calls does not matter.
    const Tr shown = m_title.isNull() ? m_libelle : m_title;
    I18n::bindToolTip(this, shown);
    I18n::bindAccessibleName(this, shown);
}

void PastilleCouleur::setDesactive(bool desactive)
{
    setEnabled(!desactive);
    // Disabling also closes an open palette; openPalette refuses to open while the swatch is
    // disabled.
    if (desactive)
        closePalette();
}

void PastilleCouleur::setAvecPipette(bool avecPipette)
{
    m_avecPipette = avecPipette;
}

void PastilleCouleur::setClassName(const QString& className)
{
    // For example, "compact" gives the class "pastille-couleur compact", and an empty name gives
    // back the bare class.
    setProperty("class", className.isEmpty() ? QStringLiteral("pastille-couleur")
                                             : QStringLiteral("pastille-couleur ") + className);
    // A dynamic property change does not restyle by itself; unpolish then polish makes the style
    // sheet's class selectors apply again.
    style()->unpolish(this);
    style()->polish(this);
}

PaletteCouleur* PastilleCouleur::palette() const
{
    return m_palette;
}

bool PastilleCouleur::isPaletteOpen() const
{
    // A closed palette has m_palette cleared, so this also checks for a palette that exists but is
    // hidden.
    return m_palette && m_palette->isVisible();
}

void PastilleCouleur::openPalette()
{
    if (isPaletteOpen() || !isEnabled())
        return;
    PaletteCouleur::Callbacks callbacks;
    callbacks.preview = [this](const std::string& hex) { emitPreview(hex); };
    callbacks.change = [this](const std::string& hex) { emitChange(hex); };
    // The pipette callback is left null, and the palette then shows no pipette button, unless the
    // pipette is wanted and a PipetteModel was given.
    if (m_avecPipette && m_pipette)
        callbacks.pipette = [this] { armPipette(); };
    callbacks.close = [this] { closePalette(); };
    // A colour that normaliseHexInput rejects, such as "transparent", opens the palette on
    // m_couleurOuverture instead, which is "#000000" unless setCouleurOuverture changed it.
    const std::string opening = normaliseHexInput(m_couleur) ? m_couleur : m_couleurOuverture;
    m_palette = new PaletteCouleur(this, opening, m_libelle, std::move(callbacks));

    OverlayHost* host = OverlayHost::of(this);
    OverlayHost::Options options;
    options.layer = layers::Z_PALETTE;
    options.modal = false;
    options.fillWindow = false;
    options.owner = this;
    host->open(m_palette, options);
    // The swatch rectangle in the host's coordinates: its top-left corner is mapped to global
    // coordinates, then into the host, and paired with the swatch's size.
    const QRect swatch(host->mapFromGlobal(mapToGlobal(QPoint(0, 0))), size());
    m_palette->move(palettePosition(swatch, host->size()));
    m_palette->raise();
    host->refresh();
}

void PastilleCouleur::closePalette()
{
    if (!m_palette)
        return;
    // m_palette is cleared before hide(), so a close callback that runs again during hiding finds
    // it already closed and returns early.
    PaletteCouleur* palette = m_palette;
    m_palette = nullptr;
    palette->hide();
    // The palette is deleted later rather than at once, because this can run from inside one of
    // the palette's own callbacks (Escape, a press outside, a pipette click).
    palette->deleteLater();
}

void PastilleCouleur::emitPreview(const std::string& hex)
{
    // Remembered so paintEvent draws the colour being dragged instead of m_couleur until the drag
    // ends.
    m_shownPreview = hex;
    update();
    if (m_onPreview)
        m_onPreview(hex);
}

void PastilleCouleur::emitChange(const std::string& hex)
{
    // The preview ends in every case, including a pick that changes nothing.
    m_shownPreview.clear();
    // A pick that lands on the colour already there changes nothing: no step.
    if (hex == normaliseHexInput(m_couleur).value_or(std::string())) {
        // If m_couleur is not hex, value_or gives an empty string, so any picked hex counts as a
        // change.
        update();
        return;
    }
    m_couleur = hex;
    update();
    if (m_onChange)
        m_onChange(hex);
}

void PastilleCouleur::armPipette()
{
    // The palette closes first so the user can pick on screen; the picked colour comes back later
    // through the callback.
    closePalette();
    if (!m_pipette)
        return;
    // The pick can arrive after this swatch is gone; the QPointer turns that case into a no-op.
    QPointer<PastilleCouleur> self(this);
    m_pipette->armer(PipetteTarget{m_libelle.text(), [self](const std::string& colour) {
        if (self)
            self->emitChange(colour);
    }});
}

QSize PastilleCouleur::sizeHint() const
{
    return {28, 28};
}

void PastilleCouleur::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 px so the 1.5 px border stroked on this path is not cut off at the widget's
    // edges.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(r, 6, 6);
    // Translucent colours show over a checkerboard, as in the palette's spot.
    p.save();
    p.setClipPath(shape);
    p.fillRect(r, Qt::white);
    const int cell = 6;
    // 6 px grey cells on every other column, with odd rows shifted by one cell; for example row 1
    // starts at x = 1, that is 6 px. The clip path keeps the cells inside the rounded shape.
    for (int y = 0; y * cell < height(); ++y)
        for (int x = (y % 2); x * cell < width(); x += 2)
            p.fillRect(QRect(x * cell, y * cell, cell, cell), QColor(0xcc, 0xcc, 0xcc));
    // A colour being dragged takes priority over the stored colour.
    p.fillRect(r, paintColour(m_shownPreview.empty() ? m_couleur : m_shownPreview));
    p.restore();
    // The border uses the focus colour while the swatch has focus or its palette is open.
    QColor border = Theme::color(hasFocus() || isPaletteOpen() ? QStringLiteral("--border-focus")
                                                              : QStringLiteral("--border"));
    p.setPen(QPen(border, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    // A disabled swatch is dimmed by a translucent black fill (alpha 90) drawn over the colour.
    if (!isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawPath(shape);
    }
}

} // namespace vellumo

#include "moc_PastilleCouleur.cpp"
