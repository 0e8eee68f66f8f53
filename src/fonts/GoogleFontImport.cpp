/*
 * Downloads one Google Fonts face for a family the user names, through two chained GETs: first the
 * style sheet from googleFontImportStyleSheetUrl, then the file of the face that
 * importedGoogleFontFace picks from it. One shared QPromise carries the outcome. Each path ends in
 * one of two ways: the last success callback adds a GoogleFontFile and finishes the promise, or a
 * failure callback sets a GoogleFontFetchError through fail. The get helper sends each request
 * with the browser identity and a timeout that aborts the call, and it delivers the answer on the
 * caller's context object.
 */
#include "fonts/GoogleFontImport.h"

#include "core/Timeouts.h"
#include "fonts/FontImportRules.h"
#include "fonts/FontLibraryErrors.h"
#include "platform/HttpClient.h"

#include <QObject>
#include <QPromise>

#include <memory>

namespace vellumo {

namespace {

using FilePromise = std::shared_ptr<QPromise<GoogleFontFile>>;

// Gives the future an error that names the family and the stage, then finishes the future so that
// anything waiting on it wakes.
void fail(const FilePromise& promise, const QString& family, const QString& detail)
{
    promise->setException(std::make_exception_ptr(GoogleFontFetchError(family, detail)));
    promise->finish();
}

// GETs `url` with the browser identity, within the limit; `onBody` gets the
// body of a successful answer, `onFailure` the message of any other end.
template <typename OnBody, typename OnFailure>
void get(HttpClient& http, const QUrl& url, int timeoutMs, QObject* context, OnBody onBody, OnFailure onFailure)
{
    HttpRequest request;
    request.url = url;
    request.addHeader("User-Agent", GOOGLE_FONT_IMPORT_USER_AGENT);
    HttpCall call;
    // fetch may throw before any call exists; that is reported through onFailure like any other
    // failure, so callers deal with a single failure path.
    try {
        call = http.fetch(std::move(request));
    } catch (const std::exception& e) {
        onFailure(QString::fromUtf8(e.what()));
        return;
    }
    // The lambda copies the call handle and swallows whatever abort throws, so a failing abort
    // does not escape from the timeout that triggers it.
    const auto abort = [call] {
        try {
            call.abort();
        } catch (...) {
        }
    };
    // The timeout is labelled with the URL, and whenSettled delivers the result or the error on
    // context's thread.
    whenSettled(withTimeout(call.result(), timeoutMs, url.toString(), abort), context,
        [onBody, onFailure](const HttpResponse& response) {
            // Any status that is not ok becomes a message such as "HTTP 404", and the body of that
            // answer is dropped.
            if (response.ok())
                onBody(response.body);
            else
                onFailure(QStringLiteral("HTTP ") + QString::number(response.status));
        },
        [onFailure](std::exception_ptr error) { onFailure(errorMessage(error)); });
}

} // namespace

QUrl googleFontImportStyleSheetUrl(const QUrl& server, const QString& family)
{
    QUrl url = server;
    QString path = url.path();
    // Trailing slashes are stripped before "/css" is added, so a server path of "/base//" gives
    // "/base/css".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/css"));
    // As encodeURIComponent writes it, then blanks as "+".
    const QString value = QString::fromLatin1(QUrl::toPercentEncoding(family, "!'()*")).replace(QStringLiteral("%20"), QStringLiteral("+"));
    // The value is already percent-encoded: "Open Sans" becomes "Open%20Sans" and then
    // "Open+Sans", which gives the query "family=Open+Sans".
    url.setQuery(QStringLiteral("family=") + value, QUrl::StrictMode);
    return url;
}

std::optional<GoogleFontFace> importedGoogleFontFace(const QString& css, const QUrl& fontFileServer)
{
    const QList<GoogleFontFace> faces = parseGoogleFontFaces(css, fontFileServer);
    // Faces are tried in style-sheet order, and a face with an empty range counts as covering "A".
    // The result is nullopt only when the sheet has no usable face at all.
    for (const GoogleFontFace& face : faces)
        if (unicodeRangeCovers(face.unicodeRange, U'A'))
            return face;
    if (!faces.isEmpty())
        return faces.front();
    return std::nullopt;
}

QFuture<GoogleFontFile> fetchGoogleFontFile(
    HttpClient& http, const GoogleFontImportServers& servers, const QString& family, QObject* context)
{
    // Every callback of both requests shares this promise, so it outlives this call, and whichever
    // callback ends the chain finishes it.
    auto promise = std::make_shared<QPromise<GoogleFontFile>>();
    promise->start();
    QFuture<GoogleFontFile> result = promise->future();

    const QUrl sheetUrl = googleFontImportStyleSheetUrl(servers.styleSheetServer, family);
    get(
        http, sheetUrl, servers.requestTimeoutMs, context,
        [&http, servers, family, context, promise](const QByteArray& body) {
            // The body is read as UTF-8. If no face is found, its first 120 characters go into the
            // error to show what the server sent.
            const QString css = QString::fromUtf8(body);
            const std::optional<GoogleFontFace> face = importedGoogleFontFace(css, servers.fontFileServer);
            if (!face) {
                fail(promise, family,
                    QStringLiteral("aucune URL de police dans le CSS Google (reponse: ") + css.left(120) + QStringLiteral("…)"));
                return;
            }
            // The URL is copied out of the optional so that the nested callbacks capture a plain
            // value.
            const QUrl fileUrl = face->file;
            get(
                http, fileUrl, servers.requestTimeoutMs, context,
                [promise, fileUrl](const QByteArray& bytes) {
                    promise->addResult(GoogleFontFile{fileUrl, fileExtensionOf(fileUrl.path()), bytes});
                    promise->finish();
                },
                [promise, family, fileUrl](const QString& message) {
                    fail(promise, family, QStringLiteral("police (") + fileUrl.toString() + QStringLiteral(") : ") + message);
                });
        },
        [promise, family, sheetUrl](const QString& message) {
            // Errors name the stage and the URL, as in "CSS (<url>) : HTTP 500".
            fail(promise, family, QStringLiteral("CSS (") + sheetUrl.toString() + QStringLiteral(") : ") + message);
        });
    return result;
}

} // namespace vellumo
