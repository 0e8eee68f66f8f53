#pragma once

// The stage's access to decoded pictures: it never decodes while painting.
// A picture not in the image cache yet is drawn as absent and noted; the
// stage decodes the noted ones off the interface thread and repaints what
// lacked them. A source found undecodable is not asked for again.
//
// The stage asks for each picture at the size it draws it (its box at the
// zoom and the screen's pixel ratio), never for more than a share of the
// cache: a decode the cache can keep beside others. A decode that arrives
// is also held here until the pictures that lacked it are drawn: the cache
// may not keep it (a source text larger than the cache) or let it go for
// others before then, and a picture asked for again as soon as it comes
// would be decoded again and again.
//
// Thread-safe: rasters are also built on the worker pool.

#include "imaging/ImageCache.h"

#include <QSize>

#include <cstdint>
#include <mutex>
#include <vector>

namespace vellumo {

class StageImages
{
public:
    // One picture of the stage takes at most this share of the cache.
    static constexpr int CACHE_SHARE = 4;
    // A picture held for frames that never drew it (its element gone
    // meanwhile) is let go after this many frames.
    static constexpr int UNDRAWN_FRAMES = 64;

    explicit StageImages(ImageCache& cache) : m_cache(cache) {}

    ImageCache& cache() { return m_cache; }

    // `need` as the stage asks for it: within its share of the cache.
    ImageNeed stageNeed(ImageNeed need) const { return stageNeed(m_cache, need); }
    // The same for anything else of the stage that draws from `cache` (the
    // crop mode's overlay).
    static ImageNeed stageNeed(const ImageCache& cache, ImageNeed need);

    // The decoded picture, or null (noted for decoding unless known broken).
    // `missed` is set when the picture may still come.
    ImagePtr lookup(const ImageSourcePtr& source, const ImageNeed& need, bool* missed = nullptr);

    struct Request
    {
        ImageSourcePtr source;
        ImageNeed need;   // as the stage asks for it
    };
    // The pictures noted since the last call, each once. Called once a
    // frame: held pictures that frame did not draw again are let go.
    std::vector<Request> takeRequests();
    // A decode for `need` ended with a picture.
    void deliver(const ImageSourcePtr& source, const ImageNeed& need, const ImagePtr& image);
    // Decoding gave nothing: draw the source as absent from now on. False
    // when it was already known broken.
    bool markBroken(const ImageSourcePtr& source);

    // Bytes of pictures held here that the cache does not hold (tests).
    std::int64_t heldBytes();

private:
    bool isBrokenLocked(const ImageSource& source) const;

    struct Held
    {
        ImageSourcePtr source;
        ImageNeed need;   // what it was decoded for
        QSize size;       // the cache's decode size for that need
        ImagePtr image;
        std::uint64_t frame = 0;   // when it came
        bool drawn = false;        // since it came
        bool askedThisFrame = false;
    };

    ImageCache& m_cache;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::vector<ImageSourcePtr> m_broken;
    std::vector<Held> m_held;
    std::uint64_t m_frame = 0;
};

} // namespace vellumo
