#pragma once

// Shared pieces of the AI background tests: futures waited for with the
// event loop running, small images as data URLs, and the capability set of
// a fake image service.

#include "FakeImageService.h"
#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "core/ImageSource.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QProcessEnvironment>
#include <QTest>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vellumo::test {

template <typename T>
bool waitFor(const QFuture<T>& future, int ms = 10000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

inline QByteArray encoded(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QImage filledImage(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline ImageSourcePtr dataUrlOf(const QImage& image, const char* format = "PNG", const char* mediaType = "image/png")
{
    const QByteArray b64 = encoded(image, format).toBase64();
    return ImageSource::fromBase64(mediaType, std::string_view(b64.constData(), size_t(b64.size())));
}

inline QImage decodedDataUrl(const ImageSourcePtr& source)
{
    return QImage::fromData(source->bytes());
}

// The capability set with the cloud API pointed at `base`.
inline std::shared_ptr<const CapabilitySet> cloudCapabilities(const QString& base)
{
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(ConfigRecord::CLOUD_API_URL_VARIABLE), base);
    return std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env)));
}

} // namespace vellumo::test
