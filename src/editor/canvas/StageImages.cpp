#include "editor/canvas/StageImages.h"

#include <algorithm>

namespace vellumo {

bool StageImages::isBrokenLocked(const ImageSource& source) const
{
    return std::any_of(m_broken.begin(), m_broken.end(),
                       [&](const ImageSourcePtr& b) { return b.get() == &source || b->sameText(source); });
}

ImagePtr StageImages::lookup(const ImageSourcePtr& source, QSize drawnSize, bool* missed)
{
    if (!source)
        return nullptr;
    if (ImagePtr image = m_cache.cached(source, drawnSize))
        return image;
    std::lock_guard lock(m_mutex);
    if (isBrokenLocked(*source))
        return nullptr;
    const bool noted = std::any_of(m_requests.begin(), m_requests.end(), [&](const Request& r) {
        return (r.source == source || r.source->sameText(*source)) && r.drawnSize == drawnSize;
    });
    if (!noted)
        m_requests.push_back(Request{source, drawnSize});
    if (missed)
        *missed = true;
    return nullptr;
}

std::vector<StageImages::Request> StageImages::takeRequests()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_requests, {});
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

} // namespace vellumo
