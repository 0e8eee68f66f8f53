#include "editor/canvas/StageOcclusion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vellumo {

namespace {

// Device pixel edges are rounded as if the products were exact: a box
// moved by whole device pixels lands on the same pixels, moved, even when
// the product carries a rounding error either side of a whole number.
constexpr double EDGE_SLACK = 1e-6;
constexpr double EDGE_LIMIT = 1e8;

bool edgesUsable(double a, double b, double c, double d)
{
    return std::abs(a) < EDGE_LIMIT && std::abs(b) < EDGE_LIMIT && std::abs(c) < EDGE_LIMIT && std::abs(d) < EDGE_LIMIT;
}

// One bit per pixel of `area`, rows of 64-bit words.
class PixelCover
{
public:
    explicit PixelCover(const QRect& area)
        : m_area(area), m_words(std::size_t((area.width() + 63) / 64)),
          m_bits(m_words * std::size_t(std::max(0, area.height())), 0)
    {
    }

    const QRect& area() const { return m_area; }

    // Whether every pixel of `r` (inside the area) is set.
    bool covers(const QRect& r) const
    {
        const int c0 = r.left() - m_area.left(), c1 = r.right() - m_area.left();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const std::uint64_t* row = m_bits.data() + std::size_t(y - m_area.top()) * m_words;
            for (int w = c0 >> 6; w <= c1 >> 6; ++w) {
                const std::uint64_t mask = span(w, c0, c1);
                if ((row[w] & mask) != mask)
                    return false;
            }
        }
        return true;
    }

    void set(const QRect& r)
    {
        const int c0 = r.left() - m_area.left(), c1 = r.right() - m_area.left();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::uint64_t* row = m_bits.data() + std::size_t(y - m_area.top()) * m_words;
            for (int w = c0 >> 6; w <= c1 >> 6; ++w)
                row[w] |= span(w, c0, c1);
        }
    }

private:
    // The bits of word `w` for columns c0 .. c1.
    static std::uint64_t span(int w, int c0, int c1)
    {
        const int from = std::max(c0 - (w << 6), 0);
        const int to = std::min(c1 - (w << 6), 63);
        const std::uint64_t upper = to == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (to + 1)) - 1;
        return upper & ~((std::uint64_t(1) << from) - 1);
    }

    QRect m_area;
    std::size_t m_words;
    std::vector<std::uint64_t> m_bits;
};

} // namespace

QRect StageOcclusion::opaquePixels(const QRectF& opaque, double scale)
{
    if (!(scale > 0) || !std::isfinite(scale) || opaque.isEmpty())
        return {};
    // Pixels whose whole square lies inside, then one less on each side:
    // the antialiased edge of a fill never reaches into them.
    const double left = std::ceil(opaque.left() * scale - EDGE_SLACK) + 1;
    const double top = std::ceil(opaque.top() * scale - EDGE_SLACK) + 1;
    const double right = std::floor(opaque.right() * scale + EDGE_SLACK) - 1;   // one past the last
    const double bottom = std::floor(opaque.bottom() * scale + EDGE_SLACK) - 1;
    if (!(right > left) || !(bottom > top) || !edgesUsable(left, top, right, bottom))
        return {};
    return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

QRect StageOcclusion::touchedPixels(const QRectF& extent, double scale)
{
    if (!(scale > 0) || !std::isfinite(scale) || extent.isEmpty())
        return {};
    const double left = std::floor(extent.left() * scale + EDGE_SLACK);
    const double top = std::floor(extent.top() * scale + EDGE_SLACK);
    const double right = std::ceil(extent.right() * scale - EDGE_SLACK);   // one past the last
    const double bottom = std::ceil(extent.bottom() * scale - EDGE_SLACK);
    if (!(right > left) || !(bottom > top) || !edgesUsable(left, top, right, bottom))
        return {};
    return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

std::vector<char> StageOcclusion::hidden(const std::vector<Item>& items, const QRect& canvas, double scale,
                                         const QRect& tracked)
{
    std::vector<char> out(items.size(), 0);
    if (canvas.isEmpty() || items.empty())
        return out;

    // What the items seen so far cover, one per offset, each where the
    // items laid at it lie before their offset: the pixels it covers show
    // at the frame's `tracked` part moved back by the offset.
    struct Cover
    {
        QPoint offset;
        PixelCover pixels;
    };
    std::vector<Cover> covers;
    covers.reserve(MAX_OFFSETS);
    const auto coverAt = [&](QPoint offset) -> Cover* {
        for (Cover& c : covers)
            if (c.offset == offset)
                return &c;
        if (covers.size() >= MAX_OFFSETS)
            return nullptr;
        covers.push_back(Cover{offset, PixelCover(tracked.translated(-offset) & canvas)});
        return &covers.back();
    };

    for (std::size_t n = items.size(); n-- > 0;) {
        const Item& item = items[n];
        if (item.apart)
            continue;
        Cover* cover = coverAt(item.offset);
        if (!cover)
            continue;
        if (item.coverOnly) {
            const QRect pixels = item.opaque ? opaquePixels(*item.opaque, scale) & cover->pixels.area() : QRect();
            if (!pixels.isEmpty())
                cover->pixels.set(pixels);
            continue;
        }
        // What leaves the canvas is hidden by its edge.
        const QRect shown = touchedPixels(item.extent, scale) & canvas.translated(-item.offset);
        const bool covered = shown.isEmpty()
            || (cover->pixels.area().contains(shown) && cover->pixels.covers(shown));
        out[n] = covered ? 1 : 0;
        if (covered || !item.opaque)
            continue;
        const QRect pixels = opaquePixels(*item.opaque, scale) & cover->pixels.area();
        if (!pixels.isEmpty())
            cover->pixels.set(pixels);
    }
    return out;
}

} // namespace vellumo
