#pragma once

// A project of about `megabytes` of file as an operator's busiest layouts
// are: distinct photos of about 2 MB, each used twice (the file stores each
// once), and ordinary texts up to 350 elements. With `decodable` the photos
// are real JPEGs (noise, so they do not compress), else random bytes that
// only weigh. Deterministic for a given seed. Header only; links
// vellumo_document (and Qt Gui for decodable photos).

#include "core/ImageSource.h"
#include "core/Json.h"
#include "document/Patch.h"
#include "document/Template.h"

#include <QBuffer>
#include <QImage>

#include <random>
#include <string>

namespace vellumo::test {

inline std::string largeProjectPhoto(std::mt19937_64& rng, bool decodable)
{
    constexpr size_t PHOTO_BYTES = 2'000'000;
    QByteArray bytes;
    if (decodable) {
        QImage photo(1600, 1200, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = 0xff000000u | quint32(rng() & 0xffffffu);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 92);
    } else {
        bytes.resize(qsizetype(PHOTO_BYTES / 4 * 3));
        for (char& c : bytes)
            c = char(rng());
    }
    return "data:image/jpeg;base64," + bytes.toBase64().toStdString();
}

inline Template largeProject(size_t megabytes, unsigned seed = 42, bool decodable = false)
{
    constexpr int ELEMENTS = 350;
    std::mt19937_64 rng(seed);
    Template t;
    t.id = "large-" + std::to_string(seed);
    t.name = "Mariage Julie et Thomas";
    t.canvas = Canvas(Json::parse(R"({"width":1800,"height":1200,"backgroundColor":"#ffffff","printFormat":"6x4"})"));
    const size_t photos = std::max<size_t>(1, megabytes * 1'000'000 / 2'700'000);
    int z = 0;
    for (size_t i = 0; i < photos; ++i) {
        const ImageSourcePtr src = ImageSource::make(largeProjectPhoto(rng, decodable));
        for (int copy = 0; copy < 2; ++copy) {
            Element e(Json::parse(R"({"type":"image","width":300,"height":225,"originalWidth":1600,"originalHeight":1200,"fit":"cover"})"));
            e = e.with(Patch()
                           .set("id", "img-" + std::to_string(i) + "-" + std::to_string(copy))
                           .set("x", double(40 + (i % 5) * 340))
                           .set("y", double(40 + copy * 600 + (i / 5) * 20))
                           .set("zIndex", z++)
                           .setSource("src", src));
            t.elements.push_back(e);
        }
    }
    while (int(t.elements.size()) < ELEMENTS) {
        Json e = Json::parse(R"({"type":"text","x":60,"y":1000,"width":600,"height":80,"content":"Julie & Thomas — 14 juin","fontFamily":"Arial","fontSize":48,"color":"#222222"})");
        jsonSet(e, "id", "txt-" + std::to_string(z));
        jsonSet(e, "zIndex", z++);
        t.elements.emplace_back(std::move(e));
    }
    return t;
}

// A project of `count` small elements, as a layout grown by copy and paste:
// texts, rectangles, ellipses and stars in equal parts, and one element in
// ten a picture (twelve distinct small photos shared between them).
inline Template crowdedProject(size_t count, unsigned seed = 7)
{
    std::mt19937_64 rng(seed);
    Template t;
    t.id = "crowded-" + std::to_string(seed);
    t.name = "Mosaïque";
    t.canvas = Canvas(Json::parse(R"({"width":1800,"height":1200,"backgroundColor":"#ffffff","printFormat":"6x4"})"));
    std::vector<ImageSourcePtr> photos;
    for (int i = 0; i < 12; ++i) {
        QImage photo(320, 240, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv((i * 30) % 360, 160, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 85);
        photos.push_back(ImageSource::make("data:image/jpeg;base64," + bytes.toBase64().toStdString()));
    }
    const char* shapes[] = {"rectangle", "ellipse", "star"};
    for (size_t i = 0; i < count; ++i) {
        const double x = double(rng() % 1700);
        const double y = double(rng() % 1100);
        const std::string id = "el-" + std::to_string(i);
        if (i % 10 == 9) {
            Element e(Json::parse(R"({"type":"image","width":80,"height":60,"originalWidth":320,"originalHeight":240,"fit":"cover"})"));
            t.elements.push_back(e.with(Patch().set("id", id).set("x", x).set("y", y).set("zIndex", int(i)).setSource("src", photos[i % photos.size()])));
            continue;
        }
        Json e;
        if (i % 4 == 0) {
            e = Json::parse(R"({"type":"text","width":160,"height":40,"content":"Julie & Thomas","fontFamily":"Arial","fontSize":18,"color":"#222222"})");
        } else {
            e = Json::parse(R"({"type":"shape","width":60,"height":60,"backgroundColor":"#8b5cf6"})");
            jsonSet(e, "shapeType", shapes[i % 3]);
        }
        jsonSet(e, "id", id);
        jsonSet(e, "x", x);
        jsonSet(e, "y", y);
        jsonSet(e, "zIndex", int(i));
        t.elements.emplace_back(std::move(e));
    }
    return t;
}

// A project of `count` elements of one size piled over one another, as a
// layout where copies were pasted again and again: a 1,200 x 1,800 sheet,
// elements of 200 x 120 cycling through a text ("Texte i", Arial 48 px,
// black), a rectangle (blue with a darker border), a photo zone and an emoji
// ("🎉"); element i at x = 100 + (13 i mod 900), y = 100 + (29 i mod 1,500).
inline Template overlappingProject(size_t count)
{
    Template t;
    t.id = "overlapping-" + std::to_string(count);
    t.name = "Empilement";
    t.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800,"backgroundColor":"#ffffff","printFormat":"4x6"})"));
    t.elements.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Json e;
        switch (i % 4) {
        case 0:
            e = Json::parse(R"({"type":"text","fontFamily":"Arial","fontSize":48,"color":"#000000"})");
            jsonSet(e, "content", "Texte " + std::to_string(i));
            break;
        case 1:
            e = Json::parse(R"({"type":"shape","shapeType":"rectangle","backgroundColor":"#3b82f6","borderColor":"#1d4ed8","borderWidth":2})");
            break;
        case 2:
            e = Json::parse(R"({"type":"photo_zone","backgroundColor":"#ff6b6b"})");
            break;
        default:
            e = Json::parse(R"({"type":"emoji","emoji":"🎉","fontSize":64})");
            break;
        }
        jsonSet(e, "id", "pile-" + std::to_string(i));
        jsonSet(e, "x", double(100 + (13 * i) % 900));
        jsonSet(e, "y", double(100 + (29 * i) % 1500));
        jsonSet(e, "width", 200.0);
        jsonSet(e, "height", 120.0);
        jsonSet(e, "zIndex", int(i));
        t.elements.emplace_back(std::move(e));
    }
    return t;
}

} // namespace vellumo::test
