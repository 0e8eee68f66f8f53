/*
 * Brings the Google families from families() into the FontFaceSet in up to three stages per start.
 * First the kept files are read on the worker pool (loadCached), then the css2 style sheet is
 * requested for the families that had none (fetchMissing), then each listed face is downloaded
 * (downloadFaces). A Run shared by every callback holds the state of one start. Each family leaves
 * the pending list through settle, which ends its loading state in the font set; once the list is
 * empty, settle marks the run done and emits finished. Faces join the set as they arrive, but they
 * reach the cache only once every face of the family has succeeded.
 */
#include "fonts/GoogleFontsLoader.h"

#include "config/ConfigRecord.h"
#include "core/Timeouts.h"
#include "fonts/BuiltinFonts.h"
#include "fonts/FontFaceSet.h"
#include "fonts/GoogleFontFaces.h"
#include "platform/FileSystemService.h"
#include "platform/HttpClient.h"
#include "platform/PlatformPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>

namespace vellumo {

namespace {

// Only these extensions are read back from a family's folder; they cover the extensions that
// downloaded file names can end in.
const QStringList FONT_FILE_PATTERNS = {
    QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff"), QStringLiteral("*.woff2")};

// One kept file: its path, so that an unreadable file can be deleted, and its bytes.
struct CachedFile
{
    QString path;
    QByteArray data;
};
using CachedFamilies = QList<QPair<QString, QList<CachedFile>>>;

// Runs on the worker pool and returns one entry per family, in the order given. Files come sorted
// by name, and files that fail to open are skipped.
CachedFamilies readCache(const QString& folder, const QStringList& families)
{
    CachedFamilies out;
    for (const QString& family : families) {
        QList<CachedFile> files;
        const QDir dir(folder + QLatin1Char('/') + GoogleFontsLoader::cacheKey(family));
        for (const QString& name : dir.entryList(FONT_FILE_PATTERNS, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                files.append({file.fileName(), file.readAll()});
        }
        // A family whose folder is missing or empty still gets an entry with no files, which
        // loadCached turns into a network request.
        out.append({family, files});
    }
    return out;
}

// A face fetched in this run, together with the cache file name that downloadFaces chose for it.
struct DownloadedFace
{
    QString fileName;
    QByteArray data;
};

// A family's faces are kept only once all of them arrived, so a later start
// never takes half a family for the whole of it.
void writeCache(const QString& folder, const QString& family, const QList<DownloadedFace>& faces)
{
    const QString dir = folder + QLatin1Char('/') + GoogleFontsLoader::cacheKey(family);
    // If the folder cannot be created, the whole family is skipped; the faces already added to the
    // font set stay there.
    if (!QDir().mkpath(dir)) {
        qWarning().noquote() << "[Polices] dossier du cache illisible :" << dir;
        return;
    }
    for (const DownloadedFace& face : faces) {
        const QString path = dir + QLatin1Char('/') + face.fileName;
        try {
            // A failed write is only logged, and the family's other faces are still written.
            replaceThroughTemporary(LocalFiles(), path, face.data);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Polices] police non gardée :" << path << e.what();
        }
    }
}

QString fileExtension(const QUrl& url)
{
    // Takes the text after the last dot of the path, lowercased: "/v1/abc.TTF" gives "ttf". A path
    // without a dot yields the whole path.
    return url.path().section(QLatin1Char('.'), -1).toLower();
}

QString digitsOnly(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            out.append(c);
    // Keeps ASCII digits only, so the weight "100 900" gives "100900", and falls back to "400"
    // when no digit is left.
    return out.isEmpty() ? QStringLiteral("400") : out;
}

HttpRequest getRequest(const QUrl& url)
{
    HttpRequest request;
    request.url = url;
    // A browser's identity would get WOFF2 files, which not every Qt font
    // back end reads; any other identity gets TrueType ones.
    request.addHeader("User-Agent", "Vellumo");
    return request;
}

} // namespace

// State of one start, shared by all its callbacks. Per family it tracks whether loading is
// pending, whether the cache lacked it, how many face downloads are left, the faces fetched, and
// whether all of them succeeded.
struct GoogleFontsLoader::Run
{
    QStringList pending;
    QStringList missing;
    QHash<QString, int> facesLeft;
    QHash<QString, QList<DownloadedFace>> downloaded;
    QHash<QString, bool> complete;
    // Set once pending empties, so finished fires at most once per run.
    bool done = false;
};

GoogleFontsLoader::Options GoogleFontsLoader::Options::fromConfig(const ConfigRecord& config)
{
    Options o;
    o.styleSheetServer = QUrl(config.endpoints.googleFontsCss);
    o.fontFileServer = QUrl(config.endpoints.googleFontsFiles);
    o.cacheFolder = PlatformPaths::appData() + QStringLiteral("/Vellumo/google-fonts");
    return o;
}

GoogleFontsLoader::GoogleFontsLoader(HttpClient& http, FontFaceSet& faces, Options options, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_faces(faces)
    , m_options(std::move(options))
{
}

GoogleFontsLoader::~GoogleFontsLoader()
{
    // Whatever is still loading will not be: let the renders waiting for it go.
    if (m_run && !m_run->done)
        for (const QString& family : std::as_const(m_run->pending))
            m_faces.endLoading(family);
}

QStringList GoogleFontsLoader::families()
{
    QStringList out;
    for (const BuiltinFont& font : BUILTIN_FONTS)
        if (font.isGoogleFont)
            out.append(QString::fromUtf8(font.name.data(), qsizetype(font.name.size())));
    // The interface family always comes last and is always requested, whatever the built-in list
    // holds.
    out.append(QString::fromLatin1(INTERFACE_FAMILY));
    return out;
}

QUrl GoogleFontsLoader::styleSheetUrl(const QUrl& server, const QStringList& families)
{
    QUrl url = server;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Trailing slashes are stripped as in the import URL before "/css2" is appended.
    url.setPath(path + QStringLiteral("/css2"));
    QString query;
    for (const QString& family : families) {
        // Blanks are left unencoded and then written as "+", so "Open Sans" gives
        // "family=Open+Sans".
        QString value = QString::fromUtf8(QUrl::toPercentEncoding(family, " ")).replace(QLatin1Char(' '), QLatin1Char('+'));
        if (family == QLatin1String(INTERFACE_FAMILY))
            value += QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(INTERFACE_WEIGHTS), "@;"));
        query += QStringLiteral("family=") + value + QLatin1Char('&');
    }
    // display=swap always ends the query, which lets every family parameter end with '&'.
    query += QStringLiteral("display=swap");
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QString GoogleFontsLoader::cacheKey(const QString& family)
{
    QString key;
    // Lowercases the trimmed name, keeps a-z and 0-9, and turns each run of other characters into
    // a single '-': "  Noto  Serif JP " gives "noto-serif-jp".
    for (const QChar c : family.trimmed().toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            key.append(c);
        else if (!key.endsWith(QLatin1Char('-')))
            key.append(QLatin1Char('-'));
    }
    return key;
}

bool GoogleFontsLoader::isFinished() const
{
    return m_run && m_run->done;
}

void GoogleFontsLoader::start()
{
    // A run still in progress is left alone; a finished run may be replaced by a new start.
    if (m_run && !m_run->done)
        return;
    auto run = std::make_shared<Run>();
    // Families the font set already holds are not fetched again. When none remain, finished is
    // emitted at once.
    for (const QString& family : families())
        if (!m_faces.hasAddedFamily(family))
            run->pending.append(family);
    // m_run is replaced before any callback can fire, so the check in settle sees this run as
    // current.
    m_run = run;
    if (run->pending.isEmpty()) {
        run->done = true;
        emit finished();
        return;
    }
    // Every pending family is marked as loading before the cache is read, and it stays so until
    // settle ends it.
    for (const QString& family : std::as_const(run->pending))
        m_faces.beginLoading(family);
    loadCached(run);
}

void GoogleFontsLoader::loadCached(const std::shared_ptr<Run>& run)
{
    const QString folder = m_options.cacheFolder;
    // Copies are captured so that the pool task touches nothing of the run.
    const QStringList families = run->pending;
    whenSettled(
        runOnPool(m_options.workers, [folder, families] { return readCache(folder, families); }), this,
        [this, run](const CachedFamilies& cached) {
            for (const auto& [family, files] : cached) {
                bool loaded = false;
                for (const CachedFile& file : files) {
                    // A kept file that the font set rejects is deleted, so it is not read again.
                    if (m_faces.addFace(family, file.data)) {
                        loaded = true;
                    } else {
                        qWarning().noquote() << "[Polices] police gardée illisible, supprimée :" << file.path;
                        QFile::remove(file.path);
                    }
                }
                // One readable file is enough to settle a family from the cache; only families
                // with none go to the network.
                if (loaded)
                    settle(run, family);
                else
                    run->missing.append(family);
            }
            // When nothing is missing, the settle calls above have already emitted finished.
            if (!run->missing.isEmpty())
                fetchMissing(run);
        },
        [this, run](std::exception_ptr error) {
            qWarning().noquote() << "[Polices] cache des polices illisible :" << errorMessage(error);
            // If the cache read fails, every pending family goes to the network.
            run->missing = run->pending;
            fetchMissing(run);
        });
}

void GoogleFontsLoader::fetchMissing(const std::shared_ptr<Run>& run)
{
    const QUrl url = styleSheetUrl(m_options.styleSheetServer, run->missing);
    HttpCall call = m_http.fetch(getRequest(url));
    const auto abort = [call] {
        try {
            call.abort();
        } catch (...) {
        }
    };
    whenSettled(withTimeout(call.result(), m_options.requestTimeoutMs, QStringLiteral("feuille de style Google Fonts"), abort),
        this,
        [this, run](const HttpResponse& response) {
            // Only a successful sheet leads on to the downloads. Any other end settles every
            // missing family as not loaded.
            if (response.ok()) {
                downloadFaces(run, response.body);
                return;
            }
            qWarning().noquote() << "[Polices] feuille de style Google Fonts indisponible : HTTP" << response.status;
            for (const QString& family : QStringList(run->missing))
                settle(run, family);
        },
        [this, run](std::exception_ptr error) {
            qWarning().noquote() << "[Polices] feuille de style Google Fonts indisponible :" << errorMessage(error);
            for (const QString& family : QStringList(run->missing))
                settle(run, family);
        });
}

void GoogleFontsLoader::downloadFaces(const std::shared_ptr<Run>& run, const QByteArray& css)
{
    QList<QPair<QString, GoogleFontFace>> wanted;
    // Each face is matched, ignoring case, to one missing family; faces of families not asked for
    // are dropped. A match adds to facesLeft and presets complete to true.
    for (const GoogleFontFace& face : parseGoogleFontFaces(QString::fromUtf8(css), m_options.fontFileServer)) {
        for (const QString& family : std::as_const(run->missing)) {
            if (family.compare(face.family, Qt::CaseInsensitive) == 0) {
                wanted.append({family, face});
                ++run->facesLeft[family];
                run->complete[family] = true;
                break;
            }
        }
    }
    // A missing family for which the sheet lists no face is settled at once as not loaded.
    for (const QString& family : QStringList(run->missing))
        if (!run->facesLeft.contains(family))
            settle(run, family); // the style sheet does not know it

    QHash<QString, int> index;
    for (const auto& [family, face] : std::as_const(wanted)) {
        const QString key = face.weight + face.style;
        // The counter is kept per family, weight and style, so two subsets of one regular face
        // become "400-normal-0.ttf" and "400-normal-1.ttf".
        const QString fileName = digitsOnly(face.weight) + QLatin1Char('-') + face.style + QLatin1Char('-')
            + QString::number(index[family + key]++) + QLatin1Char('.') + fileExtension(face.file);
        // All faces are requested at once; their answers may arrive in any order.
        HttpCall call = m_http.fetch(getRequest(face.file));
        const auto abort = [call] {
            try {
                call.abort();
            } catch (...) {
            }
        };
        const QString familyName = family;
        // Runs once per face, whatever its end. A failure clears complete. The family's last face
        // takes the downloaded faces, has them written to the cache only if every face succeeded,
        // and settles the family.
        const auto faceDone = [this, run, familyName](bool ok) {
            if (!ok)
                run->complete[familyName] = false;
            if (--run->facesLeft[familyName] > 0)
                return;
            const QList<DownloadedFace> faces = run->downloaded.take(familyName);
            // Nobody waits for the copy: this start already has the faces.
            if (run->complete.value(familyName))
                static_cast<void>(runOnPool(m_options.workers,
                    [folder = m_options.cacheFolder, familyName, faces] { writeCache(folder, familyName, faces); }));
            settle(run, familyName);
        };
        whenSettled(withTimeout(call.result(), m_options.requestTimeoutMs, QStringLiteral("police ") + family, abort), this,
            [this, run, familyName, fileName, faceDone, url = face.file](const HttpResponse& response) {
                if (!response.ok()) {
                    qWarning().noquote() << "[Polices] police" << familyName << "non téléchargée : HTTP" << response.status
                                         << url.toString();
                    faceDone(false);
                    return;
                }
                // A body the font set rejects counts as a failure and is not kept, so it never
                // reaches the cache.
                if (!m_faces.addFace(familyName, response.body)) {
                    qWarning().noquote() << "[Polices] police" << familyName << "illisible :" << url.toString();
                    faceDone(false);
                    return;
                }
                // Faces are appended in arrival order; the file name chosen earlier keeps them
                // apart.
                run->downloaded[familyName].append({fileName, response.body});
                faceDone(true);
            },
            [familyName, faceDone](std::exception_ptr error) {
                qWarning().noquote() << "[Polices] police" << familyName << "non téléchargée :" << errorMessage(error);
                faceDone(false);
            });
    }
}

void GoogleFontsLoader::settle(const std::shared_ptr<Run>& run, const QString& family)
{
    // Thanks to removeOne, a family already settled, or never pending, changes nothing, so extra
    // calls do no harm.
    if (!run->pending.removeOne(family))
        return;
    m_faces.endLoading(family);
    // done guards against a second finished signal from the same run.
    if (run->pending.isEmpty() && !run->done) {
        run->done = true;
        // finished is emitted only for the run the loader currently holds.
        if (run == m_run)
            emit finished();
    }
}

} // namespace vellumo

#include "moc_GoogleFontsLoader.cpp"
