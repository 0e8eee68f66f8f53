/*
 * Turns a mask image fetched from the live engine into an editable project. analyserMasque decodes
 * the file and bounds its size. It then finds large transparent regions as photo windows with
 * zonesTransparentes, and lets separerCalques lift smaller ink groups off the main drawing into
 * their own images; both rely on the span-based Labelling. A failed or empty separation leaves the
 * file as one block. lireMasque turns the engine's answer into EchecDuMasque reasons.
 * projetDepuisMasque lays the analysis out as a template: windows first, then the main image, then
 * the lifted pieces.
 */
#include "live/MaskAnalysis.h"
#include "core/Ids.h"

#include "document/Element.h"
#include "telemetry/Telemetry.h"
#include "imaging/ImageDecoder.h"
#include "imaging/SvgSanitizer.h"
#include "live/LiveEngineClient.h"
#include "live/LiveEngineFailure.h"
#include "render/PngEncoder.h"
#include "render/Renderer.h"
#include "core/Futures.h"

#include <QBuffer>
#include <QImageReader>
#include <QSysInfo>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vellumo {

namespace {

// Connected regions of the pixels `set(i)` accepts, 8-connected, found span
// by span: each row's spans of accepted pixels are joined to the spans of the
// row above that touch them (diagonals included), so the union-find works
// once per span rather than four times per pixel, and no label is kept per
// pixel. Labels start at 1, one per span in raster order; once built every
// span holds its region's root, the smallest label of the region, which is
// also the region met first.
class Labelling
{
public:
    // One maximal run of accepted pixels on row y. Its label is a fresh union-find id until the
    // constructor ends, then its region's root.
    struct Span
    {
        int y;
        int x0;
        int x1; // exclusive
        int32_t label;
    };

    template <typename Set>
    Labelling(Set set, int width, int height)
    {
        // Slot 0 is a placeholder so that real labels start at 1; no span ever carries label 0.
        parent.push_back(0);
        // [aboveBegin, aboveEnd) delimits the previous row's spans inside `spans`; the range is
        // empty for row 0.
        size_t aboveBegin = 0, aboveEnd = 0;
        for (int y = 0; y < height; ++y) {
            const size_t row = size_t(y) * width;
            const size_t rowBegin = spans.size();
            // This cursor into the row above only moves right, since both rows are walked left to
            // right, so joining two rows takes linear time.
            size_t above = aboveBegin;
            int x = 0;
            while (x < width) {
                while (x < width && !set(row + x))
                    ++x;
                if (x == width)
                    break;
                const int x0 = x;
                while (x < width && set(row + x))
                    ++x;
                const int32_t label = static_cast<int32_t>(parent.size());
                parent.push_back(label);
                // A span above touches this one when it reaches column x0 - 1
                // and starts no further right than column x (diagonals).
                while (above < aboveEnd && spans[above].x1 < x0)
                    ++above;
                // Example: a span over columns 5..7 (x0 5, x 8) joins an above span 2..4 (its x1 5
                // is not below 5) through the diagonal at column 4, and one over 8..9 (x0 8 <= 8)
                // through the diagonal at column 8. A span starting at 9 ends the loop. The cursor
                // is not advanced here because the next span may touch the same spans.
                for (size_t k = above; k < aboveEnd && spans[k].x0 <= x; ++k)
                    unite(label, spans[k].label);
                spans.push_back({y, x0, x, label});
            }
            aboveBegin = rowBegin;
            aboveEnd = spans.size();
        }
        // The last pass replaces every label by its root, so callers can index per-region arrays
        // by a span's label directly.
        for (Span& s : spans)
            s.label = find(s.label);
    }

    std::vector<Span> spans;
    std::vector<int32_t> parent;

private:
    // Finds the root, then points every node on the path straight at it, so later lookups are
    // short.
    int32_t find(int32_t x)
    {
        int32_t root = x;
        while (parent[root] != root)
            root = parent[root];
        while (parent[x] != root) {
            const int32_t next = parent[x];
            parent[x] = root;
            x = next;
        }
        return root;
    }
    void unite(int32_t a, int32_t b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        // The smaller label always becomes the root, which is why each root is the label of its
        // region's first span in raster order.
        if (b < a)
            std::swap(a, b);
        parent[b] = a;
    }
};

// A bounding box that starts inverted, so the first add sets it and empty() holds until then.
struct Extent
{
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1; // x1, y1 exclusive
    void add(int x, int y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
    }
    bool empty() const { return x1 < 0; }
};

// Boxes are [x0, y0, x1, y1]. The result is true when inner lies within outer, equal boxes
// included.
bool contains(const ZoneBox& outer, const ZoneBox& inner)
{
    return outer[0] <= inner[0] && outer[1] <= inner[1] && outer[2] >= inner[2] && outer[3] >= inner[3];
}

qint64 area(const ZoneBox& b)
{
    // Widened before multiplying, so a large box cannot overflow int.
    return qint64(b[2] - b[0]) * (b[3] - b[1]);
}

// Grows a 0/1 mask by `r` pixels in every direction (a square of side
// 2r + 1), one pass along the rows, one along the columns; each pass keeps a
// running count of the set pixels in its window, so `r` costs nothing.
template <typename Set>
std::vector<uint8_t> dilate(Set set, int width, int height, int r)
{
    const size_t n = size_t(width) * height;
    std::vector<uint8_t> rows(n);
    for (int y = 0; y < height; ++y) {
        const size_t row = size_t(y) * width;
        uint8_t* out = rows.data() + row;
        int count = 0;
        // Preloads the window with columns 0..r-1; the loop adds column x + r before writing, so
        // at x the count covers x - r..x + r clipped to the row. With r 0 it reduces to the pixel
        // itself.
        for (int x = 0; x < std::min(r, width); ++x)
            count += set(row + x);
        for (int x = 0; x < width; ++x) {
            if (x + r < width)
                count += set(row + x + r);
            if (x - r - 1 >= 0)
                count -= set(row + x - r - 1);
            out[x] = count > 0;
        }
    }
    std::vector<uint8_t> grown(n);
    std::vector<int> counts(width, 0);
    // The same sliding count runs down each column over the row-grown mask, which gives the square
    // window. counts keeps one running sum per column.
    for (int y = 0; y < std::min(r, height); ++y)
        for (int x = 0; x < width; ++x)
            counts[x] += rows[size_t(y) * width + x];
    for (int y = 0; y < height; ++y) {
        // A null row pointer means the entering or leaving row lies outside the image, so the
        // window is clipped at the top and bottom edges.
        const uint8_t* enter = y + r < height ? rows.data() + size_t(y + r) * width : nullptr;
        const uint8_t* leave = y - r - 1 >= 0 ? rows.data() + size_t(y - r - 1) * width : nullptr;
        uint8_t* out = grown.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            if (enter)
                counts[x] += enter[x];
            if (leave)
                counts[x] -= leave[x];
            out[x] = counts[x] > 0;
        }
    }
    return grown;
}

QString dataUrl(const QByteArray& bytes, const QByteArray& mediaType)
{
    return QStringLiteral("data:") + QString::fromLatin1(mediaType) + QStringLiteral(";base64,")
        + QString::fromLatin1(bytes.toBase64());
}

} // namespace

QString toString(RaisonEchecMasque raison)
{
    switch (raison) {
    case RaisonEchecMasque::Introuvable:
        return QStringLiteral("introuvable");
    case RaisonEchecMasque::Injoignable:
        return QStringLiteral("injoignable");
    case RaisonEchecMasque::Illisible:
        return QStringLiteral("illisible");
    }
    return {};
}

QString raisonKey(RaisonEchecMasque raison)
{
    switch (raison) {
    case RaisonEchecMasque::Introuvable:
        return QStringLiteral("masqueAEditer.raisonIntrouvable");
    case RaisonEchecMasque::Injoignable:
        return QStringLiteral("masqueAEditer.raisonInjoignable");
    case RaisonEchecMasque::Illisible:
        return QStringLiteral("masqueAEditer.raisonIllisible");
    }
    return {};
}

// For example, Injoignable gives "E_MASQUE_INJOIGNABLE".
QString raisonCode(RaisonEchecMasque raison)
{
    return QStringLiteral("E_MASQUE_") + toString(raison).toUpper();
}

ParametresDeSeparation parametresDeSeparation(int width, int height)
{
    ParametresDeSeparation p;
    p.plafond = 40;
    // Rounds half up. For 1920×1080, 207.36 gives 207 pixels; a 400×300 mask gives 12, which the
    // floor raises to 25.
    p.pixelsMin = std::max(25, static_cast<int>(std::floor(double(width) * height / 10000.0 + 0.5)));
    // For 1920×1080, 1080 / 100 = 10.8 rounds to 11. A short side below 250 gets the minimum of 2.
    p.ecartDeRegroupement = std::max(2, static_cast<int>(std::floor(std::min(width, height) / 100.0 + 0.5)));
    return p;
}

std::vector<ZoneBox> zonesTransparentes(const uchar* rgba, qsizetype byteCount, int width, int height)
{
    // Negative sizes count as zero here, so the byte count needed is never negative; the length
    // check runs before the empty-size return.
    const qint64 needed = qint64(std::max(width, 0)) * std::max(height, 0) * 4;
    if (byteCount < needed)
        throw std::invalid_argument(QStringLiteral("pixels incomplets : %1 octets pour %2×%3")
                                        .arg(byteCount)
                                        .arg(width)
                                        .arg(height)
                                        .toStdString());
    if (width <= 0 || height <= 0)
        return {};
    // Transparent means alpha below 128; each 8-connected transparent region is one candidate
    // window.
    const Labelling regions([rgba](size_t i) { return rgba[i * 4 + 3] < 128; }, width, height);

    // Indexed by label; only root slots receive points, and every other slot stays empty.
    std::vector<Extent> extents(regions.parent.size());
    for (const Labelling::Span& s : regions.spans) {
        // A span's two end pixels are enough to stretch the box over the whole span.
        extents[s.label].add(s.x0, s.y);
        extents[s.label].add(s.x1 - 1, s.y);
    }

    // Roots ascend in the order their regions were met.
    std::vector<ZoneBox> kept;
    // Regions narrower or shorter than 100 pixels are dropped, whatever their area.
    for (const Extent& e : extents)
        if (!e.empty() && e.x1 - e.x0 >= 100 && e.y1 - e.y0 >= 100)
            kept.push_back({e.x0, e.y0, e.x1, e.y1});

    std::vector<ZoneBox> out;
    for (size_t i = 0; i < kept.size(); ++i) {
        bool inside = false;
        for (size_t j = 0; j < kept.size() && !inside; ++j)
            inside = j != i && contains(kept[j], kept[i]) && (kept[j] != kept[i] || j < i);
        if (!inside)
            out.push_back(kept[i]);
    }
    // Largest area first. Ties go to the lower box (larger y0), then to the one further right.
    std::stable_sort(out.begin(), out.end(), [](const ZoneBox& a, const ZoneBox& b) {
        if (area(a) != area(b))
            return area(a) > area(b);
        if (a[1] != b[1])
            return a[1] > b[1];
        return a[0] > b[0];
    });
    return out;
}

namespace {

// Formats whose pixel is four straight (not premultiplied) bytes ending with
// its alpha: RGBA8888, and ARGB32 on a little-endian machine, which is what
// the decoder gives for a mask with transparency.
bool alphaLastFormat(QImage::Format format)
{
    return format == QImage::Format_RGBA8888
        || (format == QImage::Format_ARGB32 && QSysInfo::ByteOrder == QSysInfo::LittleEndian);
}

} // namespace

std::optional<Separation> separerCalques(QImage rgba, const std::vector<ZoneBox>& windows,
    const std::optional<ParametresDeSeparation>& options)
{
    const int width = rgba.width();
    const int height = rgba.height();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // The format is required because alpha is read directly as byte 4i + 3 of the raw bits.
    if (!alphaLastFormat(rgba.format()))
        throw std::invalid_argument("separerCalques: RGBA8888 ou ARGB32 attendu");
    // Explicit options win; otherwise the thresholds scale with the image size.
    const ParametresDeSeparation params = options.value_or(parametresDeSeparation(width, height));
    const size_t n = size_t(width) * height;
    // Straight rows without padding: pixel i's alpha is byte 4i + 3.
    const uchar* pixels = rgba.constBits();

    // What each pixel is: 1 ink, 2 a window hole, 0 neither.
    constexpr uint8_t INK = 1, HOLE = 2;
    std::vector<uint8_t> kind(n);
    bool anyInk = false;
    for (size_t i = 0; i < n; ++i) {
        // Ink is alpha 32 or more. Inside a window, pixels with alpha 32..127 are reclassified
        // below as holes, so they neither group nor move.
        const bool ink = pixels[i * 4 + 3] >= 32;
        kind[i] = ink;
        anyInk = anyInk || ink;
    }
    for (const ZoneBox& b : windows) {
        // Clamped so that a box reaching past the image only covers its visible part.
        const int x0 = std::clamp(b[0], 0, width), x1 = std::clamp(b[2], 0, width);
        const int y0 = std::clamp(b[1], 0, height), y1 = std::clamp(b[3], 0, height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const size_t i = size_t(y) * width + x;
                if (pixels[i * 4 + 3] < 128)
                    kind[i] = HOLE;
            }
    }
    // anyInk alone is not enough, because the windows may have turned every ink pixel into a hole.
    if (!anyInk || std::find(kind.begin(), kind.end(), INK) == kind.end())
        return std::nullopt;

    // Growing by r = (ecart + 1) / 2 on every side merges blobs whose gap is at most 2r pixels.
    // For example, ecart 11 gives r 6, which joins gaps up to 12.
    const int r = (std::max(params.ecartDeRegroupement, 0) + 1) / 2;
    Labelling groups(
        [grown = dilate([&](size_t i) { return int(kind[i] == INK); }, width, height, r)](size_t i) {
            return grown[i] != 0;
        },
        width, height);

    // Only pixels of the INK kind count, so the halo added by growing adds no weight to a group.
    std::vector<qint64> inkCount(groups.parent.size(), 0);
    for (const Labelling::Span& s : groups.spans) {
        const size_t row = size_t(s.y) * width;
        qint64 count = 0;
        for (int x = s.x0; x < s.x1; ++x)
            count += kind[row + x] == INK;
        inkCount[s.label] += count;
    }
    std::vector<int32_t> roots;
    for (size_t l = 1; l < inkCount.size(); ++l)
        if (inkCount[l] > 0)
            roots.push_back(static_cast<int32_t>(l));
    // Largest group first. The sort is stable, so equal counts keep label order, which is the
    // order the groups were met.
    std::stable_sort(roots.begin(), roots.end(), [&](int32_t a, int32_t b) { return inkCount[a] > inkCount[b]; });

    // The piece each root becomes, -1 for none (the main drawing included).
    std::vector<int32_t> pieceOf(groups.parent.size(), -1);
    int pieces = 0;
    // k starts at 1 because the largest group is the main drawing and stays. At most plafond
    // groups with at least pixelsMin ink become pieces, taken by decreasing size.
    for (size_t k = 1; k < roots.size() && pieces < params.plafond; ++k)
        if (inkCount[roots[k]] >= params.pixelsMin)
            pieceOf[roots[k]] = pieces++;
    // When nothing is lifted there is no separation, and the caller keeps the image whole.
    if (pieces == 0)
        return std::nullopt;

    // A pixel of a lifted group goes with its piece unless it is a window's
    // hole or fully transparent.
    const auto moves = [&](size_t i) { return kind[i] != HOLE && pixels[i * 4 + 3] != 0; };
    // Piece boxes cover only the pixels that move, not the whole grown group. Every piece has at
    // least one ink pixel, so no box stays empty.
    std::vector<Extent> extents(pieces);
    for (const Labelling::Span& s : groups.spans) {
        const int32_t piece = pieceOf[s.label];
        if (piece < 0)
            continue;
        const size_t row = size_t(s.y) * width;
        for (int x = s.x0; x < s.x1; ++x)
            if (moves(row + x))
                extents[piece].add(x, s.y);
    }

    Separation out;
    // Shared with the caller, it is copied at the first line written.
    out.principal = std::move(rgba);
    std::vector<QImage> images(pieces);
    for (int p = 0; p < pieces; ++p) {
        // Each piece image has its box's size and the main image's format, so pixels copy as raw
        // 4-byte groups.
        images[p] = QImage(extents[p].x1 - extents[p].x0, extents[p].y1 - extents[p].y0, out.principal.format());
        // A null image here means the allocation failed.
        if (images[p].isNull())
            throw std::bad_alloc();
        images[p].fill(Qt::transparent);
    }
    for (const Labelling::Span& s : groups.spans) {
        const int32_t p = pieceOf[s.label];
        if (p < 0)
            continue;
        const size_t row = size_t(s.y) * width;
        uchar* mainLine = out.principal.scanLine(s.y);
        uchar* pieceLine = images[p].scanLine(s.y - extents[p].y0);
        for (int x = s.x0; x < s.x1; ++x) {
            if (!moves(row + x))
                continue;
            uchar* px = mainLine + x * 4;
            // The pixel moves: it is copied into the piece at its offset within the box, then
            // zeroed in the main image.
            std::copy(px, px + 4, pieceLine + (x - extents[p].x0) * 4);
            std::fill(px, px + 4, uchar(0));
        }
    }
    for (int p = 0; p < pieces; ++p)
        out.calques.push_back({std::move(images[p]), extents[p].x0, extents[p].y0});
    // Pieces are ordered top to bottom, then left to right, by their position in the main image.
    std::stable_sort(out.calques.begin(), out.calques.end(), [](const CalqueSepare& a, const CalqueSepare& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return out;
}

MasqueAnalyse analyserMasque(const QByteArray& file)
{
    using R = RaisonEchecMasque;
    // An empty file is refused before any decoder sees it.
    if (file.isEmpty())
        throw EchecDuMasque(R::Illisible, QStringLiteral("lecture du PNG impossible"));

    QByteArray mediaType;
    QSize declared;
    // SVG skips the header probe, so declared stays invalid and only the decoded size is checked.
    if (isSvgBytes(file)) {
        mediaType = "image/svg+xml";
    } else {
        const std::optional<QByteArray> safe = decodableImageBytes(file);
        if (!safe)
            throw EchecDuMasque(R::Illisible, QStringLiteral("le fichier du masque n'est pas une image lisible"));
        QBuffer buffer;
        buffer.setData(*safe);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (!reader.canRead())
            throw EchecDuMasque(R::Illisible, QStringLiteral("le fichier du masque n'est pas une image lisible"));
        // The reader's format name gives the media type; "png", for example, gives "image/png",
        // which is used by the one-block data URL.
        mediaType = "image/" + reader.format();
        declared = reader.size();
    }
    // A header may claim any size; the analysis needs several bytes per
    // pixel, so a mask no render could have made is refused unread.
    if (declared.isValid()
        && (declared.width() > MAX_CANVAS_SIDE || declared.height() > MAX_CANVAS_SIDE
            || qint64(declared.width()) * declared.height() > MAX_CANVAS_AREA))
        throw EchecDuMasque(R::Illisible,
            QStringLiteral("le masque dépasse la taille d'un rendu (%1×%2)").arg(declared.width()).arg(declared.height()));

    QImage decoded = decodeImageBytes(file);
    if (decoded.isNull())
        throw EchecDuMasque(R::Illisible, QStringLiteral("le fichier du masque n'est pas une image lisible"));
    if (decoded.width() <= 0 || decoded.height() <= 0)
        throw EchecDuMasque(R::Illisible, QStringLiteral("le masque n'a pas de dimensions lisibles"));
    // Checked again on the decoded image, which covers SVG files and headers that reported no
    // size.
    if (decoded.width() > MAX_CANVAS_SIDE || decoded.height() > MAX_CANVAS_SIDE
        || qint64(decoded.width()) * decoded.height() > MAX_CANVAS_AREA)
        throw EchecDuMasque(R::Illisible,
            QStringLiteral("le masque dépasse la taille d'un rendu (%1×%2)").arg(decoded.width()).arg(decoded.height()));

    // Kept in the decoder's own format where its alpha comes last (no pass
    // over the mask, and the PNG encoder takes it as it is); else converted
    // in place: a second copy of a large mask costs more in fresh pages than
    // the conversion itself.
    if (!alphaLastFormat(decoded.format()))
        decoded.convertTo(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QImage::Format_ARGB32
                                                                        : QImage::Format_RGBA8888);
    QImage pixels = std::move(decoded);
    // A failed conversion leaves a null image or a format whose alpha is not last, and both count
    // as unreadable.
    if (pixels.isNull() || !alphaLastFormat(pixels.format()))
        throw EchecDuMasque(R::Illisible, QStringLiteral("le fichier du masque n'est pas une image lisible"));

    MasqueAnalyse out;
    out.largeur = pixels.width();
    out.hauteur = pixels.height();
    // Windows are found first, because separerCalques takes the pixels by move.
    out.zones = zonesTransparentes(pixels.constBits(), pixels.sizeInBytes(), pixels.width(), pixels.height());

    std::optional<Separation> separation;
    // Any exception from the separation is logged and reported, and the mask then loads as one
    // block.
    try {
        separation = separerCalques(std::move(pixels), out.zones);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Vellumo:MasqueAEditer] séparation en calques impossible, un seul bloc :" << e.what();
        trackErrorHandled(QStringLiteral("load"), QStringLiteral("E_MASQUE_SEPARATION"));
        separation.reset();
    }
    if (!separation) {
        // Without a separation the file as received is the source, in its own format; with one,
        // the emptied main image is re-encoded as PNG.
        out.source = dataUrl(file, mediaType);
        return out;
    }
    const QByteArray mainPng = encodePng(separation->principal);
    // An empty PNG is treated as an allocation failure, since the image itself is known to be
    // valid.
    if (mainPng.isEmpty())
        throw std::bad_alloc();
    out.source = pngDataUrl(mainPng);
    for (const CalqueSepare& c : separation->calques) {
        const QByteArray png = encodePng(c.image);
        if (png.isEmpty())
            throw std::bad_alloc();
        out.calques.push_back({pngDataUrl(png), c.x, c.y, c.image.width(), c.image.height()});
    }
    return out;
}

QFuture<QByteArray> lireMasque(const LiveEngineClient& engine, const QString& eventId, const QString& maskId)
{
    // Any failure of the read, an unexpected HTTP status included, becomes Injoignable with its
    // message. An absent PNG, which is the engine's 404, becomes Introuvable.
    return mapFuture(engine.lirePngDuMasque(eventId, maskId), [](QFuture<std::optional<QByteArray>> answer) {
        std::optional<QByteArray> png;
        try {
            png = answer.result();
        } catch (...) {
            throw EchecDuMasque(RaisonEchecMasque::Injoignable, failureMessage(std::current_exception()));
        }
        if (!png)
            throw EchecDuMasque(
                RaisonEchecMasque::Introuvable, QStringLiteral("masque introuvable sur le moteur Live"));
        return *png;
    });
}

Template projetDepuisMasque(
    const MasqueAnalyse& analyse, const QString& nom, CaptureMode mode, const std::function<std::string()>& nouvelId)
{
    // A given id maker wins; without one, each element and the template get a fresh UUID.
    auto id = [&]() -> std::string { return nouvelId ? nouvelId() : newUuid(); };
    const int windows = static_cast<int>(analyse.zones.size());

    Template t;
    // Windows are locked and take zIndex 0..windows - 1, below the main image, whose transparent
    // holes show them.
    for (int i = 0; i < windows; ++i) {
        const ZoneBox& b = analyse.zones[i];
        t.elements.emplace_back(Json{{"id", id()}, {"type", toString(ElementType::PhotoZone)}, {"x", b[0]},
            {"y", b[1]}, {"width", b[2] - b[0]}, {"height", b[3] - b[1]}, {"zIndex", i}, {"rotation", 0},
            {"locked", true}, {"backgroundColor", "#ff6b6b"}});
    }
    // The main image covers the whole canvas at zIndex windows, above every window.
    t.elements.emplace_back(Json{{"id", id()}, {"type", toString(ElementType::Image)}, {"x", 0}, {"y", 0},
        {"width", analyse.largeur}, {"height", analyse.hauteur}, {"zIndex", windows}, {"rotation", 0},
        {"locked", true}, {"src", analyse.source.toStdString()}, {"originalWidth", analyse.largeur},
        {"originalHeight", analyse.hauteur}, {"objectFit", "fill"}});
    // Lifted pieces stay unlocked and stack above the main image in the order separerCalques
    // sorted them.
    for (size_t k = 0; k < analyse.calques.size(); ++k) {
        const CalqueAnalyse& c = analyse.calques[k];
        t.elements.emplace_back(Json{{"id", id()}, {"type", toString(ElementType::Image)}, {"x", c.x}, {"y", c.y},
            {"width", c.largeur}, {"height", c.hauteur}, {"zIndex", windows + 1 + int(k)}, {"rotation", 0},
            {"locked", false}, {"src", c.source.toStdString()}, {"originalWidth", c.largeur},
            {"originalHeight", c.hauteur}, {"objectFit", "fill"}});
    }
    t.id = id();
    t.name = nom.toStdString();
    // Gif, boomerang and both video modes make a video template; every other mode makes a layout.
    const bool moving = mode == CaptureMode::Gif || mode == CaptureMode::Boomerang || mode == CaptureMode::Video
        || mode == CaptureMode::VideoHd;
    t.contentType = moving ? ContentType::Video : ContentType::Layout;
    t.canvas = Canvas(Json{{"width", analyse.largeur}, {"height", analyse.hauteur}, {"backgroundColor", "transparent"},
        {"showMargins", false}, {"marginSize", 10}, {"showGrid", false}, {"gridSpacing", 50}, {"snapToGrid", true}});
    return t;
}

} // namespace vellumo
