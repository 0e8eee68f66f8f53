#pragma once

// Small images built in memory, as data URLs or raw bytes.

#include "document/ImageSource.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <string>

namespace vellumo::test {

inline QByteArray encodeImage(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

inline ImageSourcePtr dataUrl(const QByteArray& bytes, std::string_view mediaType)
{
    return ImageSource::fromBase64(mediaType, bytes.toBase64().toStdString());
}

inline ImageSourcePtr pngUrl(const QImage& image)
{
    return dataUrl(encodeImage(image, "png"), "image/png");
}

// A w x h image of one colour.
inline QImage filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

} // namespace vellumo::test
