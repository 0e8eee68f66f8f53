/*
 * Draws the gear icon and wires the button that opens one settings dialog at a time. The button
 * keeps the tab id the dialog last reported and hands it to the next dialog it builds. The dialog
 * asks to close through a callback that calls fermer, which dismisses it and drops the pointer.
 */
#include "application/settings/BoutonReglages.h"

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "application/settings/DialogueReglages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace vellumo {

QIcon BoutonReglages::roue(const QColor& color)
{
    QIcon icon;
    // One pixmap at scale 1 and one at 2, each with that device pixel ratio, so the icon stays
    // sharp on high-density screens. Both are drawn in the same 16-unit coordinates.
    for (const int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath gear;
        gear.setFillRule(Qt::OddEvenFill);
        const QPointF centre(8, 8);
        for (int tooth = 0; tooth < 8; ++tooth) {
            QPainterPath t;
            // Each tooth is 3.2 wide and 4 tall, reaching from 7.5 to 3.5 above the centre. Turned
            // 45 degrees apart around (8, 8), the eight teeth end half a unit inside the pixmap's
            // edge.
            t.addRoundedRect(QRectF(-1.6, -7.5, 3.2, 4), 0.8, 0.8);
            QTransform turn;
            turn.translate(centre.x(), centre.y());
            turn.rotate(tooth * 45.0);
            gear = gear.united(turn.map(t));
        }
        QPainterPath ring;
        // Radius 5.2 covers the teeth's inner ends at 3.5, so the union is one outline. The hole
        // of radius 2.2 is then cut out of it.
        ring.addEllipse(centre, 5.2, 5.2);
        gear = gear.united(ring);
        QPainterPath hole;
        hole.addEllipse(centre, 2.2, 2.2);
        gear = gear.subtracted(hole);
        p.fillPath(gear, color);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

BoutonReglages::BoutonReglages(const ReglagesServices& services, QWidget* parent, const QString& extraClass)
    : QPushButton(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("reglages-bouton-ouvrir"));
    QStringList classes = {QStringLiteral("reglages-bouton-ouvrir"), QStringLiteral("toolbar-btn")};
    if (!extraClass.isEmpty())
        classes.append(extraClass);
    setProperty("class", classes);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(16, 16));
    I18n::bindToolTip(this, Tr("reglages.ouvrir"));
    I18n::bindAccessibleName(this, Tr("reglages.ouvrir"));
    // Redrawn on each theme change, since the colour is read from the theme when the lambda runs.
    auto paintIcon = [this] { setIcon(roue(Theme::color(QStringLiteral("--text-secondary")))); };
    paintIcon();
    Theme::onChanged(this, paintIcon);
    connect(this, &QPushButton::clicked, this, &BoutonReglages::ouvrir);
}

void BoutonReglages::ouvrir()
{
    // Only one dialog at a time; the QPointer also goes null if the dialog is destroyed by other
    // means.
    if (m_dialogue)
        return;
    m_dialogue = new DialogueReglages(
        m_services, m_onglet, [this](const QString& id) { m_onglet = id; }, [this] { fermer(); });
    m_dialogue->openOver(this);
}

void BoutonReglages::fermer()
{
    // Cleared after dismiss, so a later ouvrir builds a new dialog even while this one is still
    // going away.
    if (m_dialogue)
        m_dialogue->dismiss();
    m_dialogue = nullptr;
}

} // namespace vellumo

#include "moc_BoutonReglages.cpp"
