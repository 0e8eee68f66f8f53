#pragma once

// Small images built in memory, as data URLs or raw bytes.

#include "core/ImageSource.h"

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

// A JPEG with an EXIF orientation tag spliced in after its start marker.
inline QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "0112" "0003" "00000001");
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');   // no next directory
    const QByteArray payload = QByteArray("Exif", 4) + QByteArray(2, '\0') + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    const int length = int(payload.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace vellumo::test
