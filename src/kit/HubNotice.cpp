/*
 * Turns signals from the notice hub into a toast on a page. Each factory creates a notice owned by
 * the page and connects one hub signal to a lambda that builds a subject and a message. tell shows
 * the toast once per subject, using m_seen, for as long as the notice lives.
 */
#include "kit/HubNotice.h"

#include "kit/I18n.h"
#include "kit/NoticeSignals.h"
#include "kit/ToastSlot.h"

#include <QWidget>

namespace vellumo {

HubNotice::HubNotice(QWidget* page, const QString& name, Tr closeLabel)
    : QObject(page)
    , m_toast(new ToastSlot(page, std::move(closeLabel)))
{
    setObjectName(name);
}

HubNotice* HubNotice::fontSubstituted(QWidget* page, NoticeSignals& source)
{
    auto* notice = new HubNotice(page, QStringLiteral("FontSubstitutedNotice"), Tr("renderFonts.close"));
    // The notice is the context: a report from a render thread is queued to
    // the page's thread, and none arrives once the notice is gone.
    connect(&source, &NoticeSignals::fontSubstituted, notice, [notice](const QString& family) {
        // The family alone is the subject, so each substituted face is reported once.
        notice->tell(family, Tr("renderFonts.substituted", {{QStringLiteral("family"), family}}));
    });
    return notice;
}

HubNotice* HubNotice::fondUnavailable(QWidget* page, NoticeSignals& source)
{
    auto* notice = new HubNotice(page, QStringLiteral("FondUnavailableNotice"), Tr("import.close"));
    connect(&source, &NoticeSignals::fondUnavailable, notice,
        [notice](const QString& base, const QString& motif, const QString& origine) {
            // The subject joins the background with the origin, so the same background failing on
            // screen and in a render gives two toasts.
            notice->tell(base + QLatin1Char('|') + origine,
                Tr::computed([motif, origine] { return fondMessage(motif, origine); }));
        });
    return notice;
}

QString HubNotice::fondMessage(const QString& motif, const QString& origine)
{
    QString cause;
    // Any other motif gets the generic cause, and any origin other than the screen reads as a
    // render.
    if (motif == QLatin1String(NoticeSignals::MOTIF_CONNEXION))
        cause = I18n::t("projectGallery.backgroundCauseConnexion");
    else if (motif == QLatin1String(NoticeSignals::MOTIF_DROIT))
        cause = I18n::t("projectGallery.backgroundCauseDroit");
    else
        cause = I18n::t("projectGallery.backgroundCauseAutre");
    const QString effect = origine == QLatin1String(NoticeSignals::ORIGINE_ECRAN)
        ? I18n::t("projectGallery.backgroundEffectEcran")
        : I18n::t("projectGallery.backgroundEffectRendu");
    return cause + QLatin1Char(' ') + effect;
}

void HubNotice::tell(const QString& subject, Tr message)
{
    // Repeats are dropped before they reach the toast.
    if (m_seen.contains(subject))
        return;
    m_seen.insert(subject);
    m_toast->show(std::move(message));
}

} // namespace vellumo

#include "moc_HubNotice.cpp"
