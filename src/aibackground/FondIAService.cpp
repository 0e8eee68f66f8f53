/*
 * Talks to the cloud image service: a generation pass posts a JSON request, then either decodes an
 * inline base64 image or downloads the https media URL the answer names, and a balance read
 * fetches the account's credits. Each request lives in a shared record derived from Appel, which a
 * single-shot timer and the HTTP callbacks share. At the limit the timer sets delaiAtteint. It
 * aborts the call in flight, so that call's failure reports the limit, or it ends the request
 * directly while the key is still being read. Every path ends in a finir overload, which acts once
 * per record, stops the timer, masks query strings, logs failures and fulfils the promise.
 */
#include "aibackground/FondIAService.h"

#include "aibackground/FondIAMoteurs.h"
#include "config/ServiceError.h"
#include "core/Timeouts.h"
#include "database/Settings.h"
#include "core/Futures.h"
#include "platform/ShellService.h"

#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

namespace vellumo {

using namespace codes_fond_ia;

namespace {

// Longest detail, in characters, kept in a logged or returned failure after query strings are
// masked.
constexpr int DETAIL_MAX = 300;

QString cut(const QString& text, int max)
{
    // Keeps the first max characters; a text of exactly max characters stays whole.
    return text.size() > max ? text.left(max) : text;
}

// The parenthesised upper-case code closing a detail: "... (CONTENT_REJECTED)".
QString codeEntreParentheses(const QString& detail)
{
    // Anchored at the end with trailing blanks allowed, so only a code closing the text counts; it
    // starts with a letter and has at most 59 characters. "Bad input (BAD_RATIO) " gives
    // "BAD_RATIO", while "(bad_ratio)" gives nothing.
    static const QRegularExpression re(QStringLiteral("\\(([A-Z][A-Z0-9_]{0,58})\\)\\s*$"));
    const auto m = re.match(detail);
    return m.hasMatch() ? m.captured(1) : QString();
}

const Json* detailOf(const Json& body)
{
    // Bodies that are not objects have no detail: null (from an empty or unparsable answer),
    // arrays and strings.
    return body.is_object() ? jsonFind(body, "detail") : nullptr;
}

QString detailText(const Json& body)
{
    const Json* d = detailOf(body);
    // A detail that is an object or array gives empty text here; classerRefus and reponseImage
    // read those forms through detailOf.
    return d && d->is_string() ? QString::fromStdString(d->get<std::string>()) : QString();
}

bool isShortToken(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    // Decides whether a detail or status may be shown as is: at most 60 characters and no
    // whitespace, so "BAD_RATIO" passes but "Model 'x' unknown" does not.
    return !text.isEmpty() && text.size() <= 60 && !text.contains(space);
}

Json parseBody(const QByteArray& body)
{
    // Whitespace-only bodies count as absent and give a null Json rather than a parse failure.
    if (body.trimmed().isEmpty())
        return Json();
    // Non-throwing parse: with false as the last argument, invalid JSON comes back as a discarded
    // value, which is mapped to null below.
    Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

void warnInvalidRequest(int status, const Json& body)
{
    qWarning().noquote() << QStringLiteral(
        "[fondIA] requete invalide selon le Cloud (defaut de Vellumo ou du Cloud, pas du prompt)")
                         << resumeHttp(status, body);
}

QString mediaTypeOf(const QByteArray& contentType)
{
    // Keeps only the media type before any parameters, lowercased: "Image/JPEG; q=1" gives
    // "image/jpeg". Anything not under image/ falls back to PNG.
    const QString type = QString::fromLatin1(contentType.split(';').value(0)).trimmed().toLower();
    return type.startsWith(QLatin1String("image/")) ? type : QStringLiteral("image/png");
}

std::optional<QString> httpsText(const Json* value)
{
    // Only https strings are accepted as media or recharge links; other schemes and non-strings
    // give no value.
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>());
    if (!text.startsWith(QLatin1String("https://")))
        return std::nullopt;
    return text;
}

QString baseSansSlash(QString base)
{
    // Strips every trailing slash, so paths starting with "/" join with exactly one slash and the
    // credential scope check compares a stable base.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace

QString masquerRequetes(QString text)
{
    // Matches from "?" up to a blank, quote or angle bracket, so "a.png?sig=1 done" becomes
    // "a.png?… done".
    static const QRegularExpression query(QStringLiteral("\\?[^\\s\"'<>]*"));
    return text.replace(query, QStringLiteral("?…"));
}

QString resumeHttp(int status, const Json& body)
{
    // A short-token detail is shown whole; otherwise only a closing code in parentheses is shown,
    // so free text never reaches the summary. For example, 400 with "BAD_RATIO" gives "HTTP 400
    // BAD_RATIO", 422 with "bad input (X_Y)" gives "HTTP 422 X_Y", and 500 with prose gives "HTTP
    // 500".
    QString out = QStringLiteral("HTTP ") + QString::number(status);
    const QString detail = detailText(body);
    if (isShortToken(detail))
        return out + QLatin1Char(' ') + detail;
    const QString code = codeEntreParentheses(detail);
    if (!code.isEmpty())
        return out + QLatin1Char(' ') + code;
    return out;
}

QString classerRefus(int status, const Json& body)
{
    const Json* detail = detailOf(body);
    const QString text = detailText(body);
    const QString code = codeEntreParentheses(text);
    // A content-rejection code wins over every status, including 402.
    if (code == QLatin1String("CONTENT_REJECTED"))
        return E_REFUS;
    // Any other 402 is a lack of credits, whatever the detail says.
    if (status == 402)
        return E_CREDITS;
    // A detail naming a model or provider points at the chosen engine rather than at the prompt.
    const bool namesEngine = text.startsWith(QLatin1String("Model '")) || text.startsWith(QLatin1String("Provider '"));
    if ((status == 503 && code == QLatin1String("MODEL_UNAVAILABLE")) || (status == 400 && namesEngine))
        return E_MOTEUR;
    // For 400 and 422, a structured error means the request itself was malformed; it is logged and
    // reported as a service fault. A structured error is a closing code or an array detail.
    if (status == 400 || status == 422) {
        if (!code.isEmpty() || (detail && detail->is_array())) {
            warnInvalidRequest(status, body);
            return E_SERVICE;
        }
        // Free text that names no engine counts as a refusal only if it reads like moderation. For
        // example, 400 "Blocked by safety filter" gives E_REFUS, while 400 "ratio missing" gives
        // E_SERVICE.
        if (!text.isEmpty() && !namesEngine) {
            if (text.startsWith(QLatin1String("Resolution tier '")))
                return E_MOTEUR;
            static const QRegularExpression refusal(
                QStringLiteral("reject|refus|safety|moderat|policy|blocked"), QRegularExpression::CaseInsensitiveOption);
            if (!text.contains(refusal)) {
                warnInvalidRequest(status, body);
                return E_SERVICE;
            }
        }
        // Reached with an empty or object detail, or with text naming an engine at 422; these
        // count as a refusal.
        return E_REFUS;
    }
    // Other statuses are service faults, including 5xx without the unavailable-model code.
    return E_SERVICE;
}

// A request raced against its limit: the call in flight (none while the key
// is being read), and whether the limit or the answer came first.
struct FondIAService::Appel
{
    // Guarded pointer, so it reads null once the timer is deleted or stopTimer has cleared it.
    QPointer<QTimer> timer;
    HttpCall call;
    // True only while an HTTP call is outstanding; it tells the timer to abort the call rather
    // than end the request itself.
    bool enCours = false;
    // Set by the timer, so a call failure after the abort is reported as a timeout rather than a
    // network error.
    bool delaiAtteint = false;
    // Set by finir. Later send steps check it, and finir returns on it, so the promise gets one
    // result.
    bool fini = false;
};

struct FondIAService::Passe : Appel
{
    DemandePasse demande;
    QPromise<ResultatPasse> promise;
    bool reponseEntamee = false; // the image answer's body had started to arrive
    // What the image answer told, kept for the answer after the download.
    std::optional<double> creditsConsommes;
    std::optional<QString> requestId;
};

struct FondIAService::Solde : Appel
{
    QPromise<SoldeFondIA> promise;
    // The limit actually used, kept for the timeout details reported later.
    int delaiMs = 0;
};

FondIAService::FondIAService(HttpClient& http, Config config, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_config(std::move(config))
{
    // Normalised once here; url() and the redirect scope check both rely on the trimmed base.
    m_config.base = baseSansSlash(m_config.base);
}

QUrl FondIAService::url(const QString& path) const
{
    // Plain concatenation, so path must start with a slash.
    return QUrl(m_config.base + path);
}

HttpRequest FondIAService::requeteAuthentifiee(const QString& path, const QString& cle) const
{
    HttpRequest request;
    request.url = url(path);
    // No request of this service is repeated: an image asked twice is
    // charged twice.
    request.sendOnce = true;
    // With an empty key, no Authorization header is sent at all.
    if (!cle.isEmpty())
        request.addHeader("Authorization", "Bearer " + cle.toUtf8());
    // The key follows no redirect that leaves the service's base.
    const QString base = m_config.base;
    // Decides for each redirect target whether the key may follow. Query and fragment are dropped,
    // then the target must equal the base or lie under base plus a slash, so a base ending in
    // "/api" does not cover a target ending in "/apix".
    request.keepsCredentials = [base](const QUrl& target) {
        const QString t = target.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
        return t == base || t.startsWith(base + QLatin1Char('/'));
    };
    return request;
}

namespace {

// Starts a single-shot timer in `owner`'s thread.
QTimer* startLimit(QObject* owner, int ms, std::function<void()> onTimeout)
{
    // Parented to owner, so it goes with the service; stopTimer deletes it earlier.
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    // With owner as context, the slot runs in owner's thread and is dropped if owner is destroyed.
    QObject::connect(timer, &QTimer::timeout, owner, std::move(onTimeout));
    timer->start(ms);
    return timer;
}

void stopTimer(QPointer<QTimer>& timer)
{
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    // Cleared even when the timer is already gone, so a second call does nothing.
    timer = nullptr;
}

void abortQuietly(const HttpCall& call)
{
    // Runs inside the timer slot; an exception from abort is logged and swallowed so it does not
    // propagate out of the slot.
    try {
        call.abort();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[fondIA] arret de la requete refuse :") << QString::fromUtf8(e.what());
    }
}

QFuture<QString> askKey(const std::function<QFuture<QString>()>& cle)
{
    // A missing key provider, or one that throws, gives an empty key, and the request then goes
    // without Authorization.
    if (!cle)
        return readyFuture(QString());
    try {
        return cle();
    } catch (...) {
        return readyFuture(QString());
    }
}

} // namespace

void FondIAService::commencer(const std::shared_ptr<Appel>& appel, int limit, std::function<void()> expireAvantEnvoi,
    std::function<void(const QString& cle)> envoyer)
{
    // The timer is armed before the key is read, so a slow key read counts against the same limit.
    appel->timer = startLimit(this, limit, [appel, expireAvantEnvoi = std::move(expireAvantEnvoi)] {
        appel->delaiAtteint = true;
        // While a call is in flight, aborting makes its failure callback report the timeout.
        // Before the send, expireAvantEnvoi ends the request, and the later send step then sees
        // fini and returns.
        if (appel->enCours)
            abortQuietly(appel->call); // the call's failure reports the limit
        else
            expireAvantEnvoi();
    });
    // A failed key future still sends, with an empty key, leaving the service's 401 to report it.
    whenSettled(
        askKey(m_config.cle), this, envoyer, [envoyer](const std::exception_ptr&) { envoyer(QString()); });
}

QFuture<ResultatPasse> FondIAService::demanderImage(const DemandePasse& demande)
{
    // Shared ownership keeps the record alive for the timer and the HTTP callbacks that capture
    // it.
    auto passe = std::make_shared<Passe>();
    passe->demande = demande;
    // Started before any step can reach finir, which adds the result and finishes the promise.
    passe->promise.start();
    QFuture<ResultatPasse> future = passe->promise.future();

    const int limit = m_config.delaiMs;
    commencer(
        passe, limit,
        [this, passe, limit] {
            // The limit was hit before the request was sent, while the key was still being read.
            finir(passe, ResultatPasse::echec(E_SERVICE, QStringLiteral("delai depasse (%1 ms)").arg(limit)));
        },
        [this, passe](const QString& cle) { envoyer(passe, cle); });
    return future;
}

void FondIAService::envoyer(const std::shared_ptr<Passe>& passe, const QString& cle)
{
    // The limit may have ended the pass while the key was being read.
    if (passe->fini)
        return;
    const DemandePasse& d = passe->demande;
    // Checked because moteur is dereferenced just below.
    if (!d.moteur) {
        finir(passe, ResultatPasse::echec(E_SERVICE, QStringLiteral("demande sans moteur")));
        return;
    }
    Json parameters = Json::object();
    parameters["ratio"] = d.ratio.toStdString();
    // Resolution is fixed at 2K; a detail starting "Resolution tier '" is classed as an engine
    // error by classerRefus.
    parameters["resolution"] = "2K";
    Json body = Json::object();
    body["provider"] = std::string(d.moteur->provider);
    body["model"] = std::string(d.moteur->modele);
    body["prompt"] = d.consigne.toStdString();
    body["parameters"] = std::move(parameters);
    if (d.reference)
        // The service takes the picture as a data URL in its request: its
        // text is made here.
        body["image_urls"] = Json::array({d.reference->toText()});
    body["source"] = "vellumo";

    HttpRequest request = requeteAuthentifiee(QStringLiteral("/api/v1/image"), cle);
    request.method = "POST";
    request.addHeader("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(body.dump());

    FetchOptions options;
    options.context = this;
    // Any received body byte marks the answer as begun; a later network failure passes that as the
    // third argument of echec.
    options.onDownloadProgress = [passe](qint64 received, qint64) {
        if (received > 0)
            passe->reponseEntamee = true;
    };
    passe->call = m_http.fetch(std::move(request), std::move(options));
    // Set right after fetch, so a timer firing from now on aborts this call.
    passe->enCours = true;
    const int limit = m_config.delaiMs;
    whenSettled(
        passe->call.result(), this,
        [this, passe](const HttpResponse& response) {
            passe->enCours = false;
            reponseImage(passe, response);
        },
        [this, passe, limit](const std::exception_ptr& error) {
            passe->enCours = false;
            // Checked first: a request refused by the HTTP client's URL scope is reported as such
            // even after the limit.
            if (isScopeRefusal(error))
                finir(passe, ResultatPasse::echec(E_NON_PARTIE, errorMessage(error)));
            else if (passe->delaiAtteint)
                finir(passe, ResultatPasse::echec(E_SERVICE, QStringLiteral("delai depasse (%1 ms)").arg(limit)));
            else
                finir(passe, ResultatPasse::echec(E_RESEAU, errorMessage(error), passe->reponseEntamee));
        });
}

void FondIAService::reponseImage(const std::shared_ptr<Passe>& passe, const HttpResponse& response)
{
    // Parsed before the status check, because error bodies carry the detail used to classify them.
    const Json body = parseBody(response.body);
    if (!response.ok()) {
        if (response.status == 401 || response.status == 403) {
            // Nothing was charged, and trying again in a few minutes will not
            // help: the user has a key to check.
            qWarning().noquote() << QStringLiteral("[fondIA] cle du service refusee (HTTP %1)").arg(response.status);
            finir(passe, ResultatPasse::echec(E_CLE, resumeHttp(response.status, body)));
            return;
        }
        ResultatPasse r = ResultatPasse::echec(classerRefus(response.status, body), resumeHttp(response.status, body));
        // For a credits error, an object detail may carry a cta_url, which becomes the recharge
        // link only if it is https.
        if (r.code == QLatin1String(E_CREDITS)) {
            const Json* detail = detailOf(body);
            if (detail && detail->is_object())
                r.lienRecharge = httpsText(jsonFind(*detail, "cta_url"));
        }
        finir(passe, std::move(r));
        return;
    }
    // A 2xx answer whose body is missing, unparsable or not an object.
    if (!body.is_object()) {
        finir(passe, ResultatPasse::echec(E_IMAGE, QStringLiteral("reponse illisible (HTTP %1)").arg(response.status)));
        return;
    }
    // status is optional. When present, only "completed" or "success" pass, and a value that is
    // not a short token is logged as "?".
    if (const Json* status = jsonFind(body, "status")) {
        const QString text = status->is_string() ? QString::fromStdString(status->get<std::string>()) : QString();
        if (text != QLatin1String("completed") && text != QLatin1String("success")) {
            finir(passe, ResultatPasse::echec(E_IMAGE, QStringLiteral("status=") + (isShortToken(text) ? text : QStringLiteral("?"))));
            return;
        }
    }
    ResultatPasse ok;
    ok.ok = true;
    if (auto credits = jsonNumber(body, "credits_consumed"))
        ok.creditsConsommes = *credits;
    if (auto id = jsonString(body, "request_id"))
        ok.requestId = QString::fromStdString(*id);

    // The image sits under result.result. An inline base64 there wins; otherwise the https url of
    // the inner object is used, and failing that the url of the outer result.
    const Json* outer = jsonFind(body, "result");
    const Json* inner = jsonIsObject(outer) ? jsonFind(*outer, "result") : nullptr;
    if (!jsonIsObject(inner))
        inner = nullptr;
    if (inner) {
        if (const auto base64 = jsonString(*inner, "base64"); base64 && !base64->empty()) {
            // A value already in data: URL form is taken as is; bare base64 is assumed to be PNG.
            ok.image = base64->rfind("data:", 0) == 0 ? ImageSource::make(*base64)
                                                      : ImageSource::fromBase64("image/png", *base64);
            finir(passe, std::move(ok));
            return;
        }
    }
    std::optional<QString> media = inner ? httpsText(jsonFind(*inner, "url")) : std::nullopt;
    if (!media && jsonIsObject(outer))
        media = httpsText(jsonFind(*outer, "url"));
    if (!media) {
        finir(passe, ResultatPasse::echec(E_IMAGE, QStringLiteral("reponse sans image")));
        return;
    }
    // The final answer comes after the download, so the credits and request id are parked on the
    // pass meanwhile.
    passe->creditsConsommes = ok.creditsConsommes;
    passe->requestId = ok.requestId;
    telechargerMedia(passe, QUrl(*media));
}

void FondIAService::telechargerMedia(const std::shared_ptr<Passe>& passe, const QUrl& mediaUrl)
{
    if (passe->fini)
        return;
    // The limit may have fired between the image answer and here. The true flag marks the failure
    // as after-debit, since the image answer has already come.
    if (passe->delaiAtteint) {
        finir(passe, ResultatPasse::echec(E_SERVICE,
            QStringLiteral("delai depasse pendant le telechargement du media (%1 ms)").arg(m_config.delaiMs), true));
        return;
    }
    // A fresh request built without requeteAuthentifiee, so no key is attached to the media URL,
    // which may lie outside the base.
    HttpRequest request;
    request.url = mediaUrl;
    request.sendOnce = true;
    FetchOptions options;
    options.context = this;
    passe->call = m_http.fetch(std::move(request), std::move(options));
    passe->enCours = true;
    const int limit = m_config.delaiMs;
    whenSettled(
        passe->call.result(), this,
        [this, passe](const HttpResponse& response) {
            passe->enCours = false;
            if (!response.ok()) {
                // A 404 or 410 means the media is gone: E_IMAGE, not marked after-debit. Any other
                // error status is a service fault marked after-debit.
                const bool gone = response.status == 404 || response.status == 410;
                finir(passe, ResultatPasse::echec(gone ? E_IMAGE : E_SERVICE,
                    QStringLiteral("telechargement du media HTTP %1").arg(response.status), !gone));
                return;
            }
            if (response.body.isEmpty()) {
                finir(passe, ResultatPasse::echec(E_IMAGE, QStringLiteral("telechargement du media : corps vide")));
                return;
            }
            ResultatPasse ok;
            ok.ok = true;
            ok.creditsConsommes = passe->creditsConsommes;
            ok.requestId = passe->requestId;
            // The media type comes from Content-Type, and is PNG when that is absent or not under
            // image/.
            ok.image = ImageSource::fromBytes(mediaTypeOf(response.header("Content-Type")).toStdString(), response.body);
            finir(passe, std::move(ok));
        },
        [this, passe, limit](const std::exception_ptr& error) {
            passe->enCours = false;
            if (isScopeRefusal(error))
                finir(passe, ResultatPasse::echec(E_NON_PARTIE, errorMessage(error), true));
            else if (passe->delaiAtteint)
                finir(passe, ResultatPasse::echec(E_SERVICE,
                    QStringLiteral("delai depasse pendant le telechargement du media (%1 ms)").arg(limit), true));
            else
                finir(passe, ResultatPasse::echec(E_RESEAU, errorMessage(error), true));
        });
}

void FondIAService::finir(const std::shared_ptr<Passe>& passe, ResultatPasse resultat)
{
    // Acts once per pass; later results, such as a call failure after a timeout answer, are
    // dropped.
    if (passe->fini)
        return;
    passe->fini = true;
    // Stopping the timer here keeps it from aborting a request that is already finished.
    stopTimer(passe->timer);
    if (!resultat.ok) {
        // The returned detail is masked and cut like the logged one, so query strings of media
        // URLs are not carried in the result.
        resultat.detail = cut(masquerRequetes(resultat.detail), DETAIL_MAX);
        const QString detail = resultat.apresDebit ? QStringLiteral("apres-debit ") + resultat.detail : resultat.detail;
        qWarning().noquote() << QStringLiteral("[fondIA]") << resultat.code << detail;
    }
    passe->promise.addResult(std::move(resultat));
    passe->promise.finish();
}

QFuture<SoldeFondIA> FondIAService::lireSolde()
{
    auto solde = std::make_shared<Solde>();
    solde->promise.start();
    QFuture<SoldeFondIA> future = solde->promise.future();
    // The balance read takes the smaller of the image limit and the balance cap; the defaults
    // 180000 and 15000 give 15000.
    solde->delaiMs = std::min(m_config.delaiMs, m_config.delaiSoldeMaxMs);
    commencer(
        solde, solde->delaiMs,
        [this, solde] {
            finir(solde, SoldeFondIA{false, 0, QStringLiteral("delai")}, QStringLiteral("%1 ms").arg(solde->delaiMs));
        },
        [this, solde](const QString& cle) { lire(solde, cle); });
    return future;
}

void FondIAService::lire(const std::shared_ptr<Solde>& solde, const QString& cle)
{
    if (solde->fini)
        return;
    FetchOptions options;
    options.context = this;
    solde->call = m_http.fetch(requeteAuthentifiee(QStringLiteral("/api/v1/credits/balance"), cle), std::move(options));
    solde->enCours = true;
    whenSettled(
        solde->call.result(), this,
        [this, solde](const HttpResponse& response) {
            solde->enCours = false;
            if (!response.ok()) {
                // Only the status summary is kept; the body is parsed just for its detail.
                finir(solde, SoldeFondIA{false, 0, QStringLiteral("http")},
                    resumeHttp(response.status, parseBody(response.body)));
                return;
            }
            const Json body = parseBody(response.body);
            const std::optional<double> credits = body.is_object() ? jsonNumber(body, "total_credits") : std::nullopt;
            // A missing, non-numeric, infinite or NaN total_credits is an unreadable answer, never
            // zero credits.
            if (!credits || !std::isfinite(*credits)) {
                finir(solde, SoldeFondIA{false, 0, QStringLiteral("reponse")}, QStringLiteral("total_credits absent"));
                return;
            }
            finir(solde, SoldeFondIA{true, *credits, QString()}, QString());
        },
        [this, solde](const std::exception_ptr& error) {
            solde->enCours = false;
            if (isScopeRefusal(error))
                finir(solde, SoldeFondIA{false, 0, QStringLiteral("non-partie")}, errorMessage(error));
            else if (solde->delaiAtteint)
                finir(solde, SoldeFondIA{false, 0, QStringLiteral("delai")}, QStringLiteral("%1 ms").arg(solde->delaiMs));
            else
                finir(solde, SoldeFondIA{false, 0, QStringLiteral("reseau")}, cut(errorMessage(error), 200));
        });
}

void FondIAService::finir(const std::shared_ptr<Solde>& solde, SoldeFondIA resultat, const QString& detail)
{
    // Acts once per balance read, like the pass overload.
    if (solde->fini)
        return;
    solde->fini = true;
    stopTimer(solde->timer);
    // Unlike the pass overload, the detail is only logged and never stored in the result.
    if (!resultat.ok)
        qWarning().noquote() << QStringLiteral("[fondIA] solde indisponible") << resultat.raison
                             << cut(masquerRequetes(detail), DETAIL_MAX);
    solde->promise.addResult(std::move(resultat));
    solde->promise.finish();
}

QFuture<QString> lireCleCloud(Settings* settings, const QProcessEnvironment& env)
{
    // A non-empty trimmed environment value wins; without settings, the environment value is
    // returned even when empty.
    const QString fromEnv = env.value(QString::fromLatin1(CLE_CLOUD_VARIABLE)).trimmed();
    if (!fromEnv.isEmpty() || !settings)
        return readyFuture(fromEnv);
    // A missing row or a failed read gives an empty key rather than a failed future.
    return recoverFuture(mapFuture(settings->getSetting(QString::fromLatin1(SETTING_CLOUD_API_KEY)),
                             [](const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }),
        [](const std::exception_ptr&) { return QString(); });
}

bool ouvrirLienExterne(const ShellService& shell, const QString& url)
{
    // Only https links are opened, and a refused link is not written to the log.
    if (!url.startsWith(QLatin1String("https://"))) {
        qWarning().noquote() << QStringLiteral("[lienExterne] lien refuse : pas une URL https");
        return false;
    }
    try {
        shell.open(url);
        return true;
    } catch (const std::exception& e) {
        QString message = QString::fromUtf8(e.what());
        // The link is replaced in the error text so it does not appear in the log.
        message.replace(url, QStringLiteral("<lien>"));
        qWarning().noquote() << QStringLiteral("[lienExterne] ouverture du lien en echec :") << cut(message, 200);
        return false;
    }
}

} // namespace vellumo

#include "moc_FondIAService.cpp"
