/*
 * Loads background textures: it downloads an image named by a path, usually relative to a
 * catalogue's base URL, decodes it no wider than needed, and recolours it as a duotone in one
 * tint's hue and saturation. load answers from a cache keyed by path and tint, holding one image
 * per width, or posts download to the object's own thread. There, requests for the same key and
 * width join one waiter list; fetch makes the HTTP call under a time limit, a worker pool decodes
 * and tints, and settle answers every waiter with the image or a null image. Each failure records
 * a cause per path that reportUnavailable later sends with the notice signal. The cache and the
 * causes take m_mutex, while m_loading is used without it.
 */
#include "render/DuotoneTexture.h"

#include "core/HexDigit.h"
#include "core/Timeouts.h"
#include "kit/NoticeSignals.h"
#include "imaging/ImageDecoder.h"

#include <QDebug>
#include <QPainter>
#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace vellumo {

namespace {

// A response that is not a success: the catalogue answered, wrongly.
class HttpStatusError : public std::runtime_error
{
public:
    // The message reads "HTTP " and the status, e.g. "HTTP 404".
    explicit HttpStatusError(int status)
        : std::runtime_error("HTTP " + std::to_string(status))
        , status(status)
    {
    }
    // Kept for callers; causeOfFailure tells the cause by the exception's type alone.
    int status;
};

// Nothing usable in bytes that did arrive.
class UnusableImage : public std::runtime_error
{
public:
    UnusableImage()
        : std::runtime_error("image illisible")
    {
    }
};

// Maps a failed download to a notice reason: a status error, an unusable image or a message that
// names a refusal gives MOTIF_AUTRE, and any other failure gives MOTIF_CONNEXION.
QString causeOfFailure(const std::exception_ptr& error)
{
    try {
        // Rethrown only so the catch clauses can test its type; catch (...) lets the other kinds
        // fall through to the message checks.
        std::rethrow_exception(error);
    } catch (const HttpStatusError&) {
        return QString::fromLatin1(NoticeSignals::MOTIF_AUTRE);
    } catch (const UnusableImage&) {
        return QString::fromLatin1(NoticeSignals::MOTIF_AUTRE);
    } catch (...) {
    }
    // The HTTP service's refusal of an address outside its permitted patterns.
    const QString message = errorMessage(error);
    // A case-insensitive substring test, so a message like "URL Not Allowed" matches as well.
    for (const char* refusal : {"not allowed", "forbidden", "scope"})
        if (message.contains(QLatin1String(refusal), Qt::CaseInsensitive))
            return QString::fromLatin1(NoticeSignals::MOTIF_AUTRE);
    return QString::fromLatin1(NoticeSignals::MOTIF_CONNEXION);
}

// Hue (0..1) and saturation of an RGB colour, as HSL has them.
std::pair<double, double> hueAndSaturation(int r8, int g8, int b8)
{
    // Example: (0, 0, 255) gives max 1 and min 0, so l = 0.5, d = 1, s = 1, and blue is the
    // largest, so h = 4, returned as 4/6 ≈ 0.667.
    const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    // Greys have no hue; this return also keeps d from being zero in the divisions below.
    if (max == min)
        return {0, 0};
    const double l = (max + min) / 2;
    const double d = max - min;
    const double s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    double h;
    if (max == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    // h is counted in sixths of the circle up to here; dividing by 6 brings it into 0..1.
    return {h / 6, s};
}

// One RGB channel of an HSL colour; t is the hue shifted by -1/3, 0 or +1/3, so a single wrap
// brings it back into 0..1.
double hueToChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.0 / 2)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Example: h = 0, s = 1, l = 0.5 gives q = 1 and p = 0; red reads t = 1/3 → q → 255, green t = 0 →
// 0, blue t = -1/3 wraps to 2/3 → p → 0, so pure red.
QRgb hslToRgb(double h, double s, double l)
{
    // Without saturation every channel is the lightness, rounded: l = 0.5 gives 128.
    if (s == 0) {
        const int v = int(std::lround(255 * l));
        return qRgb(v, v, v);
    }
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    return qRgb(int(std::lround(255 * hueToChannel(p, q, h + 1.0 / 3))), int(std::lround(255 * hueToChannel(p, q, h))),
        int(std::lround(255 * hueToChannel(p, q, h - 1.0 / 3))));
}

} // namespace

DuotoneTextures::DuotoneTextures(
    HttpClient& http, std::function<QFuture<CatalogueAccess>()> catalogue, NoticeSignals& notices, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_catalogue(std::move(catalogue))
    , m_notices(notices)
    , m_ownThread(this)
{
}

DuotoneTextures::~DuotoneTextures() = default;

// A pool set in m_workers wins; otherwise the object makes its own pool on first use and keeps it.
QThreadPool* DuotoneTextures::workers()
{
    if (m_workers)
        return m_workers;
    if (!m_ownWorkers)
        m_ownWorkers = std::make_unique<QThreadPool>();
    return m_ownWorkers.get();
}

// Absolute http or https paths are used as they are; anything else is joined to the base with
// exactly one slash, so base "B//" and path "/p.png" give "B/p.png".
QUrl DuotoneTextures::textureUrl(const QString& path, const QString& baseUrl)
{
    if (path.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        || path.startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
        return QUrl(path);
    QString base = baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString rel = path;
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return QUrl(base + QLatin1Char('/') + rel);
}

// True only when the URL carries no user info and has the base's scheme, host and effective port,
// and its path lies under the base path.
bool DuotoneTextures::isUnderBase(const QUrl& url, const QString& baseUrl)
{
    const QUrl base(baseUrl.trimmed());
    if (!url.isValid() || !base.isValid() || !url.userInfo().isEmpty())
        return false;
    // A URL with no port counts as 443 for https and 80 otherwise, so an explicit default port
    // still matches.
    const auto port = [](const QUrl& u) { return u.port(u.scheme().toLower() == QLatin1String("https") ? 443 : 80); };
    if (url.scheme().compare(base.scheme(), Qt::CaseInsensitive) != 0
        || url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || port(url) != port(base))
        return false;
    // The trailing slash makes a base path "/fonds" admit "/fonds/a" but not "/fondsX/a".
    QString prefix = base.path(QUrl::FullyEncoded);
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    // Dot segments would climb out of the base after the check.
    const QString path = url.path(QUrl::FullyEncoded);
    // Percent-encoded dots are refused as well, since decoding them later could form a ".."
    // segment.
    if (path.contains(QLatin1String("/../")) || path.endsWith(QLatin1String("/..")) || path.contains(QLatin1String("%2e"), Qt::CaseInsensitive))
        return false;
    return path.startsWith(prefix);
}

// Draws the source at the given width, keeping its aspect ratio (a 400×100 source at width 800
// becomes 800×200), then gives each pixel the tint's hue and saturation and the source's luminance
// as lightness. Returns a null image when the source is null, the width is not positive, the
// height passes MAX_TEXTURE_HEIGHT or an image cannot be allocated.
QImage DuotoneTextures::tint(const QImage& source, const QString& tintColour, int width)
{
    if (source.isNull() || width <= 0)
        return {};
    const double ratio = source.width() > 0 ? double(source.height()) / source.width() : 1;
    const double drawnHeight = std::round(width * ratio);
    // A sliver of a picture drawn wide would be taller than any canvas, and
    // than memory: such an image is not usable as a texture.
    if (!(drawnHeight <= MAX_TEXTURE_HEIGHT))
        return {};
    const int height = std::max(1, int(drawnHeight));
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    // Transparent areas end up with zero colour, so they take the darkest shade of the tint.
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), source);
    }
    // Unpremultiplied, so the channels read below are the drawn colour and not scaled by alpha.
    canvas = canvas.convertToFormat(QImage::Format_ARGB32);

    // A tint that is not six hex digits falls back to mid grey, whose zero saturation makes the
    // output plain grey.
    const auto rgb = sixHexDigits(tintColour.toStdString()).value_or(std::array<int, 3>{128, 128, 128});
    const auto [h, s] = hueAndSaturation(rgb[0], rgb[1], rgb[2]);
    QImage out(width, height, QImage::Format_RGB32);
    if (canvas.isNull() || out.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Luma weights 0.299/0.587/0.114 give l in 0..1; a white pixel (l = 1) stays white and
            // a black one stays black whatever the tint.
            const double l = (0.299 * qRed(in[x]) + 0.587 * qGreen(in[x]) + 0.114 * qBlue(in[x])) / 255;
            line[x] = hslToRgb(h, s, l);
        }
    }
    return out;
}

// An image no wider than the target decodes at its own size and tint scales it up; a wider one
// decodes straight to the target width, e.g. 2000×1000 for width 500 gives 500×250.
QImage DuotoneTextures::decodeForWidth(const QByteArray& bytes, int width)
{
    const QSize natural = naturalImageSize(bytes);
    // An empty natural size, meaning it could not be read, falls back to a full decode.
    if (natural.isEmpty() || natural.width() <= width)
        return decodeImageBytes(bytes);
    const double height = std::round(width * double(natural.height()) / natural.width());
    if (!(height <= MAX_TEXTURE_HEIGHT))
        return {};
    return decodeImageBytesFor(bytes, QSize(width, std::max(1, int(height))), Qt::IgnoreAspectRatio);
}

// lower_bound finds the narrowest cached width at or above the request; an exact match is returned
// as is, a wider image is scaled down and kept, so cached 800 answers 500 and then 500 hits
// directly. Only narrower entries means a miss.
QImage DuotoneTextures::cached(const Key& key, int width)
{
    QMutexLocker lock(&m_mutex);
    const auto entry = m_cache.find(key);
    if (entry == m_cache.end())
        return {};
    const auto wider = entry->second.lower_bound(width);
    if (wider == entry->second.end())
        return {};
    if (wider->first == width)
        return wider->second;
    const QImage& big = wider->second;
    const int height = std::max(1, int(std::lround(width * double(big.height()) / big.width())));
    QImage smaller = big.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    entry->second.emplace(width, smaller);
    return smaller;
}

// Filed under the image's own width, which tint makes equal to the requested width.
void DuotoneTextures::store(const Key& key, const QImage& image)
{
    QMutexLocker lock(&m_mutex);
    m_cache[key][image.width()] = image;
}

// Failure causes and loads under way are left as they are.
void DuotoneTextures::clearCache()
{
    QMutexLocker lock(&m_mutex);
    m_cache.clear();
}

QString DuotoneTextures::causeOf(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_causes.value(path);
}

// A later failure for the same path replaces the earlier cause.
void DuotoneTextures::recordFailure(const QString& path, const QString& cause, const QString& message)
{
    {
        QMutexLocker lock(&m_mutex);
        m_causes.insert(path, cause);
    }
    qWarning().noquote() << QStringLiteral("[duotone] texture « ") + path + QStringLiteral(" » non chargée :") << message;
}

// A path with no recorded cause still reports MOTIF_AUTRE.
void DuotoneTextures::reportUnavailable(const QString& path, const QString& origine)
{
    QString cause = causeOf(path);
    if (cause.isEmpty())
        cause = QString::fromLatin1(NoticeSignals::MOTIF_AUTRE);
    emit m_notices.fondUnavailable(path, cause, origine);
}

// The width is clamped to 1..MAX_WIDTH, so 0 asks for width 1.
QFuture<QImage> DuotoneTextures::load(const QString& path, const QString& tintColour, int width)
{
    width = std::clamp(width, 1, MAX_WIDTH);
    const Key key{path, tintColour};
    if (QImage image = cached(key, width); !image.isNull())
        return QtFuture::makeReadyFuture(image);

    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> result = promise->future();
    // The time limit needs this object's event loop: a render on a worker
    // thread hands the download over. Dropped with this object, the call
    // takes the promise with it and the render's wait is cancelled.
    m_ownThread.post("texture", [this, promise, key, width] { download(promise, key, width); });
    return result;
}

// Runs on the object's own thread; only the first request for a key and width starts a download,
// later ones wait on the same list.
void DuotoneTextures::download(const std::shared_ptr<QPromise<QImage>>& promise, const Key& key, int width)
{
    // Made meanwhile by a load that settled since this one was asked.
    if (QImage image = cached(key, width); !image.isNull()) {
        promise->addResult(image);
        promise->finish();
        return;
    }
    // operator[] creates the empty list on the first request.
    Waiters& waiters = m_loading[{key, width}];
    waiters.push_back(promise);
    if (waiters.size() > 1)
        return; // the load under way answers this one too
    const QString path = key.path;
    // Without a catalogue the fetch uses a default CatalogueAccess, so a relative path joins an
    // empty base.
    if (!m_catalogue) {
        fetch(key, width, CatalogueAccess{});
        return;
    }
    QFuture<CatalogueAccess> access;
    // A catalogue call that throws becomes a failed future, so the error branch still settles the
    // waiters instead of leaving them in m_loading.
    try {
        access = m_catalogue();
    } catch (...) {
        access = QtFuture::makeExceptionalFuture<CatalogueAccess>(std::current_exception());
    }
    whenSettled(
        access, this, [this, key, width](const CatalogueAccess& catalogue) { fetch(key, width, catalogue); },
        [this, key, width, path](std::exception_ptr error) {
            recordFailure(path, QString::fromLatin1(NoticeSignals::MOTIF_AUTRE), errorMessage(error));
            settle(key, width, QImage());
        });
}

// The list is moved out and erased before any promise is answered, so a new load for the same key
// and width starts a fresh list. A key with no entry does nothing.
void DuotoneTextures::settle(const Key& key, int width, const QImage& image)
{
    const auto it = m_loading.find({key, width});
    if (it == m_loading.end())
        return;
    const Waiters waiters = std::move(it->second);
    m_loading.erase(it);
    for (const auto& promise : waiters) {
        promise->addResult(image);
        promise->finish();
    }
}

void DuotoneTextures::fetch(const Key& key, int width, const CatalogueAccess& catalogue)
{
    const QString path = key.path;
    const QString tintColour = key.tint;
    const auto fail = [this, key, width, path](const QString& cause, const QString& message) {
        recordFailure(path, cause, message);
        settle(key, width, QImage());
    };

    HttpRequest request;
    request.url = textureUrl(path, catalogue.baseUrl);
    // The catalogue's credential goes to the catalogue only, never to another
    // host a document names.
    if (isUnderBase(request.url, catalogue.baseUrl)) {
        request.headers = catalogue.headers;
        // The headers are kept only for URLs that also pass isUnderBase against the same base.
        request.keepsCredentials = [base = catalogue.baseUrl](const QUrl& url) { return isUnderBase(url, base); };
    }
    HttpCall call = m_http.fetch(request);
    // Given to withTimeout as the cancel action; any exception from abort is swallowed.
    const auto abort = [call] {
        try {
            call.abort();
        } catch (...) {
        }
    };

    whenSettled(withTimeout(call.result(), m_timeoutMs, QStringLiteral("texture ") + path, abort), this,
        [this, key, width, tintColour, fail](const HttpResponse& response) {
            // A non-success status is MOTIF_AUTRE, as causeOfFailure would also give for
            // HttpStatusError.
            if (!response.ok()) {
                const HttpStatusError error(response.status);
                fail(QString::fromLatin1(NoticeSignals::MOTIF_AUTRE), QString::fromUtf8(error.what()));
                return;
            }
            // The body is copied into the worker's lambda, which outlives this callback.
            const QByteArray bytes = response.body;
            whenSettled(
                runOnPool(workers(), [bytes, tintColour, width] { return tint(decodeForWidth(bytes, width), tintColour, width); }),
                this,
                [this, key, width, fail](const QImage& image) {
                    // A null image covers undecodable bytes, a too tall texture and a failed
                    // allocation alike.
                    if (image.isNull()) {
                        fail(QString::fromLatin1(NoticeSignals::MOTIF_AUTRE), QString::fromUtf8(UnusableImage().what()));
                        return;
                    }
                    // Stored before settling, so a load asked after this point finds it in the
                    // cache.
                    store(key, image);
                    settle(key, width, image);
                },
                [fail](std::exception_ptr error) {
                    fail(QString::fromLatin1(NoticeSignals::MOTIF_AUTRE), errorMessage(error));
                });
        },
        [fail](std::exception_ptr error) { fail(causeOfFailure(error), errorMessage(error)); });
}

// Without a loader every texture comes back at once as a null image.
QFuture<QImage> TextureAccess::load(const QString& path, const QString& tint, int width) const
{
    if (loader)
        return loader->load(path, tint, width);
    return QtFuture::makeReadyFuture(QImage());
}

void TextureAccess::clearCache() const
{
    if (loader)
        loader->clearCache();
}

void TextureAccess::reportUnavailable(const QString& path, const QString& origine) const
{
    if (loader) {
        loader->reportUnavailable(path, origine);
        return;
    }
    // With neither a loader nor notices the report is dropped.
    if (notices)
        emit notices->fondUnavailable(path, QString::fromLatin1(NoticeSignals::MOTIF_AUTRE), origine);
}

} // namespace vellumo

#include "moc_DuotoneTexture.cpp"
