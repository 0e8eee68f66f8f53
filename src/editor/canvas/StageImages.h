#pragma once

// The stage's access to decoded pictures: it never decodes while painting.
// A picture not in the image cache yet is drawn as absent and noted; the
// stage decodes the noted ones off the interface thread and repaints what
// lacked them. A source found undecodable is not asked for again.
// Thread-safe: rasters are also built on the worker pool.

#include "imaging/ImageCache.h"

#include <QSize>

#include <mutex>
#include <unordered_set>
#include <vector>

namespace vellumo {

class StageImages
{
public:
    explicit StageImages(ImageCache& cache) : m_cache(cache) {}

    ImageCache& cache() { return m_cache; }

    // The decoded picture, or null (noted for decoding unless known broken).
    // `missed` is set when the picture may still come.
    ImagePtr lookup(const ImageSourcePtr& source, QSize drawnSize, bool* missed = nullptr);

    struct Request
    {
        ImageSourcePtr source;
        QSize drawnSize;
    };
    // The pictures noted since the last call, each once.
    std::vector<Request> takeRequests();
    // Decoding gave nothing: draw the source as absent from now on. False
    // when it was already known broken.
    bool markBroken(const ImageSourcePtr& source);

private:
    bool isBrokenLocked(const ImageSource& source) const;

    ImageCache& m_cache;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::vector<ImageSourcePtr> m_broken;
};

} // namespace vellumo
