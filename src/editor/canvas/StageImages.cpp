/*
 * Keeps, under one mutex, three lists beside the image cache: pictures to decode, sources found
 * broken, and delivered decodes held here. lookup answers from the cache, then from the held
 * decodes, and otherwise notes a request. takeRequests hands the notes over once a frame and ages
 * the held decodes. deliver and markBroken record how each decode ended.
 */
#include "editor/canvas/StageImages.h"

#include <algorithm>

namespace vellumo {

namespace {

bool sameSource(const ImageSourcePtr& a, const ImageSource& b)
{
    // Identity first, then sameText, so that two pointers to equal sources count as one source.
    return a.get() == &b || a->sameText(b);
}

} // namespace

bool StageImages::isBrokenLocked(const ImageSource& source) const
{
    return std::any_of(m_broken.begin(), m_broken.end(), [&](const ImageSourcePtr& b) { return sameSource(b, source); });
}

ImageNeed StageImages::stageNeed(const ImageCache& cache, ImageNeed need)
{
    // Example: a 400 MB cache gives a 100 MB share. A need without a positive maxBytes gets the
    // share, one of 250 MB is cut to 100 MB, and one of 50 MB stays. The share is never below one
    // byte.
    const qint64 share = std::max<qint64>(1, cache.capacityBytes() / CACHE_SHARE);
    need.maxBytes = need.maxBytes > 0 ? std::min(need.maxBytes, share) : share;
    return need;
}

ImagePtr StageImages::lookup(const ImageSourcePtr& source, const ImageNeed& wanted, bool* missed)
{
    if (!source)
        return nullptr;
    const ImageNeed need = stageNeed(wanted);
    // The cache is asked before the lock is taken. Held decodes match by the cache's decode size,
    // not by the need, so needs that decode to the same size share one picture.
    if (ImagePtr image = m_cache.cached(source, need))
        return image;
    const std::optional<QSize> size = m_cache.decodeSize(source, need);
    std::lock_guard lock(m_mutex);
    if (size) {
        for (Held& held : m_held) {
            if (held.size == *size && sameSource(held.source, *source)) {
                held.drawn = true;
                held.askedThisFrame = true;
                return held.image;
            }
        }
    }
    // A known-broken source answers null without setting `missed`, so the caller does not wait for
    // it.
    if (isBrokenLocked(*source))
        return nullptr;
    const bool noted = std::any_of(m_requests.begin(), m_requests.end(), [&](const Request& r) {
        return r.need == need && sameSource(r.source, *source);
    });
    // A source and need are noted once until the next takeRequests, however many lookups miss
    // them.
    if (!noted)
        m_requests.push_back(Request{source, need});
    if (missed)
        *missed = true;
    return nullptr;
}

std::vector<StageImages::Request> StageImages::takeRequests()
{
    std::lock_guard lock(m_mutex);
    ++m_frame;
    // A picture drawn since it came stays while the frames go on drawing it
    // (rasters built on the pool after the frame that asked); one never
    // drawn waits for the frames that lacked it, for a while.
    std::erase_if(m_held, [&](Held& held) {
        // Example with UNDRAWN_FRAMES at 64: a decode delivered at frame 10 and never drawn is
        // dropped by the call that makes the frame 75. Once drawn, it stays only while a lookup
        // reaches it between calls.
        const bool keep = held.drawn ? held.askedThisFrame : m_frame - held.frame <= std::uint64_t(UNDRAWN_FRAMES);
        held.askedThisFrame = false;
        return !keep;
    });
    return std::exchange(m_requests, {});
}

void StageImages::deliver(const ImageSourcePtr& source, const ImageNeed& need, const ImagePtr& image)
{
    if (!source || !image || image->isNull())
        return;
    const std::optional<QSize> size = m_cache.decodeSize(source, need);
    if (!size)
        return;
    std::lock_guard lock(m_mutex);
    for (Held& held : m_held) {
        if (held.size == *size && sameSource(held.source, *source)) {
            held.image = image;
            // A fresh decode for the same size replaces the held one and starts its wait again.
            held.need = need;
            held.frame = m_frame;
            held.drawn = false;
            return;
        }
    }
    m_held.push_back(Held{source, need, *size, image, m_frame, false, false});
}

bool StageImages::markBroken(const ImageSourcePtr& source)
{
    if (!source)
        return false;
    std::lock_guard lock(m_mutex);
    if (isBrokenLocked(*source))
        return false;
    m_broken.push_back(source);
    return true;
}

std::int64_t StageImages::heldBytes()
{
    std::vector<Held> held;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock, so that the cache is queried without holding it.
        held = m_held;
    }
    std::int64_t bytes = 0;
    for (const Held& h : held)
        if (m_cache.cached(h.source, h.need) != h.image)
            bytes += h.image->sizeInBytes();
    return bytes;
}

} // namespace vellumo
