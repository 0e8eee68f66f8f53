#pragma once

// The two questions asked at every start: is a newer version published
// (the updater's check), and which is the oldest version still allowed (the
// manifest's "minimumVersion", read directly). Neither future fails: each
// answers a motif, and logs why when it is not "ok".

#include "platform/UpdaterService.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vellumo {

class HttpClient;

// An update the user may install.
struct MiseAJour
{
    QString version;
    // This build can download and run its installer.
    bool installable = false;
    // Downloads, checks and installs it; the listener hears the download on
    // the interface thread. The future fails when any step fails.
    std::function<QFuture<void>(std::function<void(const UpdateDownloadEvent&)>)> telechargerEtInstaller;
};

struct ResultatVerification
{
    std::optional<MiseAJour> update;
    QString motif; // "ok", "aucune-maj", "echec"
};

struct ResultatMinimum
{
    std::optional<QString> minimumVersion;
    // "ok", "hote-non-autorise", "offline", "server-error",
    // "reponse-illisible", "sans-minimum"
    QString motif;
};

// The file that grants the HTTP service its URLs, named when it refuses one.
inline constexpr char CAPABILITY_FILE[] = "capabilities/default.json";

QFuture<ResultatVerification> verifierMiseAJour(UpdaterService& updater);

// One GET of `url` (the update endpoint), without headers.
QFuture<ResultatMinimum> lireVersionMinimale(HttpClient& http, const QUrl& url);

} // namespace vellumo
