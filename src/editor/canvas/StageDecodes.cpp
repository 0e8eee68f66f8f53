/*
 * Decodes the pictures that StageImages noted as missing. start() takes the queued requests and
 * skips any whose source text matches a decode in flight with the same need or the same known
 * decode size. It starts the rest on the pool and records each in m_decoding. Every settled future
 * reaches decoded(), which removes its record and either delivers the image or marks the source
 * broken and explains the refusal; it then emits arrived(). When the last record goes, freed
 * memory is returned on the pool. finishAll() does the same synchronously by blocking on each
 * future.
 */
#include "editor/canvas/StageDecodes.h"

#include "core/Futures.h"
#include "editor/canvas/StageImages.h"

#include <QDebug>
#include <QThreadPool>

#include <algorithm>

namespace vellumo {

StageDecodes::StageDecodes(std::shared_ptr<StageImages> images, QThreadPool* pool, QObject* parent)
    : QObject(parent), m_images(std::move(images)), m_pool(pool)
{
    // Without a given pool, one owned by this object is made.
    if (!m_pool)
        m_pool = new QThreadPool(this);
}

void StageDecodes::start()
{
    ImageCache& cache = m_images->cache();
    for (StageImages::Request& request : m_images->takeRequests()) {
        // Two needs served by one decode are one decode.
        const std::optional<QSize> size = cache.decodeSize(request.source, request.need);
        const bool under = std::any_of(m_decoding.begin(), m_decoding.end(), [&](const Decoding& d) {
            // With no known size, only an equal need matches; two needs with the same decode size
            // share one decode.
            return d.source->sameText(*request.source) && (d.need == request.need || (size && d.size == size));
        });
        if (under)
            continue;
        QFuture<ImagePtr> future = cache.decodeAsync(request.source, request.need, m_pool);
        // Recorded before the callbacks are attached, so decoded() always finds its record.
        m_decoding.push_back(Decoding{request.source, request.need, size, future});
        const ImageSourcePtr source = request.source;
        const ImageNeed need = request.need;
        whenSettled(future, this, [this, source, need](ImagePtr image) { decoded(source, need, image); },
                    [this, source, need](std::exception_ptr) { decoded(source, need, nullptr); });
    }
}

void StageDecodes::finishAll()
{
    while (!m_decoding.empty()) {
        // Copied, because decoded() erases this very record; that erase is also what ends the
        // loop.
        Decoding d = m_decoding.front();
        ImagePtr image;
        try {
            // A future that throws leaves the image null, which decoded() treats as a failure.
            image = d.future.result();
        } catch (...) {
        }
        decoded(d.source, d.need, image);
    }
}

void StageDecodes::decoded(const ImageSourcePtr& source, const ImageNeed& need, const ImagePtr& image)
{
    // Compares source pointers, not text, so only the request that started a decode settles it.
    const auto it = std::find_if(m_decoding.begin(), m_decoding.end(), [&](const Decoding& d) {
        return d.source == source && d.need == need;
    });
    if (it == m_decoding.end())
        return;   // already applied by finishAll()
    m_decoding.erase(it);
    if (image && !image->isNull())
        m_images->deliver(source, need, image);
    else if (m_images->markBroken(source))
        explainRefusal(source);
    // The last of a burst: what its reads passed through goes back.
    if (m_decoding.empty())
        runOnPool(m_pool, [] { returnFreedMemory(); });
    // Emitted for failures too, so whatever waited on this picture is painted again.
    emit arrived();
}

void StageDecodes::explainRefusal(const ImageSourcePtr& source)
{
    // The header is read again off the interface thread: the source may be
    // a data URL of many megabytes.
    whenSettled(runOnPool(m_pool, [source] { return imageDecodeFailure(*source); }), this,
        [this](const ImageDecodeFailure& failure) {
            if (failure.kind == ImageDecodeFailure::Kind::TooLarge)
                qWarning().noquote() << "[canvas] image refusée : trop grande" << failure.size.width() << "x"
                                     << failure.size.height();
            else
                qWarning().noquote() << "[canvas] image refusée : illisible";
            emit imageRefused(failure);
        },
        [](std::exception_ptr) {});
}

} // namespace vellumo

#include "moc_StageDecodes.cpp"
