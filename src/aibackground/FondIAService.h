#pragma once

// The client of the maker's image service: one generation request (with the
// download of the image it points to) and the credit balance. Both go
// through the HTTP client, so the URL scope applies to every request and
// redirect; each races its own time limit and aborts the call at the limit.
//
// The account key goes as "Authorization: Bearer …" to URLs under the
// configured base only (never in a URL, a log line or a report); without a
// key the request leaves without it and the service's 401 says so.

#include "aibackground/FondIAResultats.h"
#include "core/Json.h"
#include "platform/HttpClient.h"

#include <QFuture>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace vellumo {

class Settings;
class ShellService;

inline constexpr int DELAI_IMAGE_FOND_IA_MS = 180000;
inline constexpr int DELAI_SOLDE_FOND_IA_MS = 15000;
inline constexpr char CLE_CLOUD_VARIABLE[] = "VELLUMO_CLOUD_API_KEY";
inline constexpr char SETTING_CLOUD_API_KEY[] = "cloud_api_key";

// "HTTP 402", "HTTP 400 BAD_RATIO", "HTTP 422 INVALID_REFERENCE".
QString resumeHttp(int status, const Json& body);
// The service code of an error status and its parsed body (null when none).
QString classerRefus(int status, const Json& body);
// Replaces every query string (from "?" to the next blank, quote or angle
// bracket) by "?…": signed media URLs carry their signature there.
QString masquerRequetes(QString text);

class FondIAService : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        QString base; // the cloud API's base URL
        int delaiMs = DELAI_IMAGE_FOND_IA_MS;
        int delaiSoldeMaxMs = DELAI_SOLDE_FOND_IA_MS;
        // The account key, empty when none is set. Asked before each request.
        std::function<QFuture<QString>()> cle;
    };

    FondIAService(HttpClient& http, Config config, QObject* parent = nullptr);

    // One pass; never fails (failures are results). Call from the thread the
    // service lives in.
    QFuture<ResultatPasse> demanderImage(const DemandePasse& demande);
    QFuture<SoldeFondIA> lireSolde();

private:
    struct Appel;
    struct Passe;
    struct Solde;
    // Starts the limit of `appel`, then reads the key and calls `envoyer`
    // with it (empty when none could be read).
    void commencer(const std::shared_ptr<Appel>& appel, int limit, std::function<void()> expireAvantEnvoi,
        std::function<void(const QString& cle)> envoyer);
    void envoyer(const std::shared_ptr<Passe>& passe, const QString& cle);
    void reponseImage(const std::shared_ptr<Passe>& passe, const HttpResponse& response);
    void telechargerMedia(const std::shared_ptr<Passe>& passe, const QUrl& url);
    void finir(const std::shared_ptr<Passe>& passe, ResultatPasse resultat);
    void lire(const std::shared_ptr<Solde>& solde, const QString& cle);
    void finir(const std::shared_ptr<Solde>& solde, SoldeFondIA resultat, const QString& detail);
    QUrl url(const QString& path) const;
    HttpRequest requeteAuthentifiee(const QString& path, const QString& cle) const;

    HttpClient& m_http;
    Config m_config;
};

// The key: the environment variable, else the settings row (empty when neither).
QFuture<QString> lireCleCloud(Settings* settings,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// Opens an https link in the system browser; anything else is refused.
bool ouvrirLienExterne(const ShellService& shell, const QString& url);

} // namespace vellumo
