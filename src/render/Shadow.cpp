#include "render/Shadow.h"

#include "render/ParallelRows.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vellumo {

namespace {

// Chromium's canvas caps a shadow's sigma at this many device pixels;
// a wider blur spreads a shape too thin to see. The cap keeps a stored blur
// of any size from asking for layers larger than memory.
constexpr double MAX_SHADOW_SIGMA = 532;

// The Gaussian's sigma of a shadow, in device pixels.
double deviceSigma(const ShadowStyle& shadow, double scale)
{
    return std::min(shadow.blur / 2.0 * scale, MAX_SHADOW_SIGMA);
}

struct BoxWindow
{
    int before = 0;   // pixels before the centre
    int after = 0;    // pixels after it
};

// The three boxes that approximate a Gaussian of `sigma` (the classic
// three-pass box blur that browsers use for shadows).
std::vector<BoxWindow> boxesFor(double sigma)
{
    const int d = static_cast<int>(std::floor(sigma * 3.0 * std::sqrt(2.0 * M_PI) / 4.0 + 0.5));
    if (d <= 1)
        return {};
    if (d % 2 == 1) {
        const int r = (d - 1) / 2;
        return {{r, r}, {r, r}, {r, r}};
    }
    const int h = d / 2;
    return {{h, h - 1}, {h - 1, h}, {h, h}};
}

// The blur works on 16-bit values (8 fractional bits), so that a faint
// spread of a small shape is not rounded away between the passes.
using Level = std::uint16_t;

// One box pass along each row of [y0, y1).
void boxRows(Level* bits, int width, int y0, int y1, const BoxWindow& w)
{
    const std::uint64_t n = std::uint64_t(w.before + w.after + 1);
    const std::uint64_t inv = (std::uint64_t(1) << 32) / n;
    std::vector<Level> line(size_t(width), 0);
    for (int y = y0; y < y1; ++y) {
        Level* row = bits + size_t(width) * size_t(y);
        std::copy(row, row + width, line.begin());
        std::uint64_t sum = 0;
        for (int x = 0; x < std::min(w.after, width); ++x)
            sum += line[size_t(x)];
        for (int x = 0; x < width; ++x) {
            const int add = x + w.after;
            if (add < width)
                sum += line[size_t(add)];
            row[x] = Level((sum * inv + (std::uint64_t(1) << 31)) >> 32);
            const int sub = x - w.before;
            if (sub >= 0)
                sum -= line[size_t(sub)];
        }
    }
}

// One box pass down the columns [x0, x1), a whole row at a time.
void boxColumns(Level* bits, int width, int height, int x0, int x1, const BoxWindow& w)
{
    const std::uint64_t n = std::uint64_t(w.before + w.after + 1);
    const std::uint64_t inv = (std::uint64_t(1) << 32) / n;
    const int span = x1 - x0;
    std::vector<std::uint64_t> sum(size_t(span), 0);
    // Rows leave the window after they were overwritten: keep the originals
    // of the last `before + 1` rows in a ring.
    const int ringRows = w.before + 1;
    std::vector<Level> ring(size_t(ringRows) * size_t(span));
    const auto rowAt = [&](int y) { return bits + size_t(width) * size_t(y) + size_t(x0); };
    for (int y = 0; y < std::min(w.after, height); ++y) {
        const Level* row = rowAt(y);
        for (int i = 0; i < span; ++i)
            sum[size_t(i)] += row[i];
    }
    for (int y = 0; y < height; ++y) {
        const int add = y + w.after;
        if (add < height) {
            const Level* row = rowAt(add);
            for (int i = 0; i < span; ++i)
                sum[size_t(i)] += row[i];
        }
        Level* out = rowAt(y);
        Level* saved = ring.data() + size_t(y % ringRows) * size_t(span);
        std::copy(out, out + span, saved);
        for (int i = 0; i < span; ++i)
            out[i] = Level((sum[size_t(i)] * inv + (std::uint64_t(1) << 31)) >> 32);
        const int sub = y - w.before;
        if (sub >= 0) {
            const Level* old = ring.data() + size_t(sub % ringRows) * size_t(span);
            for (int i = 0; i < span; ++i)
                sum[size_t(i)] -= old[i];
        }
    }
}

// The tinted, blurred alpha of `layer`, grown by `margin` on every side.
QImage castShadow(const QImage& layer, const ShadowStyle& shadow, double scale, int& margin)
{
    const double sigma = deviceSigma(shadow, scale);
    margin = static_cast<int>(std::ceil(3.0 * sigma)) + 1;
    const int lw = layer.width(), lh = layer.height();
    QImage mask(lw + 2 * margin, lh + 2 * margin, QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    mask.fill(0);
    const uchar* layerBits = layer.constBits();
    const qsizetype layerStride = layer.bytesPerLine();
    uchar* maskBits = mask.bits();
    const qsizetype maskStride = mask.bytesPerLine();
    for (int y = 0; y < lh; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(layerBits + layerStride * y);
        uchar* dst = maskBits + maskStride * (y + margin) + margin;
        for (int x = 0; x < lw; ++x)
            dst[x] = uchar(src[x] >> 24);
    }
    gaussianBlurAlpha(mask, sigma);

    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (tinted.isNull())
        return {};
    // Every mask level maps to one premultiplied colour.
    const QColor c = shadow.color.toRgb();
    QRgb tint[256];
    for (int m = 0; m < 256; ++m) {
        const int a = (m * c.alpha() + 127) / 255;
        tint[m] = qRgba((c.red() * a + 127) / 255, (c.green() * a + 127) / 255, (c.blue() * a + 127) / 255, a);
    }
    const int mw = mask.width(), mh = mask.height();
    const uchar* blurred = mask.constBits();
    uchar* tintedBits = tinted.bits();
    const qsizetype tintedStride = tinted.bytesPerLine();
    forEachRowBand(mh, mw, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* m = blurred + maskStride * y;
            auto* out = reinterpret_cast<QRgb*>(tintedBits + tintedStride * y);
            for (int x = 0; x < mw; ++x)
                out[x] = tint[m[x]];
        }
    });
    return tinted;
}

QPoint roundedOffset(const ShadowStyle& shadow, double scale)
{
    return QPoint(int(std::lround(shadow.offset.x() * scale)), int(std::lround(shadow.offset.y() * scale)));
}

// The device pixels a layer over `bounds` needs, limited to where it can
// still be seen: the device cut to the clip, grown by the shadow's reach.
QRect layerRect(const QPainter& target, const QRectF& bounds, const ShadowStyle& shadow)
{
    const double scale = deviceScale(target);
    QRectF device = target.worldTransform().mapRect(bounds).adjusted(-1, -1, 1, 1);
    const double reach = shadowReach(shadow, scale) + 1;
    const QRectF visible = visibleDeviceRect(target);
    device = visible.isEmpty() ? QRectF() : device & visible.adjusted(-reach, -reach, reach, reach);
    if (device.isEmpty())
        return {};
    const QPoint topLeft(int(std::floor(device.left())), int(std::floor(device.top())));
    const QPoint bottomRight(int(std::ceil(device.right())), int(std::ceil(device.bottom())));
    return QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
}

} // namespace

double deviceScale(const QPainter& painter)
{
    const QTransform& t = painter.worldTransform();
    const double det = std::abs(t.m11() * t.m22() - t.m12() * t.m21());
    return det > 0 ? std::sqrt(det) : 1.0;
}

QRectF visibleDeviceRect(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    QRectF visible = device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
    if (painter.hasClipping())
        visible &= painter.worldTransform().mapRect(painter.clipBoundingRect());
    return visible.isValid() ? visible : QRectF();
}

QImage castLayerShadow(const QImage& layer, const ShadowStyle& shadow, double scale, QPoint& at)
{
    int margin = 0;
    QImage cast = castShadow(layer, shadow, scale, margin);
    at = roundedOffset(shadow, scale) - QPoint(margin, margin);
    return cast;
}

double shadowReach(const ShadowStyle& shadow, double scale)
{
    return (std::abs(shadow.offset.x()) + std::abs(shadow.offset.y())) * scale + 3.0 * deviceSigma(shadow, scale) + 1;
}

namespace {

// Where the lines (rows or columns) of an image go once every run of equal
// lines longer than 2 * reach + 1 keeps only its first reach + 1 and last
// reach lines. The blur reads at most `reach` lines either way, so inside such
// a run every line but the ends blurs to the same values: blurring the short
// image and spreading its middle line back gives the very same pixels, for
// a fraction of the work on a large plain shape.
struct LineFold
{
    std::vector<int> kept;    // for each line of the short image, its line in the full one
    std::vector<int> source;  // for each line of the full image, its line in the short one

    bool folds() const { return kept.size() < source.size(); }
};

template<typename SameAsPrevious>
LineFold foldLines(int count, int reach, SameAsPrevious same)
{
    LineFold fold;
    fold.source.resize(size_t(count));
    int start = 0;
    while (start < count) {
        int end = start + 1;
        while (end < count && same(end))
            ++end;
        const int length = end - start;
        const int first = int(fold.kept.size());
        if (length > 2 * reach + 1) {
            for (int i = 0; i <= reach; ++i)
                fold.kept.push_back(start + i);
            for (int i = reach; i > 0; --i)
                fold.kept.push_back(end - i);
            for (int line = start; line < end; ++line) {
                const int fromStart = line - start, fromEnd = end - 1 - line;
                fold.source[size_t(line)] = fromStart <= reach ? first + fromStart
                                            : fromEnd < reach ? first + 2 * reach - fromEnd
                                                              : first + reach;
            }
        } else {
            for (int line = start; line < end; ++line) {
                fold.source[size_t(line)] = int(fold.kept.size());
                fold.kept.push_back(line);
            }
        }
        start = end;
    }
    return fold;
}

void blurLevels(QImage& alpha, const std::vector<BoxWindow>& boxes);

} // namespace

void gaussianBlurAlpha(QImage& alpha, double sigma)
{
    if (alpha.isNull() || !(sigma > 0) || !std::isfinite(sigma))
        return;
    if (alpha.format() != QImage::Format_Alpha8)
        alpha.convertTo(QImage::Format_Alpha8);
    const std::vector<BoxWindow> boxes = boxesFor(sigma);
    if (boxes.empty())
        return;
    int reach = 0;
    for (const auto& box : boxes)
        reach += box.before + box.after;

    const int width = alpha.width(), height = alpha.height();
    const uchar* bits = alpha.constBits();
    const qsizetype stride = alpha.bytesPerLine();
    const LineFold rows = foldLines(height, reach, [&](int y) {
        return std::equal(bits + stride * y, bits + stride * y + width, bits + stride * (y - 1));
    });
    const LineFold columns = foldLines(width, reach, [&](int x) {
        for (int y : rows.kept)
            if (bits[stride * y + x] != bits[stride * y + x - 1])
                return false;
        return true;
    });
    if (!rows.folds() && !columns.folds()) {
        blurLevels(alpha, boxes);
        return;
    }
    QImage small(int(columns.kept.size()), int(rows.kept.size()), QImage::Format_Alpha8);
    if (small.isNull()) {
        blurLevels(alpha, boxes);
        return;
    }
    const qsizetype smallStride = small.bytesPerLine();
    for (int sy = 0; sy < small.height(); ++sy) {
        const uchar* src = bits + stride * rows.kept[size_t(sy)];
        uchar* dst = small.bits() + smallStride * sy;
        for (int sx = 0; sx < small.width(); ++sx)
            dst[sx] = src[columns.kept[size_t(sx)]];
    }
    blurLevels(small, boxes);
    const uchar* blurred = small.constBits();
    uchar* out = alpha.bits();
    const int* columnSource = columns.source.data();
    int last = -1;
    for (int y = 0; y < height; ++y) {
        uchar* dst = out + stride * y;
        const int sy = rows.source[size_t(y)];
        if (sy == last) {
            std::copy(dst - stride, dst - stride + width, dst);
            continue;
        }
        last = sy;
        const uchar* src = blurred + smallStride * sy;
        for (int x = 0; x < width; ++x)
            dst[x] = src[columnSource[x]];
    }
}

namespace {

void blurLevels(QImage& alpha, const std::vector<BoxWindow>& boxes)
{
    const int width = alpha.width();
    const int height = alpha.height();
    std::vector<Level> levels;
    try {
        levels.resize(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        return;
    }
    const uchar* alphaBits = alpha.constBits();
    const qsizetype alphaStride = alpha.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        const uchar* src = alphaBits + alphaStride * y;
        Level* dst = levels.data() + size_t(width) * size_t(y);
        for (int x = 0; x < width; ++x)
            dst[x] = Level(src[x] << 8);
    }
    Level* bits = levels.data();
    forEachRowBand(height, width, [&](int y0, int y1) {
        for (const auto& box : boxes)
            boxRows(bits, width, y0, y1, box);
    });
    forEachRowBand(width, height, [&](int x0, int x1) {
        for (const auto& box : boxes)
            boxColumns(bits, width, height, x0, x1, box);
    });
    uchar* outBits = alpha.bits();
    for (int y = 0; y < height; ++y) {
        uchar* dst = outBits + alphaStride * y;
        const Level* src = levels.data() + size_t(width) * size_t(y);
        for (int x = 0; x < width; ++x)
            dst[x] = uchar(std::min(255, (src[x] + 128) >> 8));
    }
}

} // namespace

ShadowLayer::ShadowLayer(QPainter& target, const QRectF& bounds, const std::optional<ShadowStyle>& shadow)
    : m_target(target)
{
    if (!shadow || !shadow->isVisible())
        return;
    m_shadow = shadow;
    const QRect rect = layerRect(target, bounds, *shadow);
    m_layer = QImage(rect.isEmpty() ? QSize(1, 1) : rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (m_layer.isNull()) {
        // No memory for the layer: draw without the shadow rather than not at all.
        m_shadow.reset();
        return;
    }
    m_layer.fill(Qt::transparent);
    m_origin = rect.topLeft();
    m_painter = std::make_unique<QPainter>(&m_layer);
    m_painter->setRenderHints(target.renderHints());
    m_painter->setTransform(target.worldTransform() * QTransform::fromTranslate(-m_origin.x(), -m_origin.y()));
    if (rect.isEmpty())
        m_painter->setClipRect(QRect(), Qt::ReplaceClip);   // nothing of it can be seen
}

ShadowLayer::~ShadowLayer()
{
    finish();
}

QPainter& ShadowLayer::painter()
{
    return m_painter ? *m_painter : m_target;
}

void ShadowLayer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_painter)
        return;
    m_painter->end();
    const double scale = deviceScale(m_target);
    int margin = 0;
    const QImage shadow = castShadow(m_layer, *m_shadow, scale, margin);
    m_target.save();
    m_target.resetTransform();
    if (!shadow.isNull())
        m_target.drawImage(m_origin - QPoint(margin, margin) + roundedOffset(*m_shadow, scale), shadow);
    m_target.drawImage(m_origin, m_layer);
    m_target.restore();
}

void drawOuterShadow(QPainter& painter, const QPainterPath& shape, const ShadowStyle& shadow)
{
    if (!shadow.isVisible() || shape.isEmpty())
        return;
    const QRect rect = layerRect(painter, shape.boundingRect(), shadow);
    if (rect.isEmpty())
        return;
    QImage layer(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    const QTransform toLayer = painter.worldTransform() * QTransform::fromTranslate(-rect.left(), -rect.top());
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(toLayer);
        p.fillPath(shape, Qt::black);
    }
    const double scale = deviceScale(painter);
    int margin = 0;
    QImage cast = castShadow(layer, shadow, scale, margin);
    if (cast.isNull())
        return;
    const QPoint at = rect.topLeft() - QPoint(margin, margin) + roundedOffset(shadow, scale);
    {
        // Only the part outside the shape shows.
        QPainter p(&cast);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setTransform(painter.worldTransform() * QTransform::fromTranslate(-at.x(), -at.y()));
        p.fillPath(shape, Qt::black);
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(at, cast);
    painter.restore();
}

} // namespace vellumo
