#pragma once

// Layouts and images built in memory for the render tests.

#include "document/Template.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <string>

namespace vellumo::test {

inline QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// A data URL of a w x h PNG of one colour.
inline std::string solidPngUrl(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return "data:image/png;base64," + pngBytes(image).toBase64().toStdString();
}

inline std::string pngUrl(const QImage& image)
{
    return "data:image/png;base64," + pngBytes(image).toBase64().toStdString();
}

// A layout of w x h with the given canvas fields (a JSON object text without
// its braces, may be empty) and elements (a JSON array text).
inline Template makeLayout(double w, double h, const std::string& canvasFields, const std::string& elements,
                           const std::string& folders = "")
{
    Template t;
    t.id = "t";
    t.name = "test";
    std::string canvas = R"({"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h);
    if (!canvasFields.empty())
        canvas += "," + canvasFields;
    canvas += "}";
    t.canvas = Canvas(Json::parse(canvas));
    for (const auto& e : Json::parse(elements))
        t.elements.emplace_back(e);
    if (!folders.empty()) {
        std::vector<Folder> list;
        for (const auto& f : Json::parse(folders))
            list.emplace_back(f);
        t.folders = std::move(list);
    }
    return t;
}

// The pixel with straight alpha.
inline QColor pixelAt(const QImage& image, int x, int y)
{
    return QColor::fromRgba(qUnpremultiply(image.pixel(x, y)));
}

inline bool near(QColor a, QColor b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline std::string describe(QColor c)
{
    return "rgba(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + ","
        + std::to_string(c.alpha()) + ")";
}

} // namespace vellumo::test
