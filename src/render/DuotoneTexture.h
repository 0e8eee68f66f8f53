#pragma once

// The tinted ("duotone") textures of the catalogue's "texture" backgrounds:
// a catalogue image redrawn at a given width in the hue and saturation of a
// tint, each pixel keeping its luminance. Downloaded once per path, tint and
// width for the life of the program; a larger texture already at hand serves
// a smaller request; loads of one texture asked while it is being made wait
// for that one. The image is decoded at the width drawn, never whole. A
// texture that cannot be had answers a null image (the caller paints the
// flat tint instead) and remembers why, so that the notice can tell the user.

#include "core/Futures.h"
#include "platform/HttpClient.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QThreadPool>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace vellumo {

class NoticeSignals;

// What a texture download needs of the catalogue: its base URL as the
// setting gives it and its request headers (the catalogue module's
// getCatalogBaseUrl and entetesCatalogue).
struct CatalogueAccess
{
    QString baseUrl;     // the catalogue's base URL, ending in "/"
    HttpHeaders headers; // the catalogue's request headers (its access credential)
};

class DuotoneTextures : public QObject
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_WIDTH = 640;
    static constexpr int DELAI_TEXTURE_MS = 60000;
    // Wider requests are drawn at this width: no print needs more of a texture.
    static constexpr int MAX_WIDTH = 8192;
    // A texture taller than a 2D canvas can be is unusable.
    static constexpr int MAX_TEXTURE_HEIGHT = 32767;

    // `catalogue` is asked at each download, so that a switch of the
    // catalogue's address takes effect at once; a failure to answer counts
    // as an unavailable texture.
    DuotoneTextures(HttpClient& http, std::function<QFuture<CatalogueAccess>()> catalogue, NoticeSignals& notices,
        QObject* parent = nullptr);
    ~DuotoneTextures() override;

    void setTimeoutMs(int milliseconds) { m_timeoutMs = milliseconds; }
    // The pool that decodes and tints; without one, a pool of the
    // textures' own, waited for as they go.
    void setWorkers(QThreadPool* pool) { m_workers = pool; }

    // The texture of the catalogue image `path` (relative to the catalogue's
    // base URL, or an http(s) URL) tinted with `tint`, `width` pixels wide;
    // a null image when it cannot be had. Never fails. Callable from any
    // thread; the work is done off the interface thread.
    QFuture<QImage> load(const QString& path, const QString& tint, int width = DEFAULT_WIDTH);
    // Forgets every texture (the causes stay).
    void clearCache();
    // "connexion" or "autre" for a path whose last load failed; empty otherwise.
    QString causeOf(const QString& path) const;
    // Announces that the background `path` could not be shown at `origine`
    // ("rendu" or "ecran"), with its recorded cause ("autre" when none).
    void reportUnavailable(const QString& path, const QString& origine);

    // Where `path` is fetched from.
    static QUrl textureUrl(const QString& path, const QString& baseUrl);
    // Whether `url` lies under the catalogue's base URL: only such requests
    // carry the catalogue's headers.
    static bool isUnderBase(const QUrl& url, const QString& baseUrl);
    // `source` drawn `width` pixels wide (the height keeping its proportion),
    // every pixel in the tint's hue and saturation at its own luminance,
    // opaque. A tint that is not six hex digits counts as grey.
    static QImage tint(const QImage& source, const QString& tint, int width);
    // The image of `bytes` decoded for a texture `width` pixels wide: already
    // at that width when it is wider, at its own size otherwise. Null when
    // it is no picture or states more pixels than may be decoded.
    static QImage decodeForWidth(const QByteArray& bytes, int width);

private:
    struct Key
    {
        QString path;
        QString tint;
        bool operator<(const Key& o) const { return std::tie(path, tint) < std::tie(o.path, o.tint); }
    };

    using Waiters = std::vector<std::shared_ptr<QPromise<QImage>>>;

    QImage cached(const Key& key, int width);
    void download(const std::shared_ptr<QPromise<QImage>>& promise, const Key& key, int width);
    void fetch(const Key& key, int width, const CatalogueAccess& catalogue);
    // Answers every load waiting for `key` at `width`.
    void settle(const Key& key, int width, const QImage& image);
    void store(const Key& key, const QImage& image);
    void recordFailure(const QString& path, const QString& cause, const QString& message);
    QThreadPool* workers();

    HttpClient& m_http;
    std::function<QFuture<CatalogueAccess>()> m_catalogue;
    NoticeSignals& m_notices;
    int m_timeoutMs = DELAI_TEXTURE_MS;
    QThreadPool* m_workers = nullptr;
    std::unique_ptr<QThreadPool> m_ownWorkers;
    // This object's thread, from a render on a worker thread.
    ContextQueue m_ownThread;

    mutable QMutex m_mutex;
    std::map<Key, std::map<int, QImage>> m_cache; // by width
    QHash<QString, QString> m_causes;
    // Loads under way, by texture and width: touched on this object's thread only.
    std::map<std::pair<Key, int>, Waiters> m_loading;
};

// The textures as a screen or a render reaches them: through `loader` when
// the program has one (it has none without HTTP), else every texture is
// unavailable and a report carries the cause "autre". Both pointers are
// borrowed and outlive the copies of this value.
struct TextureAccess
{
    DuotoneTextures* loader = nullptr;
    NoticeSignals* notices = nullptr;

    QFuture<QImage> load(const QString& path, const QString& tint, int width = DuotoneTextures::DEFAULT_WIDTH) const;
    void clearCache() const;
    void reportUnavailable(const QString& path, const QString& origine) const;
};

} // namespace vellumo
