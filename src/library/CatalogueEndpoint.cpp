/*
 * Builds the catalogue server's base URL, joins paths onto it and attaches the access credential
 * to requests. fromConfig takes the default base from the configuration and the credential from
 * the environment, and getCatalogBaseUrl chooses between a setting and that default.
 * buildCatalogUrl and catalogUrl both strip the base's final slashes before joining; catalogUrl
 * also percent-encodes each path segment. signCatalogueRequest and entetesCatalogue both call
 * isUnderCatalogBase, so the header and the redirect check apply one rule.
 */
#include "library/CatalogueEndpoint.h"

#include "config/ConfigRecord.h"
#include "render/DuotoneTexture.h"

namespace vellumo {

namespace {

QString withSlash(QString url)
{
    url = url.trimmed();
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

} // namespace

CatalogueEndpoint CatalogueEndpoint::fromConfig(const ConfigRecord& config, const QProcessEnvironment& env)
{
    CatalogueEndpoint e;
    e.defaultBaseUrl = withSlash(config.endpoints.catalogue);
    // An unset variable gives an empty credential, which entetesCatalogue reads as no
    // Authorization header.
    e.credential = env.value(QString::fromLatin1(CREDENTIAL_VARIABLE)).trimmed().toUtf8();
    return e;
}

QString getCatalogBaseUrl(const std::optional<QString>& setting, const QString& defaultBaseUrl)
{
    // A setting made only of spaces counts as absent and gives the default.
    if (!setting || setting->trimmed().isEmpty())
        return defaultBaseUrl;
    return withSlash(*setting);
}

QString buildCatalogUrl(const QString& base, const QString& path)
{
    QString b = base;
    // Every final slash of the base and every leading slash of the path is removed, so "a//" and
    // "//b" join as "a/b" with exactly one separator.
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    QString p = path;
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    return b + QLatin1Char('/') + p;
}

QUrl catalogUrl(const QString& base, const QString& path)
{
    // SkipEmptyParts drops empty segments, so "x//y/" encodes as "x/y"; since each segment is
    // encoded on its own, a "?" or "#" in a name becomes an escape inside the path.
    QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QByteArray encoded;
    for (const QString& s : segments) {
        if (!encoded.isEmpty())
            encoded += '/';
        encoded += QUrl::toPercentEncoding(s);
    }
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    // The base goes in already encoded and the path is appended as encoded bytes, so fromEncoded
    // does not encode the escapes a second time.
    return QUrl::fromEncoded(QUrl(b).toEncoded() + '/' + encoded);
}

bool isUnderCatalogBase(const QUrl& url, const QString& base)
{
    return DuotoneTextures::isUnderBase(url, base);
}

HttpHeaders entetesCatalogue(const CatalogueEndpoint& endpoint, const QString& base, const QUrl& url, HttpHeaders extra)
{
    // Both conditions must hold; with no credential, or with a URL off the base, `extra` comes
    // back unchanged.
    if (!endpoint.credential.isEmpty() && isUnderCatalogBase(url, base))
        extra.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + endpoint.credential));
    return extra;
}

void signCatalogueRequest(HttpRequest& request, const CatalogueEndpoint& endpoint, const QString& base)
{
    request.headers = entetesCatalogue(endpoint, base, request.url, std::move(request.headers));
    // The predicate holds its own copy of `base`, so it stays usable after the caller's string is
    // gone.
    request.keepsCredentials = [base](const QUrl& url) { return isUnderCatalogBase(url, base); };
}

} // namespace vellumo
