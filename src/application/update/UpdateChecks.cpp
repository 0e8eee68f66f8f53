/*
 * Answers the two start-up update questions as futures that carry a motif instead of failing.
 * verifierMiseAJour maps the updater's check into a ResultatVerification, wrapping an offered
 * update in a MiseAJour whose install callback reaches the updater only while it still exists.
 * lireVersionMinimale sends one GET and hands the response to minimumFrom, which reduces it to a
 * floor version or the reason none is known. Exceptions from the request or the check are caught,
 * logged and turned into a motif.
 */
#include "application/update/UpdateChecks.h"

#include "config/ServiceError.h"
#include "core/Json.h"
#include "core/Timeouts.h"
#include "platform/HttpClient.h"
#include "core/Futures.h"

#include <QDebug>
#include <QPointer>

namespace vellumo {

namespace {

const QString TAG = QStringLiteral("[updateService]");
const QString SANS_PLANCHER
    = QStringLiteral("Sans plancher, une mise à jour BLOQUANTE passerait pour optionnelle.");

// Checks status, then JSON, then field: a non-ok status gives "server-error", an unparsable body
// "reponse-illisible", a manifest without a string minimumVersion "sans-minimum"; only that last
// case logs at info level rather than as a warning.
ResultatMinimum minimumFrom(const HttpResponse& response, const QString& url)
{
    if (!response.ok()) {
        // A status of 0 or below means no HTTP status was received, so the log names a non-ok
        // status instead of a number.
        const QString status
            = response.status > 0 ? QString::number(response.status) : QStringLiteral("un statut non-ok");
        qWarning().noquote() << TAG + u' ' + url + QStringLiteral(" a répondu ") + status
                + QStringLiteral(" : minimumVersion non lu. ") + SANS_PLANCHER;
        return {std::nullopt, QStringLiteral("server-error")};
    }
    Json manifest;
    try {
        manifest = Json::parse(response.body.constData(), response.body.constData() + response.body.size());
    } catch (const std::exception& e) {
        qWarning().noquote() << TAG + u' ' + url + QStringLiteral(" a répondu, mais son corps n'est pas du JSON : ")
                + QString::fromUtf8(e.what()) + QStringLiteral(". ") + SANS_PLANCHER;
        return {std::nullopt, QStringLiteral("reponse-illisible")};
    }
    const auto minimum = jsonString(manifest, "minimumVersion");
    if (!minimum) {
        qInfo().noquote() << TAG + u' ' + url
                + QStringLiteral(" ne publie pas de champ « minimumVersion » : aucune version plancher, rien ne "
                                 "sera bloquant.");
        return {std::nullopt, QStringLiteral("sans-minimum")};
    }
    return {QString::fromStdString(*minimum), QStringLiteral("ok")};
}

} // namespace

QFuture<ResultatVerification> verifierMiseAJour(UpdaterService& updater)
{
    const QString endpoint = updater.endpoint().toString();
    // Guarded pointer so the install callback, which can run long after this check, detects a
    // destroyed updater and fails with Aborted.
    QPointer<UpdaterService> service(&updater);
    return mapFuture(updater.check(), [endpoint, service](QFuture<std::optional<AvailableUpdate>> answered) {
        std::optional<AvailableUpdate> found;
        try {
            // result() rethrows the check's failure, which is logged and turned into "echec" so
            // the returned future itself does not fail.
            found = answered.result();
        } catch (...) {
            qWarning().noquote() << TAG + QStringLiteral(" la VÉRIFICATION de mise à jour a échoué (") + endpoint
                    + QStringLiteral(") : ") + errorText(std::current_exception());
            return ResultatVerification{std::nullopt, QStringLiteral("echec")};
        }
        if (!found) {
            qInfo().noquote() << TAG
                    + QStringLiteral(" aucune mise à jour : le serveur a répondu, rien de plus récent (") + endpoint
                    + QStringLiteral(").");
            return ResultatVerification{std::nullopt, QStringLiteral("aucune-maj")};
        }
        MiseAJour update;
        update.version = found->version;
        update.installable = found->installable;
        // The init-capture copies the offered update into the callback, so it stays valid after
        // this continuation returns.
        update.telechargerEtInstaller = [service, offered = *found](
                                            std::function<void(const UpdateDownloadEvent&)> listener) {
            if (!service)
                throw ServiceError(ServiceError::Kind::Aborted, QStringLiteral("the updater is gone"));
            return service->downloadAndInstall(offered, std::move(listener));
        };
        return ResultatVerification{std::move(update), QStringLiteral("ok")};
    });
}

QFuture<ResultatMinimum> lireVersionMinimale(HttpClient& http, const QUrl& url)
{
    HttpRequest request;
    request.url = url;
    const QString shown = url.toString();
    return mapFuture(http.fetch(std::move(request)).result(), [shown](QFuture<HttpResponse> answered) {
        try {
            return minimumFrom(answered.result(), shown);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // A refusal by the HTTP scope is told apart from network loss because no request left;
            // every other exception is reported as "offline".
            if (isScopeRefusal(error)) {
                qWarning().noquote() << TAG + QStringLiteral(" LA REQUÊTE N'EST JAMAIS PARTIE : l'hôte de ") + shown
                        + QStringLiteral(" n'est pas dans la portée de http:allow-fetch (")
                        + QLatin1String(CAPABILITY_FILE) + QStringLiteral("). Ce n'est pas une panne réseau. ")
                        + SANS_PLANCHER;
                return ResultatMinimum{std::nullopt, QStringLiteral("hote-non-autorise")};
            }
            qWarning().noquote() << TAG + QStringLiteral(" réseau indisponible pour lire minimumVersion (") + shown
                    + QStringLiteral(") : ") + errorText(error) + QStringLiteral(". ") + SANS_PLANCHER;
            return ResultatMinimum{std::nullopt, QStringLiteral("offline")};
        }
    });
}

} // namespace vellumo
