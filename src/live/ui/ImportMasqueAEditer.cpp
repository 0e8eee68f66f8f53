/*
 * Takes a pending mask import from the link model once the widget is ready, asks first when the
 * link's project was not found, then reads the engine mask, analyses its pixels and hands the
 * rebuilt layout to newProjectFromTemplate. m_opening guards the whole chain: take() drops
 * requests while it is set, open() sets it, and each path of open() ends in finish(), directly or
 * through fail(), which clears it, hides the status and emits openingFinished. On success the
 * origin mask and a publish request for the mask's event are left in the link model before the
 * editor is shown.
 */
#include "live/ui/ImportMasqueAEditer.h"

#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "telemetry/Telemetry.h"
#include "live/DeepLinkModel.h"
#include "core/Futures.h"
#include "live/MaskAnalysis.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtDebug>

namespace vellumo {

namespace {

constexpr const char* TAG = "[Vellumo:MasqueAEditer]";

} // namespace

ImportMasqueAEditer::ImportMasqueAEditer(Dependencies dependencies, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
{
    setObjectName(QStringLiteral("masque-a-editer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("masque-a-editer-status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAccessibleDescription(QStringLiteral("status"));
    // Bound once here; the status line is only shown between open() and finish().
    I18n::bindText(m_status, Tr("masqueAEditer.ouverture"));
    m_status->hide();
    layout->addWidget(m_status);

    m_alert = new QWidget(this);
    m_alert->setObjectName(QStringLiteral("masque-a-editer-alert"));
    m_alert->setAttribute(Qt::WA_StyledBackground);
    auto* alertLayout = new QHBoxLayout(m_alert);
    alertLayout->setContentsMargins(12, 8, 8, 8);
    auto* icon = new QLabel(QStringLiteral("⚠️"), m_alert);
    alertLayout->addWidget(icon);
    m_alertText = new QLabel(m_alert);
    m_alertText->setObjectName(QStringLiteral("masque-a-editer-alert-text"));
    m_alertText->setTextFormat(Qt::PlainText);
    m_alertText->setWordWrap(true);
    alertLayout->addWidget(m_alertText, 1);
    // A tool button like the closes of the home screen's other strips above
    // it, so that it wears their look.
    auto* dismiss = new QToolButton(m_alert);
    dismiss->setObjectName(QStringLiteral("masque-a-editer-alert-close"));
    dismiss->setText(QStringLiteral("✕"));
    dismiss->setCursor(Qt::PointingHandCursor);
    I18n::bindAccessibleName(dismiss, Tr("publish.close"));
    // Dismissing only hides the strip; its bound text stays until the next showAlert() rebinds it.
    connect(dismiss, &QToolButton::clicked, m_alert, &QWidget::hide);
    alertLayout->addWidget(dismiss);
    m_alert->hide();
    layout->addWidget(m_alert);

    // Without a link model nothing can be taken; take() tests the same null and returns.
    if (m_deps.deepLinks)
        connect(m_deps.deepLinks, &DeepLinkModel::pendingImportMasqueChanged, this, &ImportMasqueAEditer::take);
}

// Either value calls take() at once, so an import that was pending before the project list loaded
// is handled now; with false, take() returns at its first test.
void ImportMasqueAEditer::setPret(bool pret)
{
    m_pret = pret;
    take();
}

void ImportMasqueAEditer::take()
{
    // Until ready the request stays pending in the link model and is taken on the next
    // setPret(true) or change signal.
    if (!m_pret || !m_deps.deepLinks)
        return;
    const std::optional<PendingMaskImport> pending = m_deps.deepLinks->pendingImportMasque();
    if (!pending)
        return;
    // Cleared before the m_opening test, so a request that arrives during an opening is consumed
    // and lost rather than kept for later.
    m_deps.deepLinks->setPendingImportMasque(std::nullopt);
    if (m_opening)
        return;
    const MaskReference reference = pending->mask;
    // Any reason other than the missing-project one opens straight away; a missing project first
    // asks the user through a modal.
    if (pending->raison != QLatin1String("projet-introuvable")) {
        open(reference);
        return;
    }
    ConfirmModalProps props;
    props.icon = QStringLiteral("🖼️");
    props.title = Tr("masqueAEditer.titreProjetIntrouvable");
    props.message = {Tr("masqueAEditer.messageProjetIntrouvable")};
    props.confirmLabel = Tr("masqueAEditer.ouvrir");
    props.cancelLabel = Tr("masqueAEditer.annuler");
    // Shared by both callbacks and filled only after ConfirmModal::open returns; the QPointer
    // turns null once the modal is gone, so dismiss is skipped then.
    auto modal = std::make_shared<QPointer<ConfirmModal>>();
    props.onConfirm = [this, reference, modal] {
        if (*modal)
            (*modal)->dismiss();
        // Tested again because another opening may have started while the question was on screen.
        if (!m_opening)
            open(reference);
    };
    props.onCancel = [modal] {
        if (*modal)
            (*modal)->dismiss();
    };
    *modal = ConfirmModal::open(this, std::move(props));
}

void ImportMasqueAEditer::open(const MaskReference& reference)
{
    // An absent engine provider counts as no engine.
    const std::optional<LiveEngineClient> engine = m_deps.engine ? m_deps.engine() : std::nullopt;
    // The flag is set before the first failure path, so fail() and finish() always find an opening
    // to end; the old alert is hidden for the new attempt.
    m_opening = true;
    m_alert->hide();
    m_status->show();
    // No engine ends as an Injoignable failure, with the same alert and telemetry as a failed
    // read.
    if (!engine) {
        fail(std::make_exception_ptr(
            EchecDuMasque(RaisonEchecMasque::Injoignable, QStringLiteral("moteur Live non configuré"))));
        return;
    }
    // The pixels are worked on the worker pool, never on this thread.
    // (Qt would take its global pool for a null one.)
    const auto analyse = [](const QByteArray& png) { return analyserMasque(png); };
    QFuture<MasqueAnalyse> analysed = m_deps.workers
        ? mapOnPool(lireMasque(*engine, reference.eventId, reference.maskId), m_deps.workers, analyse)
        : mapFuture(lireMasque(*engine, reference.eventId, reference.maskId), analyse);
    onOutcome(analysed, this, TAG, [this, reference](std::optional<MasqueAnalyse> analyse, const std::exception_ptr& error) {
        // No analysis means the read or the analysis threw; error then holds the exception, or is
        // null when no value came, which fail() turns into a generic failure.
        if (!analyse) {
            fail(error);
            return;
        }
        const QString name = reference.eventName.isEmpty()
            ? I18n::t("masqueAEditer.nomSansEvenement")
            : I18n::t("masqueAEditer.nomDuProjet", {{"evenement", reference.eventName}});
        const Template doc = projetDepuisMasque(*analyse, name, reference.mode, m_deps.newId);
        const ProjectFile file = templateToProjectFile(doc);
        NewFromTemplateOptions options;
        options.id = doc.id;
        options.name = doc.name;
        // Without the provider nothing is created: the opening ends as not opened, with no alert.
        if (!m_deps.newProjectFromTemplate) {
            finish(false);
            return;
        }
        onOutcome(m_deps.newProjectFromTemplate(file, options), this, TAG,
            [this, reference, id = QString::fromStdString(doc.id)](std::optional<bool> created, const std::exception_ptr& error) {
                if (!created) {
                    fail(error);
                    return;
                }
                // False means the user kept the current project: the opening ends quietly, with no
                // alert and nothing recorded in the link model.
                if (!*created) {
                    finish(false);
                    return;
                }
                if (m_deps.deepLinks) {
                    // Records the new layout's id, the event and, for the mask's mode, its engine
                    // id; the publish dialog reads this to offer the replacement of that mask.
                    m_deps.deepLinks->setMasqueDOrigine(
                        MasqueDOrigine{id, reference.eventId, {{reference.mode, reference.maskId}}});
                    // The event name falls back to its id when the link carried none.
                    m_deps.deepLinks->setPendingPublish(PublishRequest{reference.eventId,
                        reference.eventName.isEmpty() ? reference.eventId : reference.eventName});
                }
                if (m_deps.showEditor)
                    m_deps.showEditor();
                finish(true);
            });
    });
}

// Rethrows only to sort by type: an EchecDuMasque gives its own reason key and code; any other
// exception, or no exception at all (turned into a runtime_error), counts as unreadable with the
// generic code.
void ImportMasqueAEditer::fail(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
        throw std::runtime_error("aucune réponse");
    } catch (const EchecDuMasque& e) {
        qWarning().noquote() << "[Vellumo:MasqueAEditer] ouverture impossible (" + toString(e.raison()) + ") :"
                             << e.message();
        trackErrorHandled(QStringLiteral("load"), raisonCode(e.raison()));
        showAlert(raisonKey(e.raison()));
    } catch (const std::exception& e) {
        qCritical().noquote() << "[Vellumo:MasqueAEditer] échec inattendu :" << e.what();
        trackErrorHandled(QStringLiteral("load"), QStringLiteral("E_MASQUE_INATTENDU"));
        showAlert(QStringLiteral("masqueAEditer.raisonIllisible"));
    } catch (...) {
        qCritical().noquote() << "[Vellumo:MasqueAEditer] échec inattendu :" << "erreur inconnue";
        trackErrorHandled(QStringLiteral("load"), QStringLiteral("E_MASQUE_INATTENDU"));
        showAlert(QStringLiteral("masqueAEditer.raisonIllisible"));
    }
    // Reached after every branch, so the status hides and openingFinished(false) is emitted in
    // each case.
    finish(false);
}

// The key is captured in a computed text so the sentence, reason included, is rebuilt in the
// current language when it changes.
void ImportMasqueAEditer::showAlert(const QString& raisonKey)
{
    const QString key = raisonKey;
    I18n::bindText(m_alertText, Tr::computed([key] {
        return I18n::t("masqueAEditer.echec", {{"raison", I18n::t(key)}});
    }));
    m_alert->show();
}

void ImportMasqueAEditer::finish(bool opened)
{
    m_opening = false;
    m_status->hide();
    emit openingFinished(opened);
}

} // namespace vellumo

#include "moc_ImportMasqueAEditer.cpp"
