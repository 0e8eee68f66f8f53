/*
 * Builds the busy benchmark print in memory. A fixed-seed, photo-like JPEG and translucent ring
 * ornaments are painted with Qt and embedded as base64 data URLs. busyPrint writes each element as
 * a JSON object through a comma-inserting helper, giving each one a rising zIndex. It then parses
 * the whole array once and turns each entry into a template element on a white 1800 x 1200 canvas.
 */
#include "EditorBench.h"

#include "render/PngEncoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace vellumo::bench {

namespace {

// Formats a coordinate in fixed notation with exactly one decimal, so 60 + 580 becomes "640.0";
// the 64-byte buffer is far larger than any value passed here.
std::string num(double v)
{
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, written.ptr);
}

// Wraps encoded image bytes as a data URL, so the pictures live inside the template's JSON and
// need no files.
std::string dataUrl(const char* type, const QByteArray& bytes)
{
    return std::string("data:") + type + ";base64," + bytes.toBase64().toStdString();
}

// A photo-like picture: soft waves of colour and grain, as a JPEG.
QByteArray photoJpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // The seed is fixed, so every run paints and encodes the same picture, and cold and warm
    // passes see identical bytes.
    quint32 seed = 7;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Linear congruential step; the top four bits give 0..15, shifted to a grain between
            // -8 and +7 that is added to each channel.
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const double u = double(x) / w, v = double(y) / h;
            // Brightness l mixes two waves and stays within 0.1..0.9; at l = 0.5 with no grain,
            // red is 115, and the clamps keep grain from wrapping past 0 or 255.
            const double l = 0.5 + 0.25 * std::sin(u * 9 + std::cos(v * 7) * 2) + 0.15 * std::cos(v * 13 - u * 5);
            line[x] = qRgb(std::clamp(int(230 * l) + grain, 0, 255), std::clamp(int(190 * l * (0.7 + 0.3 * v)) + grain, 0, 255),
                           std::clamp(int(160 * l + 60 * u) + grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 90 keeps the grain, so the encoded bytes stay about as large as a real photo's.
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

QByteArray ornamentPng(int side, QColor colour)
{
    // Premultiplied ARGB filled transparent, so only the rings cover anything.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 5; ++i) {
        // Five concentric rings, each inset 8 % of the side further in and more opaque, with alpha
        // from 0.3 to 0.78; for side 400 the pen is about 14.3 px and the innermost ring is inset
        // 152 px.
        colour.setAlphaF(0.3 + 0.12 * i);
        p.setPen(QPen(colour, side / 28.0));
        const double inset = side * (0.06 + 0.08 * i);
        p.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    }
    // The painter must end before the image is encoded, so that every stroke is in it.
    p.end();
    return encodePng(image);
}

} // namespace

Template busyPrint()
{
    // The photo is 3000 x 2000, larger than the canvas, so cover fitting has to scale it down.
    const std::string photo = dataUrl("image/jpeg", photoJpeg(3000, 2000));
    std::string e = "[";
    // Inserts a comma before each object but the first, since e starts as the single character
    // "[".
    const auto add = [&](const std::string& element) {
        if (e.size() > 1)
            e += ",";
        e += element;
    };
    // Incremented before each element, giving zIndex 1..40 in the order the elements are added, so
    // later elements sit above earlier ones.
    int z = 0;
    add(R"({"id":"bg","type":"image","x":0,"y":0,"width":1800,"height":1200,"zIndex":)" + std::to_string(++z)
        + R"(,"objectFit":"cover","isBackground":true,"src":")" + photo + R"("})");
    // Zones start at x 60, 640 and 1220, each 520 wide, so the last ends at 1740.
    for (int i = 0; i < 3; ++i)
        add(R"({"id":"zone)" + std::to_string(i) + R"(","type":"photo_zone","x":)" + num(60 + i * 580)
            + R"(,"y":120,"width":520,"height":700,"zIndex":)" + std::to_string(++z)
            + R"(,"borderWidth":12,"borderColor":"#ffffff","borderRadius":28,"shadowEnabled":true,)"
              R"("shadowOffsetX":8,"shadowOffsetY":10,"shadowBlur":18})");
    // Shared by the ornaments and the shapes.
    const char* colours[] = {"#f59e0b", "#ec4899", "#22d3ee", "#a3e635", "#f97316", "#c084fc"};
    for (int i = 0; i < 6; ++i)
        add(R"({"id":"orn)" + std::to_string(i) + R"(","type":"image","x":)" + num(80 + i * 280)
            + R"(,"y":860,"width":220,"height":220,"zIndex":)" + std::to_string(++z) + R"(,"opacity":0.7,"rotation":)"
            + num(i * 13) + R"(,"src":")" + dataUrl("image/png", ornamentPng(400, QColor(colours[i]))) + R"("})");
    const char* words[] = {"Julie & Thomas", "21st June 2025", "Merci !", "Château de Vaux", "Photobooth",
                           "Souvenirs", "Love", "Bienvenue", "#JulieThomas", "Forever"};
    // Five columns 340 apart on two rows, at y 20 and 1100. Words are spliced between quotes
    // unescaped, so each must already be valid JSON string content.
    for (int i = 0; i < 10; ++i)
        add(R"({"id":"text)" + std::to_string(i) + R"(","type":"text","x":)" + num(60 + (i % 5) * 340) + R"(,"y":)"
            + num(20 + (i / 5) * 1080) + R"(,"width":320,"height":90,"zIndex":)" + std::to_string(++z)
            + R"(,"content":")" + words[i] + R"(","fontFamily":"Georgia","fontSize":44,"color":"#ffffff",)"
              R"("strokeColor":"#7c2d12","strokeWidth":3,"letterSpacing":2,"superscriptOrdinals":true})");
    const char* shapes[] = {"rectangle", "ellipse", "star", "triangle", "diamond", "rectangle"};
    // Eleven shapes cycle through six types and colours, so shape 6 repeats the type and colour of
    // shape 0; x runs from 40 to 1640.
    for (int i = 0; i < 11; ++i)
        add(R"({"id":"shape)" + std::to_string(i) + R"(","type":"shape","shapeType":")" + shapes[i % 6]
            + R"(","x":)" + num(40 + i * 160) + R"(,"y":1120,"width":60,"height":60,"zIndex":)" + std::to_string(++z)
            + R"(,"backgroundColor":")" + colours[i % 6] + R"(","borderWidth":3,"borderColor":"#ffffff"})");
    add(R"({"id":"wave","type":"shape","shapeType":"line","lineStyle":"wavy","x":100,"y":835,"width":1600,)"
        R"("height":14,"zIndex":)" + std::to_string(++z) + R"(,"backgroundColor":"#ffffff"})");
    const char* emoji[] = {"🎉", "💍", "🥂", "📸", "❤️", "✨", "🌸", "🎈"};
    for (int i = 0; i < 8; ++i)
        add(R"({"id":"emoji)" + std::to_string(i) + R"(","type":"emoji","emoji":")" + emoji[i] + R"(","x":)"
            + num(100 + i * 200) + R"(,"y":760,"width":70,"height":70,"zIndex":)" + std::to_string(++z) + "}");
    e += "]";

    Template t;
    t.id = "bench";
    t.name = "bench";
    t.canvas = Canvas(Json::parse(R"({"width":1800,"height":1200,"backgroundColor":"#ffffff"})"));
    // The assembled text is parsed once, and each array entry constructs one element, in order.
    for (const auto& element : Json::parse(e))
        t.elements.emplace_back(element);
    return t;
}

} // namespace vellumo::bench
