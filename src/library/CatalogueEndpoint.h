#pragma once

// Where the catalogue server is and what every request to it carries.
//
// The base URL is the setting catalog_base_url, falling back on the
// configured catalogue endpoint (DEFAULT_CATALOG_BASE_URL). The access
// credential comes from the environment (VELLUMO_CATALOGUE_KEY, none by
// default); it is sent only to URLs under the base URL and never logged.

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

namespace vellumo {

struct ConfigRecord;

struct CatalogueEndpoint
{
    static constexpr const char* CREDENTIAL_VARIABLE = "VELLUMO_CATALOGUE_KEY";

    // DEFAULT_CATALOG_BASE_URL: the production base URL, ending in "/".
    QString defaultBaseUrl;
    // Sent as "Authorization: Bearer <credential>"; empty for none.
    QByteArray credential;

    static CatalogueEndpoint fromConfig(
        const ConfigRecord& config, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
};

// The setting trimmed, with a final "/" added; the default when it is empty
// or absent.
QString getCatalogBaseUrl(const std::optional<QString>& setting, const QString& defaultBaseUrl);

// The base without its final "/" characters, "/", the path without its
// leading ones.
QString buildCatalogUrl(const QString& base, const QString& path);

// The URL of a mirrored file: each segment of `path` percent-encoded, so a
// name from the server can neither add a query nor climb out of the base.
QUrl catalogUrl(const QString& base, const QString& path);

// `extra` plus the catalogue's request headers. The credential goes only to
// a URL under `base`.
HttpHeaders entetesCatalogue(
    const CatalogueEndpoint& endpoint, const QString& base, const QUrl& url, HttpHeaders extra = {});

// The catalogue's request headers set on `request`, whose credential stays
// under `base`, also when a redirect leads elsewhere on the same server.
void signCatalogueRequest(HttpRequest& request, const CatalogueEndpoint& endpoint, const QString& base);

// Whether `url` lies under `base` (same scheme, host and port; path below
// the base's path).
bool isUnderCatalogBase(const QUrl& url, const QString& base);

} // namespace vellumo
