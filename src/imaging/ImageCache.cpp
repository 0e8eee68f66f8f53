/*
 * A mutex-guarded cache shared across threads that holds decoded images under a byte budget in one
 * LRU. Entries are keyed either by source and size, or by an image key, part and halvings for
 * reduced parts. Headers are read once per source and kept by text hash with weak pointers, so
 * they fade with their sources. decode() picks the key's size from the header, and decodeKeyed()
 * lets one thread make each missing image while others asking for it wait on its shared future.
 * clear() raises a generation, so images still being made when it runs are not inserted.
 */
#include "imaging/ImageCache.h"

#include "core/Futures.h"

#include <QThreadPool>

#include <cmath>
#include <future>

namespace vellumo {

struct ImageCache::Pending
{
    // Shared so that every thread waiting on the same key gets the one result.
    std::shared_future<ImagePtr> result;
};

ImageCache::ImageCache(std::int64_t capacityBytes)
    : m_capacity(capacityBytes)
{
}

ImageCache::~ImageCache() = default;

bool ImageCache::Key::operator==(const Key& other) const
{
    // Reduced-part keys have no source; they never equal source keys and compare by their own
    // fields.
    if (!source || !other.source)
        return !source && !other.source && reducedFrom == other.reducedFrom && part == other.part
            && halvings == other.halvings;
    // Distinct source objects with the same text share one entry.
    return size == other.size && source->sameText(*other.source);
}

size_t ImageCache::KeyHash::operator()(const Key& key) const
{
    if (!key.source)
        return std::hash<qint64>()(key.reducedFrom) ^ (size_t(key.halvings) << 48)
            ^ (size_t(key.part.x()) * 0x9E3779B97F4A7C15ull) ^ (size_t(key.part.y()) << 20)
            ^ (size_t(key.part.width()) << 8) ^ (size_t(key.part.height()) << 32);
    size_t h = static_cast<size_t>(key.source->hash());
    if (!key.size.isEmpty())
        h ^= (size_t(key.size.width()) * 0x9E3779B97F4A7C15ull) ^ (size_t(key.size.height()) << 1);
    return h;
}

namespace {

// Past this many sources' headers, those of sources let go are forgotten.
constexpr std::size_t HEADERS_KEPT = 4096;

} // namespace

std::optional<ImageHeader> ImageCache::headerLocked(const ImageSourcePtr& source)
{
    const auto it = m_headers.find(source->hash());
    if (it == m_headers.end())
        return std::nullopt;
    // Only live sources match, so the header of a released source is read again, even for equal
    // text.
    for (const Header& h : it->second)
        if (const ImageSourcePtr known = h.source.lock(); known && (known == source || known->sameText(*source)))
            return h.header;
    return std::nullopt;
}

void ImageCache::keepHeaderLocked(const ImageSourcePtr& source, const ImageHeader& header)
{
    if (headerLocked(source))
        return;
    // At the limit, a sweep drops the headers whose sources are gone and recounts the rest.
    if (m_headerCount >= HEADERS_KEPT) {
        m_headerCount = 0;
        for (auto it = m_headers.begin(); it != m_headers.end();) {
            std::erase_if(it->second, [](const Header& h) { return h.source.expired(); });
            m_headerCount += it->second.size();
            it = it->second.empty() ? m_headers.erase(it) : std::next(it);
        }
    }
    m_headers[source->hash()].push_back(Header{source, header});
    ++m_headerCount;
}

QSize ImageCache::keySize(const ImageHeader& header, const ImageNeed& need)
{
    if (header.svg) {
        // A drawing with no valid shown size is keyed at an empty size.
        if (!need.shown.isValid() || need.shown.isEmpty())
            return QSize();
        // Drawn at the size shown, within the need's cap.
        const double bytes = 4.0 * need.shown.width() * need.shown.height();
        if (need.maxBytes <= 0 || bytes <= double(need.maxBytes))
            return need.shown;
        // For example, shown 2000x1000 needs 8,000,000 bytes; with a cap of 2,000,000 the scale is
        // sqrt(0.25) = 0.5, giving 1000x500.
        const double scale = std::sqrt(double(need.maxBytes) / bytes);
        return QSize(std::max(1, int(need.shown.width() * scale)), std::max(1, int(need.shown.height() * scale)));
    }
    return imageLevelSize(header.natural, imageLevelFor(header.natural, need));
}

std::optional<QSize> ImageCache::decodeSize(const ImageSourcePtr& source, const ImageNeed& need)
{
    if (!source)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const std::optional<ImageHeader> header = headerLocked(source);
    // Never reads a header, so this is nullopt until decode() has read this source's header.
    if (!header)
        return std::nullopt;
    return keySize(*header, need);
}

ImagePtr ImageCache::lookupLocked(const Key& key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    // A stored failure also returns null here, the same as a miss.
    return it->second->image;
}

void ImageCache::insertLocked(Key key, ImagePtr image)
{
    const std::int64_t cost =
        (key.source ? std::int64_t(key.source->heldBytes()) : 0) + (image ? std::int64_t(image->sizeInBytes()) : 0);
    // An entry larger than the whole budget is not kept, and a key another thread inserted first
    // is left as it is.
    if (cost > m_capacity || m_index.count(key))
        return;
    m_lru.push_front(Entry{key, std::move(image), cost});
    m_index.emplace(std::move(key), m_lru.begin());
    m_used += cost;
    evictLocked();
}

void ImageCache::evictLocked()
{
    while (m_used > m_capacity && !m_lru.empty()) {
        const Entry& last = m_lru.back();
        m_used -= last.cost;
        m_index.erase(last.key);
        m_lru.pop_back();
    }
}

ImagePtr ImageCache::decode(const ImageSourcePtr& source, const ImageNeed& need)
{
    if (!source)
        return nullptr;
    std::unique_lock lock(m_mutex);
    std::optional<ImageHeader> header = headerLocked(source);
    if (!header) {
        // Read once per source, outside the lock: the first kilobytes of
        // its data, rarely all of it.
        lock.unlock();
        // Two threads may read the same header at once; keepHeaderLocked keeps only the first.
        const ImageHeader read = readImageHeader(*source);
        lock.lock();
        keepHeaderLocked(source, read);
        header = read;
    }
    Key key;
    key.source = source;
    key.size = keySize(*header, need);
    if (header->svg) {
        // Copied out because key is moved into decodeKeyed before make runs.
        const QSize drawn = key.size;
        return decodeKeyed(lock, std::move(key), [&] {
            ++m_decodes;
            return decodeImage(*source, drawn);
        });
    }
    const QSize natural = header->natural;
    const int level = imageLevelFor(natural, need);
    // Small uses (a layer's marker, a thumbnail, the stage zoomed out) are
    // reduced from a decode read at least READ_SIDE pixels long: reading
    // the data costs the same at every level below it.
    int read = level;
    // Steps toward level 0, where the levels are larger, until the longer side reaches READ_SIDE
    // or level 0 is reached.
    while (read > 0 && std::max(imageLevelSize(natural, read).width(), imageLevelSize(natural, read).height()) < READ_SIDE)
        --read;
    if (read == level) {
        return decodeKeyed(lock, std::move(key), [&] {
            ++m_decodes;
            const auto bytes = dataUrlBytes(*source);
            return bytes ? decodeImageBytesAtLevel(*bytes, level) : QImage();
        });
    }
    return decodeKeyed(lock, std::move(key), [&] {
        // The nearest larger level kept, else the one read for it.
        ImagePtr larger;
        {
            // make runs after decodeKeyed has unlocked, so the mutex can be taken again here
            // without deadlock.
            std::lock_guard again(m_mutex);
            for (int l = level - 1; l >= read && !larger; --l) {
                Key kept;
                kept.source = source;
                kept.size = imageLevelSize(natural, l);
                larger = lookupLocked(kept);
            }
        }
        if (!larger)
            larger = decode(source, ImageNeed(imageLevelSize(natural, read), Qt::IgnoreAspectRatio));
        if (!larger || larger->isNull())
            return QImage();
        return larger->scaled(imageLevelSize(natural, level), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
}

ImagePtr ImageCache::decodeKeyed(std::unique_lock<std::mutex>& lock, Key key, const std::function<QImage()>& make)
{
    // The caller holds the lock; a hit, failures included, returns without making anything.
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        return it->second->image;
    }
    if (const auto it = m_pending.find(key); it != m_pending.end()) {
        const std::shared_future<ImagePtr> result = it->second->result;
        lock.unlock();
        // Waits, without the lock, for the thread making this key.
        return result.get();
    }
    std::promise<ImagePtr> promise;
    auto pending = std::make_shared<Pending>();
    pending->result = promise.get_future().share();
    m_pending.emplace(key, pending);
    // Recorded so that a clear() during make leaves the result out of the cache.
    const std::uint64_t generation = m_generation;
    lock.unlock();

    ImagePtr image;
    try {
        QImage decoded = make();
        // A null decode is stored as a null entry that costs only the source's held bytes, so it
        // is not retried until it is evicted or cleared.
        if (!decoded.isNull())
            image = std::make_shared<const QImage>(std::move(decoded));
    } catch (...) {
        // An allocation failure inside a decoder reads as an undecodable image.
        image = nullptr;
    }

    lock.lock();
    m_pending.erase(key);
    if (generation == m_generation)
        insertLocked(std::move(key), image);
    lock.unlock();
    // Set after insertion and unlock, so waiters wake with the entry already in place; when make
    // throws, it still fires, with null.
    promise.set_value(image);
    return image;
}

QFuture<ImagePtr> ImageCache::decodeAsync(ImageSourcePtr source, const ImageNeed& need, QThreadPool* pool)
{
    if (!source)
        return QtFuture::makeReadyFuture(ImagePtr());
    if (ImagePtr image = cached(source, need))
        return QtFuture::makeReadyFuture(std::move(image));
    if (!pool)
        return QtFuture::makeReadyFuture(decode(source, need));
    // A cache owned by a shared_ptr lives until this decode is done.
    return runOnPool(pool,
        [this, keep = weak_from_this().lock(), source = std::move(source), need] { return decode(source, need); });
}

ImagePtr ImageCache::cached(const ImageSourcePtr& source, const ImageNeed& need)
{
    if (!source)
        return nullptr;
    std::lock_guard lock(m_mutex);
    const std::optional<ImageHeader> header = headerLocked(source);
    // Never reads a header or decodes, so before the first decode() of a source this always
    // misses.
    if (!header)
        return nullptr;
    Key key;
    key.source = source;
    key.size = keySize(*header, need);
    return lookupLocked(key);
}

QImage ImageCache::reduced(qint64 imageKey, const QRect& part, int halvings)
{
    Key key;
    key.reducedFrom = imageKey;
    key.part = part;
    key.halvings = halvings;
    std::lock_guard lock(m_mutex);
    const ImagePtr image = lookupLocked(key);
    return image ? *image : QImage();
}

void ImageCache::keepReduced(qint64 imageKey, const QRect& part, int halvings, const QImage& image)
{
    if (image.isNull())
        return;
    Key key;
    key.reducedFrom = imageKey;
    key.part = part;
    key.halvings = halvings;
    std::lock_guard lock(m_mutex);
    insertLocked(std::move(key), std::make_shared<const QImage>(image));
}

std::int64_t ImageCache::usedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_used;
}

std::int64_t ImageCache::capacityBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_capacity;
}

void ImageCache::setCapacityBytes(std::int64_t bytes)
{
    std::lock_guard lock(m_mutex);
    // A negative budget clamps to 0, which empties the cache.
    m_capacity = std::max<std::int64_t>(0, bytes);
    evictLocked();
}

void ImageCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_lru.clear();
    m_index.clear();
    m_used = 0;
    // Headers and in-flight decodes are kept; only the results of those decodes are left out.
    ++m_generation;
}

} // namespace vellumo
