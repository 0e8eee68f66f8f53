#pragma once

// Small pictures of image files for lists and grids (trash rows, home cards,
// the element grid). A file is read through the given reader (the asset
// scope in the program), decoded already scaled on a worker thread and kept
// by path and size together with the file's modification time and byte
// size: asking again for a file rewritten since (a project saved with a new
// thumbnail) decodes it anew. A file that is missing, refused or cannot be
// decoded answers a null picture, remembered until the file changes.
//
// Lives on the interface thread. Nothing is read until asked for: ask only
// for what is on screen, and once per showing, since each request looks at
// the file again.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QThreadPool;

namespace vellumo {

class AssetFiles;

class FileThumbnailLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr std::int64_t DEFAULT_CAPACITY_BYTES = std::int64_t(64) << 20;

    // The whole file; throws when it cannot be read or is refused.
    using Reader = std::function<QByteArray(const QString& path)>;

    // What tells one version of a file from the next.
    struct Stamp
    {
        qint64 modified = 0; // milliseconds since the epoch
        qint64 bytes = 0;
        bool operator==(const Stamp&) const = default;
    };
    // The file's stamp; nullopt when there is no such file.
    using Stamper = std::function<std::optional<Stamp>(const QString& path)>;

    struct Options
    {
        Stamper stamper;               // the file system's when empty
        std::int64_t capacityBytes = DEFAULT_CAPACITY_BYTES;
        QThreadPool* pool = nullptr;   // when null, one of its own that leaves one core free
    };

    // How a picture meets the size it is asked at: cropped to fill it
    // exactly, or scaled to fit inside it whole (one side meets it).
    enum class Fit { Fill, Within };

    FileThumbnailLoader(Reader reader, Options options, QObject* parent = nullptr);
    explicit FileThumbnailLoader(Reader reader, QObject* parent = nullptr);

    // Reads through the asset scope.
    static Reader assetReader(std::shared_ptr<const AssetFiles> files);
    // The file's modification time and size from the file system.
    static std::optional<Stamp> fileStamp(const QString& path);

    // The picture of `path` at `size` (see Fit); an empty `size` asks for
    // the picture at its own size. Null until a request answered, or when
    // the file cannot be shown.
    QImage image(const QString& path, QSize size, Fit fit = Fit::Fill) const;
    // Whether a request about this picture has answered (with a picture or
    // without one).
    bool isKnown(const QString& path, QSize size, Fit fit = Fit::Fill) const;
    bool isPending(const QString& path, QSize size, Fit fit = Fit::Fill) const;

    // Looks at the file again on a worker thread and decodes it when it is
    // new or changed; thumbnailReady() follows when the picture changed. A
    // request for a picture already being made is folded into it; one for
    // another size of a file being read waits until that read is done, so
    // that a large picture is never decoded twice at once.
    void request(const QString& path, QSize size, Fit fit = Fit::Fill);
    // The program has just written `path` anew: every picture held or being
    // made of it is decoded again, whatever its stamp says (a rewrite within
    // the clock's step leaves the stamp as it was), and thumbnailReady()
    // follows for each.
    void fileRewritten(const QString& path);

    std::int64_t usedBytes() const { return m_used; }
    // Decodes started since construction (for checks).
    int decodeCount() const { return m_decodes; }
    // The pool thumbnails decode on.
    QThreadPool* pool() const { return m_options.pool; }

    // Decodes `bytes` at `size` (its own size when `size` is empty),
    // cropped to fill it or fitted within it; null when the bytes are not
    // an image. Safe on any thread.
    static QImage decodeScaled(const QByteArray& bytes, QSize size, Fit fit = Fit::Fill);

signals:
    void thumbnailReady(const QString& path, QSize size);

private:
    struct Key
    {
        QString path;
        QSize size;
        Fit fit = Fit::Fill;
        bool operator==(const Key& other) const
        {
            return path == other.path && size == other.size && fit == other.fit;
        }
    };
    struct KeyHash
    {
        size_t operator()(const Key& key) const;
    };
    struct Entry
    {
        Key key;
        std::optional<Stamp> stamp;
        QImage image;
        std::int64_t cost = 0;
        bool stale = false; // decoded again at the next request
    };
    struct Answer;
    using Lru = std::list<Entry>; // most recently used first

    void start(const Key& key);
    void startWaiting(const QString& path);
    const Entry* find(const Key& key) const;
    void store(const Key& key, const Answer& answer);
    void evict();

    Reader m_reader;
    Options m_options;
    Lru m_lru;
    std::unordered_map<Key, Lru::iterator, KeyHash> m_index;
    enum class Again { No, Asked, Rewritten }; // what happened while a request ran
    std::unordered_map<Key, Again, KeyHash> m_pending;   // asked and not answered
    QSet<QString> m_reading;                              // files a worker reads
    std::vector<Key> m_waiting;                           // pending, for a file being read
    std::int64_t m_used = 0;
    int m_decodes = 0;
};

} // namespace vellumo
