#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace vellumo {

class LocalStorage;
class Toast;

// What the test-space notice needs from the settings and the catalogue. A
// missing step is skipped.
struct EspaceEssaiServices
{
    // The setting catalog_base_url ("" when absent); a failed read fails the future.
    std::function<QFuture<QString>()> lireCatalogBaseUrl;
    // The catalogue's production base URL.
    QString defaultCatalogBaseUrl;
    std::function<QFuture<void>(const QString&)> ecrireCatalogBaseUrl;
    std::function<QFuture<void>()> clearCollectionsCache;
    std::function<QFuture<void>()> clearGalleryPreviews;
    std::function<QFuture<void>()> clearTextureCache;
    // A collections sync that ignores the last sync time.
    std::function<QFuture<void>()> syncCollectionsForce;
    std::function<void()> notifyCollectionsChanged;
    // Where "never ask again" is remembered (the page's local storage);
    // without it the notice is never masked.
    LocalStorage* storage = nullptr;
};

// Warns, once per start, that the catalogue setting points at the test space,
// and offers to switch to the online space, to wait, or never to ask again on
// this machine.
class AvertissementEspaceEssai : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* STORAGE_KEY = "vellumo-avertissement-espace-essai-masque";

    // Reads the setting at once and shows the notice when it is the test space.
    AvertissementEspaceEssai(QWidget* page, EspaceEssaiServices services);

    // Whether the setting's value names the test space: the host of the
    // default base URL with the path "/dev" or "/dev/".
    static bool estEspaceEssai(const QString& value, const QString& defaultCatalogBaseUrl);

    Toast* toast() const { return m_toast; }

    void passer();
    void plusTard();
    void nePlusAfficher();

signals:
    // The check or the switch has ended (for whoever waits on it).
    void settled();

private:
    void check();
    void show();
    void hide();
    void runStep(int index);
    void switchFailed(const QString& message);

    QWidget* m_page;
    EspaceEssaiServices m_services;
    QPointer<Toast> m_toast;
    bool m_switching = false;
};

} // namespace vellumo
