#pragma once

// The one cache of decoded images, shared by the stage, the renders, the
// thumbnails, the pipette and the opaque-bounds search. Keyed by the source
// text (hash first, then text equality), so equal sources held by different
// documents decode once. Bounded in bytes, least recently used out first.
//
// Thread-safe: decode() may be called from any thread, and two threads asking
// for the same image wait for one decode. A source that cannot be decoded is
// remembered as such, so a broken image is not decoded again on every paint.

#include "core/ImageSource.h"

#include <QFuture>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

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

    explicit ImageCache(std::int64_t capacityBytes = DEFAULT_CAPACITY_BYTES);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The decoded image (see decodeImage), or null when the source is absent
    // or cannot be decoded. Blocks while decoding: call it from a worker
    // thread, or use decodeAsync() on the interface thread. `drawnSize`
    // matters only for SVG sources, which are cached per drawn size.
    ImagePtr decode(const ImageSourcePtr& source, QSize drawnSize = QSize());

    // The same on the pool given (inside the call without one); an image
    // already cached comes back as a finished future.
    QFuture<ImagePtr> decodeAsync(ImageSourcePtr source, QSize drawnSize = QSize(), QThreadPool* pool = nullptr);

    // The cached image without decoding: null when not cached (yet) or not
    // decodable. For paint paths that must not block.
    ImagePtr cached(const ImageSourcePtr& source, QSize drawnSize = QSize());

    // Copies made from a decoded image for drawing it small (its reductions
    // by halving, of the whole or of a part), kept beside the images under
    // the same byte cap and let go with them by clear(). `imageKey` is the
    // QImage::cacheKey() of the picture reduced; null when not kept.
    QImage reduced(qint64 imageKey, const QRect& part, int halvings);
    void keepReduced(qint64 imageKey, const QRect& part, int halvings, const QImage& image);

    // Bytes held: decoded pixels plus the source texts kept as keys.
    std::int64_t usedBytes() const;
    std::int64_t capacityBytes() const;
    void setCapacityBytes(std::int64_t bytes);
    void clear();

private:
    struct Key
    {
        ImageSourcePtr source;   // null for a reduced copy
        QSize drawnSize;         // empty for raster sources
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

    static Key makeKey(const ImageSourcePtr& source, QSize drawnSize);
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
};

} // namespace vellumo
