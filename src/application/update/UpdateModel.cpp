/*
 * Holds the update state the interface reads: the check outcome, the status against the minimum
 * version, the install phase and its progress. verifier runs the update check and the
 * minimum-version read side by side and calls conclude once both have answered; startUpdate then
 * drives installerMiseAJour and records progress or failure. Each change emits changed, and
 * handled failures go to trackErrorHandled under the "update" operation, with a code derived from
 * the motif or the failed step.
 */
#include "application/update/UpdateModel.h"

#include "core/Timeouts.h"
#include "database/Settings.h"
#include "telemetry/Telemetry.h"
#include "telemetry/TelemetryModule.h"
#include "application/update/UpdateInstall.h"
#include "platform/HttpClient.h"
#include "platform/ProcessRelaunch.h"
#include "core/Futures.h"

#include <QDebug>
#include <QPointer>

namespace vellumo {

namespace {

const QString OPERATION = QStringLiteral("update");

// The handled error of a finished check: the updater's failure first, then
// what kept the floor unknown.
std::optional<QString> checkErrorCode(const QString& checkMotif, const QString& minimumMotif)
{
    // Example: check "echec" with minimum "offline" gives E_CHECK alone; the motifs "ok",
    // "aucune-maj" and "sans-minimum" give no code.
    if (checkMotif == QLatin1String("echec"))
        return QStringLiteral("E_CHECK");
    if (minimumMotif == QLatin1String("hote-non-autorise"))
        return QStringLiteral("E_SCOPE");
    if (minimumMotif == QLatin1String("server-error"))
        return QStringLiteral("E_HTTP");
    if (minimumMotif == QLatin1String("reponse-illisible"))
        return QStringLiteral("E_PARSE");
    if (minimumMotif == QLatin1String("offline"))
        return QStringLiteral("E_NET");
    return std::nullopt;
}

} // namespace

UpdateModel::Services UpdateModel::Services::from(
    UpdaterService& updater, HttpClient& http, std::shared_ptr<ProcessRelaunch> relaunch)
{
    Services services;
    // The callbacks hold guarded pointers and throw once their target is destroyed; verifier
    // catches the throw and reports E_UNEXPECTED.
    QPointer<UpdaterService> service(&updater);
    QPointer<HttpClient> client(&http);
    const QUrl endpoint = updater.endpoint();
    services.verifier = [service] {
        if (!service)
            throw std::runtime_error("the updater is gone");
        return verifierMiseAJour(*service);
    };
    services.lireMinimum = [client, endpoint] {
        if (!client)
            throw std::runtime_error("the HTTP service is gone");
        return lireVersionMinimale(*client, endpoint);
    };
    // The current version is read once, when the services are built.
    services.versionCourante = Settings::getAppVersion();
    services.redemarrer = [relaunch] {
        if (!relaunch)
            throw std::runtime_error("no process relaunch service");
        relaunch->restart();
    };
    return services;
}

UpdateModel::UpdateModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Without a caller-supplied report, the check motif goes to setUpdateCheckResult.
    if (!m_services.signalerVerification)
        m_services.signalerVerification = [](const QString& motif) { setUpdateCheckResult(motif); };
}

void UpdateModel::verifier()
{
    // Runs at most once per model, even when starting the check throws.
    if (m_checkStarted)
        return;
    m_checkStarted = true;

    struct Pending
    {
        std::optional<ResultatVerification> check;
        std::optional<ResultatMinimum> minimum;
        bool over = false;
    };
    // Shared by both callbacks so whichever answers last sees both results; over makes conclude or
    // the E_UNEXPECTED report happen only once.
    auto pending = std::make_shared<Pending>();
    auto unexpected = [pending] {
        if (pending->over)
            return;
        pending->over = true;
        trackErrorHandled(OPERATION, QStringLiteral("E_UNEXPECTED"));
    };
    auto settle = [this, pending, unexpected] {
        // Waits for both answers; if either future failed, over is already set and a later success
        // is ignored.
        if (pending->over || !pending->check || !pending->minimum)
            return;
        try {
            conclude(*pending->check, *pending->minimum);
            pending->over = true;
        } catch (...) {
            qWarning().noquote() << QStringLiteral("[updateService] vérification interrompue :")
                                 << errorText(std::current_exception());
            unexpected();
        }
    };

    QFuture<ResultatVerification> check;
    QFuture<ResultatMinimum> minimum;
    try {
        check = m_services.verifier();
        minimum = m_services.lireMinimum();
    } catch (...) {
        unexpected();
        return;
    }
    whenSettled(
        check, this, "vérification de mise à jour",
        [pending, settle](const ResultatVerification& result) {
            pending->check = result;
            settle();
        },
        [unexpected](const std::exception_ptr&) { unexpected(); });
    whenSettled(
        minimum, this, "version minimale",
        [pending, settle](const ResultatMinimum& result) {
            pending->minimum = result;
            settle();
        },
        [unexpected](const std::exception_ptr&) { unexpected(); });
}

void UpdateModel::conclude(const ResultatVerification& check, const ResultatMinimum& minimum)
{
    m_services.signalerVerification(check.motif);
    const StatutMaj status
        = statutMiseAJour(m_services.versionCourante, minimum.minimumVersion, check.update.has_value());
    m_update = check.update;
    m_availableVersion = check.update ? std::optional<QString>(check.update->version) : std::nullopt;
    m_status = status;
    // The status and stored update are set on every conclusion; the error code is tracked
    // afterwards and does not change them.
    if (const auto code = checkErrorCode(check.motif, minimum.motif))
        trackErrorHandled(OPERATION, *code);
    emit changed();
}

StatutMaj UpdateModel::status() const
{
    // Only an optional banner can be dismissed; every other status is returned as is.
    if (m_status == StatutMaj::Optional && m_dismissed)
        return StatutMaj::None;
    return m_status;
}

void UpdateModel::startUpdate()
{
    // Ignored without an installable update or while busy() holds, so repeated clicks start a
    // single install.
    if (!m_update || !m_update->installable || busy())
        return;
    m_phase = Phase::Downloading;
    m_echecMaj.reset();
    m_progress = 0;
    emit changed();

    QFuture<void> installed;
    try {
        installed = installerMiseAJour(
            *m_update,
            [this](int percent) {
                m_progress = percent;
                // Reaching 100 means the download is complete and the install step follows.
                if (percent >= 100)
                    m_phase = Phase::Installing;
                emit changed();
            },
            m_services.redemarrer, this);
    } catch (...) {
        fail(QStringLiteral("imprevu"), errorText(std::current_exception()));
        return;
    }
    // Success needs no handling here, since the restart already ran inside installerMiseAJour's
    // continuation.
    whenSettled(
        installed, this, "mise à jour", [] {},
        [this](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const EchecMiseAJour& e) {
                fail(e.etape(), e.message());
            } catch (...) {
                fail(QStringLiteral("imprevu"), errorText(error));
            }
        });
}

void UpdateModel::fail(const QString& etape, const QString& message)
{
    qWarning().noquote() << QStringLiteral("[UpdateContext] la mise à jour a ÉCHOUÉ à l'étape « ") + etape
            + QStringLiteral(" » : ") + message;
    QString code = QStringLiteral("E_UNEXPECTED");
    // "imprevu" and any other step map to E_UNEXPECTED.
    if (etape == QLatin1String("telechargement"))
        code = QStringLiteral("E_DOWNLOAD");
    else if (etape == QLatin1String("redemarrage"))
        code = QStringLiteral("E_RESTART");
    trackErrorHandled(OPERATION, code);
    m_phase = Phase::Failed;
    m_echecMaj = etape;
    m_progress = 0;
    emit changed();
}

void UpdateModel::dismissBanner()
{
    // Dismissing applies only to an optional update and takes effect once.
    if (m_status != StatutMaj::Optional || m_dismissed)
        return;
    m_dismissed = true;
    emit changed();
}

} // namespace vellumo

#include "moc_UpdateModel.cpp"
