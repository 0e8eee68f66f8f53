/*
 * Receives deep links from the platform service and turns desktop links into pending actions on
 * `DeepLinkModel`. `mount` reads the cold-start URLs once, handles the first directly, then
 * subscribes to `newUrls`. Later links pass through `filter`, which drops a repeat of the last URL
 * inside `DUPLICATE_WINDOW_MS` before `handle` parses it. Each step is logged with its URLs passed
 * through `shownText`.
 */
#include "live/DeepLinkListener.h"

#include "core/JsonWriter.h"
#include "live/DeepLinkLog.h"
#include "live/DeepLinkModel.h"
#include "live/DeepLinkParser.h"
#include "platform/DeepLinkService.h"

#include <chrono>

namespace vellumo {

namespace {

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString shown(const QString& text)
{
    return DeepLinkLog::shownText(text);
}

QString jsonForm(const std::optional<QStringList>& urls)
{
    // "null" tells apart a service that gave no list from one that gave an empty list, which
    // prints as "[]".
    if (!urls)
        return QStringLiteral("null");
    Json list = Json::array();
    for (const QString& url : *urls)
        list.push_back(shown(url).toStdString());
    return QString::fromStdString(toJsonText(list, 0));
}

} // namespace

DeepLinkListener::DeepLinkListener(
    DeepLinkModel& model, std::shared_ptr<DeepLinkLog> log, QObject* parent, Clock clock)
    : QObject(parent)
    , m_model(model)
    , m_log(std::move(log))
    , m_clock(clock ? std::move(clock) : Clock(steadyMilliseconds))
{
}

void DeepLinkListener::log(const QString& message) const
{
    if (m_log)
        m_log->logDeepLink(message);
}

void DeepLinkListener::mount(DeepLinkService* service)
{
    if (m_mounted)
        return;
    // Marked as mounted before the service check, so a mount without a service is not tried again.
    m_mounted = true;
    log(QStringLiteral("[DL] Listener monté"));
    if (!service) {
        log(QStringLiteral("[DL] Chargement des modules impossible : service des liens profonds absent"));
        return;
    }
    // Listening only starts when there is a service; without one, both event handlers return at
    // once.
    m_listening = true;

    try {
        const std::optional<QStringList> urls = service->currentUrls();
        log(QStringLiteral("[DL-COLD] getCurrent result: ") + jsonForm(urls));
        if (urls && !urls->isEmpty())
            handle(urls->first());
    } catch (const std::exception& e) {
        log(QStringLiteral("[DL-COLD] getCurrent() erreur: ") + QString::fromUtf8(e.what()));
    }

    if (!connect(service, &DeepLinkService::newUrls, this, &DeepLinkListener::onNewUrls))
        log(QStringLiteral("[DL-OPEN] Erreur: connexion au service des liens profonds impossible"));
}

void DeepLinkListener::onDeepLinkReceived(const QString& url)
{
    if (!m_listening)
        return;
    log(QStringLiteral("[DL-SINGLE] event: ") + shown(url));
    filter(url);
}

void DeepLinkListener::onNewUrls(const QStringList& urls)
{
    if (!m_listening || urls.isEmpty())
        return;
    log(QStringLiteral("[DL-OPEN] onOpenUrl: ") + shown(urls.first()));
    filter(urls.first());
}

void DeepLinkListener::filter(const QString& url)
{
    const qint64 now = m_clock();
    // With a window of W ms, the same URL at t and at t+W−1 is dropped, and at t+W it is handled.
    // A dropped repeat does not move `m_lastTime`, so the window runs from the last handled
    // arrival.
    if (m_lastUrl == url && now - m_lastTime < DUPLICATE_WINDOW_MS) {
        log(QStringLiteral("[DL-DOUBLON] déjà traité, ignoré: ") + shown(url));
        return;
    }
    m_lastUrl = url;
    m_lastTime = now;
    handle(url);
}

void DeepLinkListener::handle(const QString& url)
{
    log(QStringLiteral("[DL-PARSE] ") + shown(url));
    const DeepLinkResult result = parseDeepLink(url);
    if (result.type == DeepLinkResult::Type::Invalide) {
        log(QStringLiteral("[DL-PARSE] Erreur parsing: ") + shown(result.raison));
        return;
    }
    // Invalid links are logged; any other type that is not a desktop link is ignored silently.
    if (result.type != DeepLinkResult::Type::LienBureau)
        return;
    // One link can set several pending actions: publish, open a project, and import a mask.
    if (result.publier) {
        log(QStringLiteral("[DL-PARSE] setPendingPublish: ") + shown(result.publier->eventId));
        m_model.setPendingPublish(*result.publier);
    }
    if (result.ouvrirProjet) {
        // The fallback mask is stored before the pending project, so it is in place when the
        // project is set.
        m_model.setMasqueDeSecours(result.masqueDeSecours);
        log(QStringLiteral("[DL-PARSE] setPendingOpenProject: ") + shown(*result.ouvrirProjet));
        m_model.setPendingOpenProject(*result.ouvrirProjet);
    }
    if (result.importerMasque) {
        const MaskReference& mask = *result.importerMasque;
        log(QStringLiteral("[DL-PARSE] setPendingImportMasque: ") + mask.eventId + QLatin1Char('/') + mask.maskId);
        // The mask import is always queued with the `png` format.
        m_model.setPendingImportMasque(PendingMaskImport{mask, QStringLiteral("png")});
    }
}

} // namespace vellumo

#include "moc_DeepLinkListener.cpp"
