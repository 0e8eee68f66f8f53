#pragma once

// Downloading the file of a Google Fonts family the user imports by name:
// the older style-sheet interface ("/css", one face per family) asked with a
// browser's identity, then the first face's file, from the font-file server
// only. Failures end as GoogleFontFetchError.

#include "fonts/GoogleFontFaces.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <optional>

class QObject;

namespace vellumo {

class HttpClient;

inline constexpr const char* GOOGLE_FONT_IMPORT_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 "
    "Safari/537.36";

struct GoogleFontImportServers
{
    QUrl styleSheetServer; // serves "/css"
    QUrl fontFileServer;   // the only host the file is taken from
    int requestTimeoutMs = 30000;
};

struct GoogleFontFile
{
    QUrl url;
    QString extension; // of the URL, in lower case
    QByteArray bytes;
};

// server + "/css?family=" + the family URL-encoded, blanks written "+".
QUrl googleFontImportStyleSheetUrl(const QUrl& server, const QString& family);

// The face to import from a style sheet that may hold one face per character
// subset: the first whose range covers "A" (or has none), else the first.
std::optional<GoogleFontFace> importedGoogleFontFace(const QString& css, const QUrl& fontFileServer);

// Fetches the style sheet then the face's file; answers on `context`'s
// thread. `family` is the family asked for, as the errors name it.
QFuture<GoogleFontFile> fetchGoogleFontFile(
    HttpClient& http, const GoogleFontImportServers& servers, const QString& family, QObject* context);

} // namespace vellumo
