/*
 * Drives an update install: SuiviTelechargement turns download events into percentages, and
 * installerMiseAJour starts the update's download-and-install callback, then asks for the restart
 * once it finishes. Every failure, synchronous or from the future, is rethrown as EchecMiseAJour
 * tagged with its step, "telechargement" or "redemarrage", which UpdateModel maps to error codes.
 */
#include "application/update/UpdateInstall.h"

#include "core/Timeouts.h"
#include "core/Futures.h"

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

const QString TELECHARGEMENT = QStringLiteral("telechargement");
const QString REDEMARRAGE = QStringLiteral("redemarrage");

} // namespace

EchecMiseAJour::EchecMiseAJour(const QString& message, QString etape)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_etape(std::move(etape))
{
}

std::optional<int> SuiviTelechargement::ajouter(const UpdateDownloadEvent& event)
{
    if (event.kind == UpdateDownloadEvent::Kind::Started) {
        // Negative or missing lengths count as 0, and a total of 0 leaves every later chunk
        // unreported.
        m_total = std::max<qint64>(0, event.contentLength.value_or(0));
        return std::nullopt;
    }
    m_received += std::max<qint64>(0, event.chunkLength.value_or(0));
    if (m_total <= 0)
        return std::nullopt;
    // Rounds half up and caps at 100: 1333 of 2000 bytes gives floor(66.65 + 0.5) = 67, and more
    // bytes than announced still shows 100.
    const double percent = std::floor(double(m_received) / double(m_total) * 100.0 + 0.5);
    return int(std::min(100.0, percent));
}

QFuture<void> installerMiseAJour(const MiseAJour& update, std::function<void(int)> onProgress,
    std::function<void()> redemarrer, QObject* context)
{
    auto suivi = std::make_shared<SuiviTelechargement>();
    QFuture<void> installed;
    try {
        if (!update.telechargerEtInstaller)
            throw std::runtime_error("no download for this update");
        installed = update.telechargerEtInstaller([suivi, onProgress](const UpdateDownloadEvent& event) {
            // Events that yield no percentage are not forwarded.
            if (const auto percent = suivi->ajouter(event); percent && onProgress)
                onProgress(*percent);
        });
    } catch (...) {
        // A missing or throwing callback becomes a failed future rather than an exception out of
        // this function.
        return failedFuture<void>(EchecMiseAJour(errorText(std::current_exception()), TELECHARGEMENT));
    }
    return afterOn(installed, context, "installation de la mise à jour", [redemarrer](QFuture<void> done) {
        try {
            // waitForFinished rethrows the install's exception, tagged here as a download failure;
            // the restart runs only after success.
            done.waitForFinished();
        } catch (...) {
            throw EchecMiseAJour(errorText(std::current_exception()), TELECHARGEMENT);
        }
        try {
            if (!redemarrer)
                throw std::runtime_error("no way to restart");
            redemarrer();
        } catch (...) {
            throw EchecMiseAJour(errorText(std::current_exception()), REDEMARRAGE);
        }
    });
}

} // namespace vellumo
