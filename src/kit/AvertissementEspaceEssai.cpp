/*
 * Checks once whether the catalogue base URL setting points at the test space and, if so, shows a
 * toast offering to switch, wait or never ask again. passer() chains the switch steps through
 * runStep(), one finished future after another, and any failure goes to switchFailed(). m_toast
 * keeps at most one toast and m_switching blocks a second switch while one runs; a finished check
 * and a switch ending in success or failure both emit settled().
 */
#include "kit/AvertissementEspaceEssai.h"

#include "kit/Toast.h"
#include "platform/LocalStorage.h"
#include "core/Futures.h"

#include <QUrl>
#include <QWidget>

#include <exception>

namespace vellumo {

namespace {

// The message of a finished future's failure, or nullopt when it succeeded.
template <typename T>
std::optional<QString> failureOf(QFuture<T>& future)
{
    // Waiting rethrows the exception a failed future holds, which is how a failed step reaches
    // this function; a cancelled future also counts as failed.
    try {
        future.waitForFinished();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
    if (future.isCanceled())
        return QStringLiteral("opération annulée");
    return std::nullopt;
}

} // namespace

// The check is queued so it runs from the event loop after construction, once the caller can have
// connected to settled().
AvertissementEspaceEssai::AvertissementEspaceEssai(QWidget* page, EspaceEssaiServices services)
    : QObject(page)
    , m_page(page)
    , m_services(std::move(services))
{
    // Like the other notices, it starts its work once the page is up.
    QMetaObject::invokeMethod(this, &AvertissementEspaceEssai::check, Qt::QueuedConnection);
}

void AvertissementEspaceEssai::check()
{
    // Masked only when storage holds exactly "1" under STORAGE_KEY; without storage the notice is
    // never masked.
    const bool masked
        = m_services.storage && m_services.storage->getItem(QString::fromLatin1(STORAGE_KEY)) == QStringLiteral("1");
    if (masked || !m_services.lireCatalogBaseUrl) {
        emit settled();
        return;
    }
    QFuture<QString> read;
    try {
        read = m_services.lireCatalogBaseUrl();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AvertissementEspaceEssai] réglage du catalogue illisible :" << QString::fromUtf8(e.what());
        emit settled();
        return;
    }
    afterOn(read, this, "réglage du catalogue", [this](QFuture<QString> done) {
        if (auto failure = failureOf(done)) {
            qWarning().noquote() << "[AvertissementEspaceEssai] réglage du catalogue illisible :" << *failure;
        } else if (done.resultCount() > 0 && estEspaceEssai(done.result(), m_services.defaultCatalogBaseUrl)) {
            show();
        }
        emit settled();
    });
}

bool AvertissementEspaceEssai::estEspaceEssai(const QString& value, const QString& defaultCatalogBaseUrl)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return false;
    // Only hosts are compared, without regard to case; scheme and the default's path are ignored,
    // so a value on the default host with path /dev/ counts, while /dev/x or /develop does not.
    const QUrl url(text, QUrl::StrictMode);
    const QUrl reference(defaultCatalogBaseUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty() || !reference.isValid() || reference.host().isEmpty())
        return false;
    if (url.host().compare(reference.host(), Qt::CaseInsensitive) != 0)
        return false;
    const QString path = url.path();
    return path == QLatin1String("/dev") || path == QLatin1String("/dev/");
}

void AvertissementEspaceEssai::show()
{
    // While a toast is live, a second call does nothing.
    if (m_toast)
        return;
    ToastProps props;
    props.message = Tr("espaceEssai.message");
    props.duration = 0;
    props.actions = {
        {Tr("espaceEssai.passer"), [this] { passer(); }},
        {Tr("espaceEssai.plusTard"), [this] { plusTard(); }},
        {Tr("espaceEssai.nePlusAfficher"), [this] { nePlusAfficher(); }},
    };
    m_toast = new Toast(m_page, std::move(props));
}

void AvertissementEspaceEssai::hide()
{
    if (m_toast)
        m_toast->dismiss();
    // Cleared so a later show() creates a new toast.
    m_toast = nullptr;
}

void AvertissementEspaceEssai::passer()
{
    if (m_switching)
        return;
    // Disabling the actions keeps the buttons from acting while the switch runs; switchFailed
    // enables them again for a retry.
    m_switching = true;
    if (m_toast)
        m_toast->setActionsEnabled(false);
    runStep(0);
}

void AvertissementEspaceEssai::runStep(int index)
{
    const EspaceEssaiServices& s = m_services;
    const QString target = s.defaultCatalogBaseUrl;
    // Order: write the default URL back to the setting, clear the three caches, then force a
    // collections sync. A missing service is an empty entry that the loop below skips.
    const std::function<QFuture<void>()> steps[] = {
        s.ecrireCatalogBaseUrl ? std::function<QFuture<void>()>([f = s.ecrireCatalogBaseUrl, target] { return f(target); })
                               : std::function<QFuture<void>()>(),
        s.clearCollectionsCache,
        s.clearGalleryPreviews,
        s.clearTextureCache,
        s.syncCollectionsForce,
    };
    constexpr int count = static_cast<int>(std::size(steps));
    while (index < count && !steps[index])
        ++index;
    if (index >= count) {
        // After the last step listeners are notified; an exception there counts as a failed switch
        // and leaves the toast up.
        try {
            if (s.notifyCollectionsChanged)
                s.notifyCollectionsChanged();
        } catch (const std::exception& e) {
            switchFailed(QString::fromUtf8(e.what()));
            return;
        }
        m_switching = false;
        hide();
        emit settled();
        return;
    }
    QFuture<void> step;
    try {
        step = steps[index]();
    } catch (const std::exception& e) {
        switchFailed(QString::fromUtf8(e.what()));
        return;
    }
    // The next step starts only when this one's future has finished without failure; a failure
    // stops the chain and the later steps never run.
    afterOn(step, this, "bascule vers l'espace en ligne", [this, index](QFuture<void> done) {
        if (auto failure = failureOf(done))
            switchFailed(*failure);
        else
            runStep(index + 1);
    });
}

void AvertissementEspaceEssai::switchFailed(const QString& message)
{
    qWarning().noquote() << "[AvertissementEspaceEssai] bascule vers l'espace en ligne échouée :" << message;
    m_switching = false;
    if (m_toast)
        m_toast->setActionsEnabled(true);
    emit settled();
}

void AvertissementEspaceEssai::plusTard()
{
    hide();
}

void AvertissementEspaceEssai::nePlusAfficher()
{
    const QString key = QString::fromLatin1(STORAGE_KEY);
    LocalStorage* storage = m_services.storage;
    if (storage)
        storage->setItem(key, QStringLiteral("1"));
    // Reading the value back confirms it was stored; otherwise a warning names the storage file,
    // and the toast is hidden anyway.
    if (!storage || storage->getItem(key) != QStringLiteral("1"))
        qWarning().noquote() << "[AvertissementEspaceEssai] choix « ne plus afficher » non mémorisé :"
                             << (storage ? storage->filePath() : QString());
    hide();
}

} // namespace vellumo

#include "moc_AvertissementEspaceEssai.cpp"
