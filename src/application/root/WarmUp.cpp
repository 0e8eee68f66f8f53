/*
 * Two start-time warm-ups. The first renders and encodes a throwaway layout on the given pool. The
 * second calls into Qt's font database, image-format list and TLS support on a low-priority thread
 * of its own. The layout is built in memory from JSON text and a PNG made on the spot, so it needs
 * no file of its own. Both bodies catch every exception, so neither reports failure to its caller;
 * only the render logs the message of a std::exception.
 */
#include "application/root/WarmUp.h"

#include "core/Futures.h"
#include "core/Json.h"
#include "document/Template.h"
#include "render/Renderer.h"

#include <QBuffer>
#include <QDebug>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QSslSocket>
#include <QThread>
#include <QThreadPool>

namespace vellumo {

namespace {

// A small photo as the documents carry them: a PNG data URL.
std::string smallPhoto()
{
    // One flat colour at 64 x 48 is enough: the point is a real PNG, carried as a data URL like a
    // document's photo.
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 160));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes into `png`, which toBase64 then turns into the data URL's payload.
    photo.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64().toStdString();
}

Template warmUpLayout()
{
    Template layout;
    layout.id = "warm-up";
    layout.name = "warm-up";
    layout.canvas = Canvas(Json::parse(R"({"width":600,"height":400,"backgroundColor":"#ffffff"})"));
    // Arial, Georgia and Outfit text, a superscript ordinal, a stroke, a rounded and shadowed
    // photo zone and a shadowed star. Each feature pulls in its own drawing code on this first
    // run.
    const Json elements = Json::parse(R"([
        {"id":"z","type":"photo_zone","x":20,"y":20,"width":260,"height":360,"zIndex":1,
         "borderWidth":6,"borderColor":"#ffffff","borderRadius":14,
         "shadowEnabled":true,"shadowOffsetX":4,"shadowOffsetY":5,"shadowBlur":9},
        {"id":"a","type":"text","x":300,"y":40,"width":280,"height":60,"zIndex":2,"content":"Aa 1st",
         "fontFamily":"Arial","fontSize":40,"color":"#111111","superscriptOrdinals":true},
        {"id":"b","type":"text","x":300,"y":120,"width":280,"height":60,"zIndex":3,"content":"Aa",
         "fontFamily":"Georgia","fontSize":40,"color":"#111111","strokeColor":"#7c2d12","strokeWidth":2},
        {"id":"c","type":"text","x":300,"y":200,"width":280,"height":60,"zIndex":4,"content":"Aa",
         "fontFamily":"Outfit","fontSize":40,"color":"#111111"},
        {"id":"s","type":"shape","shapeType":"star","x":420,"y":280,"width":90,"height":90,"zIndex":5,
         "backgroundColor":"#fde047","borderWidth":4,"borderColor":"#ffffff","shadowEnabled":true,"shadowBlur":6}
    ])");
    for (const Json& element : elements)
        layout.elements.emplace_back(element);
    // Built field by field rather than in the JSON text, since its src is the data URL made at run
    // time.
    Json image = Json::object();
    image["id"] = "i";
    image["type"] = "image";
    image["x"] = 30;
    image["y"] = 30;
    image["width"] = 240;
    image["height"] = 180;
    image["zIndex"] = 0;
    image["objectFit"] = "cover";
    image["src"] = smallPhoto();
    layout.elements.emplace_back(std::move(image));
    return layout;
}

} // namespace

QFuture<void> warmRenderer(QThreadPool* pool)
{
    return runOnPool(pool, [] {
        try {
            const Template layout = warmUpLayout();
            // Default options for the full render. The thumbnail is encoded as JPEG, so both a
            // full render and a thumbnail render, and the JPEG encoder, are exercised.
            const RenderOptions png;
            encodeRender(renderLayoutImage(layout, png), png);
            RenderOptions jpeg;
            jpeg.format = ImageFormat::Jpeg;
            encodeRender(renderThumbnailImage(layout), jpeg);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Vellumo] Préchauffage du rendu en échec :" << QString::fromUtf8(e.what());
        } catch (...) {
        }
    });
}

QThread* preloadForStart()
{
    // Not the worker pool: the interface thread's first drawings hand work
    // to it and wait.
    QThread* thread = QThread::create([] {
        try {
            // The results are discarded; each call is made only for what it loads.
            QFontDatabase::families();
            QImageReader::supportedImageFormats();
            QSslSocket::supportsSsl();
        } catch (...) {
        }
    });
    thread->setObjectName(QStringLiteral("preloadForStart"));
    // The thread deletes itself when it finishes, so the returned pointer must not be used after
    // that.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Low priority, so it yields to the interface thread it is meant to spare.
    thread->start(QThread::LowPriority);
    return thread;
}

} // namespace vellumo
