/*
 * Builds the reference image for a print layout and cleans up the image that comes back.
 * zoneDeTravail trims the layout to its work area. referenceEtTrous renders modeleDeReference
 * through the injected renderer with transparent photo zones, then composerReference turns that
 * render into a hole mask and a padded PNG. retoucher takes the answer and runs retoucherImage,
 * which crops it with zoneUtileDansImage, fixes the gray around the zones with etendreBords,
 * optionally repaints them with fondreTrous, and encodes a JPEG. The mask travels between the two
 * steps as a shared pointer and is only applied when it matches the same Cadrage's work area.
 */
#include "aibackground/FondIAAtelier.h"

#include "document/PrintFormats.h"
#include "imaging/SvgSanitizer.h"
#include "render/RenderFonts.h"
#include "core/Futures.h"

#include <QPainter>
#include <QThreadPool>

#include <cmath>

namespace vellumo {

namespace {

// Only the top-left corner is tested, so a zone that starts inside the area and runs past its edge
// is kept.
bool startsOutside(const Element& e, const QRectF& area)
{
    return e.x() >= area.right() || e.y() >= area.bottom();
}

// Bytes the source already holds are used as they are; otherwise the text payload is
// base64-decoded. An empty result from decodableImageBytes gives a null image and lands on the
// second throw.
QImage decodeDataUrl(const ImageSource& source)
{
    if (!source.isBase64DataUrl())
        throw std::runtime_error("image illisible : pas une data URL base64");
    const std::string_view payload = source.textPayload();
    const QByteArray bytes = source.holdsBytes()
        ? source.bytes()
        : QByteArray::fromBase64(QByteArray::fromRawData(payload.data(), qsizetype(payload.size())));
    QImage image = QImage::fromData(decodableImageBytes(bytes).value_or(QByteArray()));
    if (image.isNull())
        throw std::runtime_error("image illisible : decodage impossible");
    return image;
}

ImageSourcePtr dataUrl(const char* mediaType, const QByteArray& bytes)
{
    return ImageSource::fromBytes(mediaType, bytes);
}

} // namespace

// When the work area covers the whole canvas, the layout is returned untouched. Otherwise the
// canvas is shrunk to the area with two-cut turned off, and every element is kept except photo
// zones whose corner lies outside. Example: with an area 600 wide, a zone at x = 650 is dropped
// and a zone at x = 550 is kept.
Template zoneDeTravail(const Template& layout)
{
    const QRectF area = twoCutWorkArea(layout.canvas);
    if (area.width() == layout.canvas.width() && area.height() == layout.canvas.height())
        return layout;
    Template zone = layout;
    zone.canvas = layout.canvas.with(
        Patch().set("width", area.width()).set("height", area.height()).set("twoCutEnabled", false));
    zone.elements.clear();
    for (const Element& e : layout.elements)
        if (!(e.is(ElementType::PhotoZone) && startsOutside(e, area)))
            zone.elements.push_back(e);
    return zone;
}

FondIAAtelier::FondIAAtelier(Rendu rendu, QThreadPool* pool)
    : m_rendu(std::move(rendu))
    , m_pool(pool)
{
    // An empty function is replaced by one that returns a failed future, so later calls to m_rendu
    // report an error instead of throwing std::bad_function_call.
    if (!m_rendu)
        m_rendu = [](const Template&, const RenderOptions&) { return failedFuture<QImage>(RenderError("no renderer")); };
}

// Dropping every non-zone element and all shadows means only the zones shape the render's alpha,
// and the alpha is what composerReference reads as holes.
Template FondIAAtelier::modeleDeReference(const Template& zone)
{
    Template ref = zone;
    ref.canvas = zone.canvas.with(Patch()
                                      .set("backgroundFill", "solid")
                                      .set("backgroundColor", "#FFFFFF")
                                      .unset("backgroundGradient")
                                      .unset("backgroundFond"));
    ref.elements.clear();
    for (const Element& e : zone.elements)
        if (e.is(ElementType::PhotoZone))
            ref.elements.push_back(e.shadowEnabled() ? e.with(Patch().set("shadowEnabled", false)) : e);
    return ref;
}

QFuture<ReferenceEtTrous> FondIAAtelier::referenceEtTrous(const Template& zone, const Cadrage& cadrage) const
{
    RenderOptions options;
    options.photoZoneStyle = PhotoZoneStyle::Transparent;
    options.polices = politiquePolices("fondIA");
    // The Cadrage is copied into the lambda because the future can finish after the caller's
    // reference is gone.
    const auto composer = [cadrage](const QImage& rendu) { return composerReference(rendu, cadrage); };
    // Qt would take its global pool for a null one.
    if (!m_pool)
        return mapFuture(m_rendu(modeleDeReference(zone), options), composer);
    return mapOnPool(m_rendu(modeleDeReference(zone), options), m_pool, composer);
}

// The mask is largeurUtile × hauteurUtile, and negative sizes give an empty mask. A pixel counts
// as a hole when its alpha is below 128 (alpha 100 is a hole, 200 is not); rows and columns past
// the render's size stay 0. The box is then painted white, the work area gray 0x80, and the render
// is drawn over it, so the gray shows through the transparent zones as flat windows.
ReferenceEtTrous FondIAAtelier::composerReference(const QImage& rendu, const Cadrage& cadrage)
{
    if (rendu.isNull())
        throw ErreurAtelier("atelierCanvas : contexte 2D indisponible (rendu)");
    const QImage argb = rendu.convertToFormat(QImage::Format_ARGB32);
    const int w = cadrage.largeurUtile;
    const int h = cadrage.hauteurUtile;
    auto trous = std::make_shared<MasqueTrous>(size_t(qMax(0, w)) * size_t(qMax(0, h)), std::uint8_t(0));
    for (int y = 0; y < std::min(h, argb.height()); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        // Each mask row is w bytes long, independent of the image's own width.
        std::uint8_t* out = trous->data() + size_t(y) * size_t(w);
        for (int x = 0; x < std::min(w, argb.width()); ++x)
            out[x] = qAlpha(line[x]) < 128 ? 1 : 0;
    }

    QImage box(cadrage.largeur, cadrage.hauteur, QImage::Format_ARGB32_Premultiplied);
    if (box.isNull())
        throw ErreurAtelier("atelierCanvas : contexte 2D indisponible");
    // The resolution is copied so the PNG carries the render's resolution.
    box.setDotsPerMeterX(rendu.dotsPerMeterX());
    box.setDotsPerMeterY(rendu.dotsPerMeterY());
    box.fill(QColor(0xFF, 0xFF, 0xFF));
    {
        QPainter p(&box);
        p.fillRect(QRect(cadrage.x, cadrage.y, w, h), QColor(0x80, 0x80, 0x80));
        p.drawImage(QPoint(cadrage.x, cadrage.y), rendu);
    }
    RenderOptions png;
    png.format = ImageFormat::Png;
    return {dataUrl("image/png", encodeRender(box, png)), std::move(trous)};
}

// The box is scaled separately on each axis. Example: a box of 1000×800 and an image of 2000×1600
// give sx = sy = 2, so x = 50 with largeurUtile 900 becomes x 100 and width 1800. A zero box side
// uses a scale of 1.
QRect FondIAAtelier::zoneUtileDansImage(const Cadrage& cadrage, QSize imageSize)
{
    const double sx = cadrage.largeur > 0 ? double(imageSize.width()) / cadrage.largeur : 1;
    const double sy = cadrage.hauteur > 0 ? double(imageSize.height()) / cadrage.hauteur : 1;
    return QRect(int(std::lround(cadrage.x * sx)), int(std::lround(cadrage.y * sy)),
        int(std::lround(cadrage.largeurUtile * sx)), int(std::lround(cadrage.hauteurUtile * sy)));
}

// An unreadable image throws before any drawing starts. The cropped work area is scaled with
// smoothing onto a white w×h canvas, so an answer of any size comes out at the work area's size.
ImageRetouchee FondIAAtelier::retoucherImage(
    const ImageSource& image, const Cadrage& cadrage, const MasqueTrous* trous, Remplissage remplissage)
{
    const QImage answer = decodeDataUrl(image);
    const int w = cadrage.largeurUtile;
    const int h = cadrage.hauteurUtile;
    QImage canvas(w, h, QImage::Format_RGB32);
    if (canvas.isNull())
        throw ErreurAtelier("atelierCanvas : contexte 2D indisponible");
    canvas.fill(QColor(0xFF, 0xFF, 0xFF));
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRect(0, 0, w, h), answer, zoneUtileDansImage(cadrage, answer.size()));
    }
    // A missing mask, or one whose size does not equal w×h, skips both repairs, and the image is
    // encoded as drawn.
    if (trous && trous->size() == size_t(w) * size_t(h)) {
        // RGB32 rows are 32-bit words with no padding between them.
        auto* pixels = reinterpret_cast<std::uint32_t*>(canvas.bits());
        etendreBords(pixels, w, h, *trous);
        if (remplissage == Remplissage::Fondu)
            fondreTrous(pixels, w, h, *trous);
    }
    RenderOptions jpeg;
    jpeg.format = ImageFormat::Jpeg;
    jpeg.quality = 0.92;
    return {dataUrl("image/jpeg", encodeRender(canvas, jpeg)), w, h};
}

QFuture<ImageRetouchee> FondIAAtelier::retoucher(ImageSourcePtr image, const Cadrage& cadrage,
    std::shared_ptr<const MasqueTrous> trous, Remplissage remplissage) const
{
    // The image and the mask are moved into the task so they stay alive until it runs. A null
    // image throws inside the task rather than in the caller.
    return runOnPool(m_pool, [image = std::move(image), cadrage, trous = std::move(trous), remplissage] {
        if (!image)
            throw std::runtime_error("image absente");
        return retoucherImage(*image, cadrage, trous.get(), remplissage);
    });
}

} // namespace vellumo
