#pragma once

// The one cache of decoded images, shared by the stage, the renders, the
// thumbnails, the pipette and the opaque-bounds search. A raster picture is
// decoded at the level a use needs (ImageNeed, imageLevelFor: the smallest
// halving of it still as large as the use draws it), and kept once per level;
// an SVG is drawn per drawn size. Keyed by the source (hash first, then
// equality of its text, or of its header and bytes) and that size, so equal
// sources held by different documents decode once. Bounded in bytes, least recently used out first; a decode
// larger than the whole cache is answered to its caller but not kept.
//
// Thread-safe: decode() may be called from any thread, and two threads asking
// for the same decode wait for one. A source that cannot be decoded is
// remembered as such, so a broken image is not decoded again on every paint.

#include "core/ImageSource.h"
#include "imaging/ImageDecoder.h"

#include <QFuture>
#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class QThreadPool;

namespace vellumo {

using ImagePtr = std::shared_ptr<const QImage>;

// Owned by a shared_ptr (as the page root owns the program's), the cache
// stays alive for the decodes and loaders still at work when its owner lets
// it go.
class ImageCache : public std::enable_shared_from_this<ImageCache>
{
public:
    static constexpr std::int64_t DEFAULT_CAPACITY_BYTES = std::int64_t(768) << 20;
    // A picture is read from its data at no less than this many pixels on
    // its longer side (its own size when smaller): reading costs the same
    // at every level below it, and the smaller uses are reduced from that
    // read while the cache keeps it.
    static constexpr int READ_SIDE = 1024;
    // The need the cache reads a picture at for every use that draws it no
    // larger than READ_SIDE: decoding for it first leaves the read in the
    // cache for those uses.
    static ImageNeed readNeed() { return ImageNeed(QSize(READ_SIDE, READ_SIDE), Qt::KeepAspectRatio); }

    explicit ImageCache(std::int64_t capacityBytes = DEFAULT_CAPACITY_BYTES);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The image decoded for `need` (see ImageNeed; an empty need is the
    // whole picture), or null when the source is absent or cannot be decoded.
    // Blocks while decoding: call it from a worker thread, or use
    // decodeAsync() on the interface thread.
    ImagePtr decode(const ImageSourcePtr& source, const ImageNeed& need = {});

    // The same on the pool given (inside the call without one); an image
    // already cached comes back as a finished future.
    QFuture<ImagePtr> decodeAsync(ImageSourcePtr source, const ImageNeed& need = {}, QThreadPool* pool = nullptr);

    // The cached image without decoding: null when not cached (yet) or not
    // decodable. For paint paths that must not block.
    ImagePtr cached(const ImageSourcePtr& source, const ImageNeed& need = {});

    // The size of the decode that serves `need` (a raster picture's level,
    // an SVG's drawn size): what tells two needs served by one decode apart
    // from others. None until the source's header has been read (by a
    // decode of it).
    std::optional<QSize> decodeSize(const ImageSourcePtr& source, const ImageNeed& need);

    // Pictures read from their data since the cache was made (tests and
    // benchmarks); the smaller levels reduced from one of them do not count.
    std::uint64_t decodesRun() const { return m_decodes.load(); }

    // Copies made from a decoded image for drawing it small (its reductions
    // by halving, of the whole or of a part), kept beside the images under
    // the same byte cap and let go with them by clear(). `imageKey` is the
    // QImage::cacheKey() of the picture reduced; null when not kept.
    QImage reduced(qint64 imageKey, const QRect& part, int halvings);
    void keepReduced(qint64 imageKey, const QRect& part, int halvings, const QImage& image);

    // Bytes held: decoded pixels plus the sources kept as keys (what each
    // holds: its text, or its header and bytes).
    std::int64_t usedBytes() const;
    std::int64_t capacityBytes() const;
    void setCapacityBytes(std::int64_t bytes);
    void clear();

private:
    struct Key
    {
        ImageSourcePtr source;   // null for a reduced copy
        QSize size;              // a raster's level size, an SVG's drawn size
        qint64 reducedFrom = 0;  // a reduced copy: the picture, its part and halvings
        QRect part;
        int halvings = 0;
        bool operator==(const Key& other) const;
    };
    struct KeyHash
    {
        size_t operator()(const Key& key) const;
    };
    struct Entry
    {
        Key key;
        ImagePtr image;
        std::int64_t cost = 0;
    };
    using Lru = std::list<Entry>;   // most recently used first
    struct Pending;

    // What is known of a source's header, by its source: kept without
    // keeping the source itself alive.
    struct Header
    {
        std::weak_ptr<const ImageSource> source;
        ImageHeader header;
    };
    std::optional<ImageHeader> headerLocked(const ImageSourcePtr& source);
    void keepHeaderLocked(const ImageSourcePtr& source, const ImageHeader& header);
    static QSize keySize(const ImageHeader& header, const ImageNeed& need);
    // The image of `key`: kept, under way (waited for), else made by `make`
    // outside the lock and kept. `lock` holds the mutex on entry.
    ImagePtr decodeKeyed(std::unique_lock<std::mutex>& lock, Key key, const std::function<QImage()>& make);
    ImagePtr lookupLocked(const Key& key);
    void insertLocked(Key key, ImagePtr image);
    void evictLocked();

    mutable std::mutex m_mutex;
    std::int64_t m_capacity;
    std::int64_t m_used = 0;
    std::uint64_t m_generation = 0;   // bumped by clear(): late decodes are not stored
    Lru m_lru;
    std::unordered_map<Key, Lru::iterator, KeyHash> m_index;
    std::unordered_map<Key, std::shared_ptr<Pending>, KeyHash> m_pending;
    std::unordered_map<std::uint64_t, std::vector<Header>> m_headers;
    std::size_t m_headerCount = 0;
    std::atomic<std::uint64_t> m_decodes{0};
};

} // namespace vellumo
