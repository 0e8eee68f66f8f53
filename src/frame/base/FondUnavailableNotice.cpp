/*
 * Shows a toast when the notice hub reports that a patterned background could not be loaded,
 * telling each background and place of failure once. The hub's fondUnavailable signal drives
 * onFondUnavailable, which drops repeats through m_seen and builds its text with the static
 * message(). The notice is a QObject child of the page, and its toast is created on the same page.
 */
#include "frame/base/FondUnavailableNotice.h"

#include "frame/base/I18n.h"
#include "frame/base/NoticeSignals.h"
#include "frame/base/ToastSlot.h"

#include <QWidget>

namespace vellumo {

FondUnavailableNotice::FondUnavailableNotice(QWidget* page)
    : FondUnavailableNotice(page, NoticeSignals::instance())
{
}

FondUnavailableNotice::FondUnavailableNotice(QWidget* page, NoticeSignals& source)
    : QObject(page)
    , m_toast(new ToastSlot(page, Tr("import.close")))
{
    connect(&source, &NoticeSignals::fondUnavailable, this, &FondUnavailableNotice::onFondUnavailable);
}

QString FondUnavailableNotice::message(const QString& motif, const QString& origine)
{
    QString cause;
    // Anything other than the two known motifs, whether MOTIF_AUTRE or an unexpected string, falls
    // back to the generic cause.
    if (motif == QLatin1String(NoticeSignals::MOTIF_CONNEXION))
        cause = I18n::t("projectGallery.backgroundCauseConnexion");
    else if (motif == QLatin1String(NoticeSignals::MOTIF_DROIT))
        cause = I18n::t("projectGallery.backgroundCauseDroit");
    else
        cause = I18n::t("projectGallery.backgroundCauseAutre");
    // Only ORIGINE_ECRAN picks the on-screen effect; every other origin is read as a render.
    const QString effect = origine == QLatin1String(NoticeSignals::ORIGINE_ECRAN)
        ? I18n::t("projectGallery.backgroundEffectEcran")
        : I18n::t("projectGallery.backgroundEffectRendu");
    return cause + QLatin1Char(' ') + effect;
}

void FondUnavailableNotice::onFondUnavailable(const QString& base, const QString& motif, const QString& origine)
{
    // The '|' join keeps the origin in the key, so the same background failing on the canvas and
    // then in a render gives two toasts.
    const QString key = base + QLatin1Char('|') + origine;
    if (m_seen.contains(key))
        return;
    m_seen.insert(key);
    // motif and origine are captured by value, so the computation still holds its own copies after
    // this slot returns.
    m_toast->show(Tr::computed([motif, origine] { return message(motif, origine); }));
}

} // namespace vellumo
