#pragma once

// The pictures the stage is decoding. A frame notes the pictures it lacked
// (StageImages); once it is drawn, start() decodes each of them once on the
// pool, at the size the stage draws it. Each arrival is handed to
// StageImages, which holds it until it is drawn, and reported with
// arrived(): whatever was painted without the picture is then painted
// again, so the frames that follow are complete. A source that gives nothing
// is drawn as absent from then on and refused once, with the reason read off
// the interface thread.

#include "imaging/ImageCache.h"
#include "imaging/ImageDecoder.h"

#include <QFuture>
#include <QObject>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace vellumo {

class StageImages;

class StageDecodes : public QObject
{
    Q_OBJECT
public:
    StageDecodes(std::shared_ptr<StageImages> images, QThreadPool* pool, QObject* parent = nullptr);

    // Decodes the pictures noted since the last call, but for those already
    // under way.
    void start();
    bool isDecoding() const { return !m_decoding.empty(); }
    // Waits for the decodes under way and applies them (tests and benchmarks).
    void finishAll();

signals:
    // A decode ended, with or without a picture.
    void arrived();
    // A picture of the document cannot be shown, and why; once per source.
    void imageRefused(const vellumo::ImageDecodeFailure& failure);

private:
    void decoded(const ImageSourcePtr& source, const ImageNeed& need, const ImagePtr& image);
    void explainRefusal(const ImageSourcePtr& source);

    std::shared_ptr<StageImages> m_images;
    QThreadPool* m_pool;
    struct Decoding
    {
        ImageSourcePtr source;
        ImageNeed need;
        std::optional<QSize> size;   // the decode's size, when known as it started
        QFuture<ImagePtr> future;
    };
    std::vector<Decoding> m_decoding;
};

} // namespace vellumo
