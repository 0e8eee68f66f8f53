/*
 * Repairs ARGB pixel buffers in place using a one-byte-per-pixel hole mask that must hold at least
 * width×height entries. etendreBords runs one breadth-first walk out of the holes to mark a band,
 * then a second walk from the non-gray pixels bordering that band to carry their colour inward,
 * and recolours only the gray in the band. fondreTrous marks holes as unknown and hands a float
 * copy to remplir, which fills it recursively through half-size levels, bilinear upsampling and
 * relaxation sweeps. Both keep each pixel's alpha byte.
 */
#include "aibackground/FondIAPixels.h"

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// Shift 16 reads red, 8 green and 0 blue.
int channel(std::uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

// Calls visit(q) for each of the 8 neighbours of (x, y) inside the image.
template <typename F>
void forNeighbours8(int x, int y, int w, int h, F&& visit)
{
    for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= h)
            continue;
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            if ((dx == 0 && dy == 0) || nx < 0 || nx >= w)
                continue;
            visit(qsizetype(ny) * w + nx);
        }
    }
}

// Fills the unknown entries of `v` (three floats a pixel) from the known
// ones: the half-size image, filled the same way, sampled bilinearly, then
// relaxed towards the neighbours' mean.
void remplir(std::vector<float>& v, const std::vector<std::uint8_t>& known, int w, int h)
{
    // Returns when nothing is known, since there is nothing to copy from, or when everything is
    // known. Every level keeps at least one known pixel, so the halving ends at a size where all
    // pixels are known; at 1×1 that is certain.
    const qsizetype n = qsizetype(w) * h;
    const qsizetype nKnown = std::count(known.begin(), known.end(), std::uint8_t(1));
    if (nKnown == 0 || nKnown == n)
        return;

    const int hw = (w + 1) / 2;
    const int hh = (h + 1) / 2;
    std::vector<float> half(size_t(hw) * hh * 3, 0.f);
    std::vector<std::uint8_t> halfKnown(size_t(hw) * hh, 0);
    for (int y = 0; y < hh; ++y) {
        for (int x = 0; x < hw; ++x) {
            float sum[3] = {0, 0, 0};
            int count = 0;
            // Blocks on the right or bottom edge of an odd size are clipped and average only the
            // pixels that exist.
            for (int by = 2 * y; by < std::min(2 * y + 2, h); ++by)
                for (int bx = 2 * x; bx < std::min(2 * x + 2, w); ++bx) {
                    const qsizetype p = qsizetype(by) * w + bx;
                    if (!known[p])
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += v[p * 3 + c];
                    ++count;
                }
            if (count > 0) {
                const qsizetype q = qsizetype(y) * hw + x;
                for (int c = 0; c < 3; ++c)
                    half[q * 3 + c] = sum[c] / float(count);
                halfKnown[q] = 1;
            }
        }
    }
    remplir(half, halfKnown, hw, hh);

    for (int y = 0; y < h; ++y) {
        // This maps a pixel centre to half-size coordinates: y = 0 gives -0.25, clamped to 0; y =
        // 3 gives 1.25, so y0 = 1 and fy = 0.25.
        const float sy = std::clamp((float(y) - 0.5f) / 2.f, 0.f, float(hh - 1));
        const int y0 = int(sy);
        const int y1 = std::min(y0 + 1, hh - 1);
        const float fy = sy - float(y0);
        for (int x = 0; x < w; ++x) {
            const qsizetype p = qsizetype(y) * w + x;
            if (known[p])
                continue;
            const float sx = std::clamp((float(x) - 0.5f) / 2.f, 0.f, float(hw - 1));
            const int x0 = int(sx);
            const int x1 = std::min(x0 + 1, hw - 1);
            const float fx = sx - float(x0);
            // The recursive call writes every unknown entry of half, so all four samples are
            // defined.
            const float* a = &half[(qsizetype(y0) * hw + x0) * 3];
            const float* b = &half[(qsizetype(y0) * hw + x1) * 3];
            const float* c = &half[(qsizetype(y1) * hw + x0) * 3];
            const float* d = &half[(qsizetype(y1) * hw + x1) * 3];
            for (int k = 0; k < 3; ++k) {
                const float top = a[k] + (b[k] - a[k]) * fx;
                const float bottom = c[k] + (d[k] - c[k]) * fx;
                v[p * 3 + k] = top + (bottom - top) * fy;
            }
        }
    }

    // Four in-place sweeps, alternating downward and upward, let each updated value feed the next
    // pixel. Known pixels never change.
    for (int sweep = 0; sweep < 4; ++sweep) {
        for (int row = 0; row < h; ++row) {
            const int y = sweep % 2 == 0 ? row : h - 1 - row;
            for (int x = 0; x < w; ++x) {
                const qsizetype p = qsizetype(y) * w + x;
                if (known[p])
                    continue;
                float sum[3] = {0, 0, 0};
                int count = 0;
                const auto add = [&](qsizetype q) {
                    for (int k = 0; k < 3; ++k)
                        sum[k] += v[q * 3 + k];
                    ++count;
                };
                if (x > 0)
                    add(p - 1);
                if (x + 1 < w)
                    add(p + 1);
                if (y > 0)
                    add(p - w);
                if (y + 1 < h)
                    add(p + w);
                if (count > 0)
                    for (int k = 0; k < 3; ++k)
                        v[p * 3 + k] = sum[k] / float(count);
            }
        }
    }
}

} // namespace

// Example: (128,128,128) has spread 0 and sum 384, so it is gray; (200,190,180) has spread 20 and
// sum 570, also gray; (60,60,60) sums to 180 and is not.
bool estGrisNeutre(std::uint32_t pixel)
{
    const int r = channel(pixel, 16);
    const int g = channel(pixel, 8);
    const int b = channel(pixel, 0);
    const int spread = std::max({r, g, b}) - std::min({r, g, b});
    const int sum = r + g + b; // mean 70..200 inclusive, kept in integers
    return spread <= 20 && sum >= 210 && sum <= 600;
}

// Does nothing for an empty image or a mask shorter than the image.
void etendreBords(std::uint32_t* pixels, int largeur, int hauteur, const MasqueTrous& trous, int bande, int portee)
{
    const qsizetype n = qsizetype(largeur) * hauteur;
    if (n <= 0 || qsizetype(trous.size()) < n)
        return;

    // Step distance to the nearest hole, up to the band; -1 beyond it.
    std::vector<std::int16_t> dist(size_t(n), -1);
    std::vector<std::int32_t> queue;
    for (qsizetype p = 0; p < n; ++p)
        if (trous[p]) {
            dist[p] = 0;
            queue.push_back(std::int32_t(p));
        }
    if (queue.empty())
        return;
    // Steps count 8-neighbour moves, so diagonals cost the same as straight moves. Expansion stops
    // at bande, leaving holes at 0, the band at 1..bande and everything else at -1.
    for (size_t head = 0; head < queue.size(); ++head) {
        const std::int32_t p = queue[head];
        const int d = dist[p];
        if (d >= bande)
            continue;
        forNeighbours8(p % largeur, p / largeur, largeur, hauteur, [&](qsizetype q) {
            if (dist[q] < 0) {
                dist[q] = std::int16_t(d + 1);
                queue.push_back(std::int32_t(q));
            }
        });
    }

    const auto inBand = [&](qsizetype q) { return dist[q] >= 1; };
    // Only the sources touching the band can carry a colour into it; seeding
    // them alone, in pixel order, gives the walk from all sources the same
    // outcome.
    queue.clear();
    std::vector<std::int8_t> step(size_t(n), -1);
    std::vector<std::uint32_t> colour(size_t(n), 0);
    // A source lies outside both the holes and the band, is not gray, and has at least one band
    // pixel as a neighbour.
    for (qsizetype p = 0; p < n; ++p) {
        if (dist[p] >= 0 || estGrisNeutre(pixels[p]))
            continue;
        bool touches = false;
        forNeighbours8(int(p % largeur), int(p / largeur), largeur, hauteur, [&](qsizetype q) {
            touches = touches || inBand(q);
        });
        if (touches) {
            step[p] = 0;
            colour[p] = pixels[p];
            queue.push_back(std::int32_t(p));
        }
    }
    // Capping the reach at 127 keeps every step within an int8.
    const int reach = std::min(portee, 127);
    for (size_t head = 0; head < queue.size(); ++head) {
        const std::int32_t p = queue[head];
        const int s = step[p];
        if (s >= reach)
            continue;
        forNeighbours8(p % largeur, p / largeur, largeur, hauteur, [&](qsizetype q) {
            if (inBand(q) && step[q] < 0) {
                step[q] = std::int8_t(s + 1);
                // The first source whose walk reaches a pixel gives it its colour. Breadth-first
                // order makes that the nearest source in steps, and ties go to the earlier seed in
                // pixel order.
                colour[q] = colour[p];
                queue.push_back(std::int32_t(q));
            }
        });
    }

    // Only gray band pixels that some source reached change colour; non-gray band pixels stay as
    // they are.
    for (qsizetype p = 0; p < n; ++p)
        if (inBand(p) && step[p] > 0 && estGrisNeutre(pixels[p]))
            pixels[p] = (pixels[p] & 0xFF000000u) | (colour[p] & 0x00FFFFFFu);
}

// Known pixels are the non-holes. Channel k reads shift 16 − 8k, so red, green and blue. Filled
// values are rounded, clamped to 0..255, and written back to hole pixels only.
void fondreTrous(std::uint32_t* pixels, int largeur, int hauteur, const MasqueTrous& trous)
{
    const qsizetype n = qsizetype(largeur) * hauteur;
    if (n <= 0 || qsizetype(trous.size()) < n)
        return;
    std::vector<std::uint8_t> known(static_cast<size_t>(n));
    qsizetype holes = 0;
    for (qsizetype p = 0; p < n; ++p) {
        known[p] = trous[p] ? 0 : 1;
        holes += trous[p] ? 1 : 0;
    }
    if (holes == 0 || holes == n)
        return;
    std::vector<float> v(size_t(n) * 3, 0.f);
    for (qsizetype p = 0; p < n; ++p)
        if (known[p])
            for (int k = 0; k < 3; ++k)
                v[p * 3 + k] = float(channel(pixels[p], 16 - 8 * k));
    remplir(v, known, largeur, hauteur);
    for (qsizetype p = 0; p < n; ++p) {
        if (known[p])
            continue;
        std::uint32_t rgb = 0;
        for (int k = 0; k < 3; ++k) {
            const int c = std::clamp(int(std::lround(v[p * 3 + k])), 0, 255);
            rgb |= std::uint32_t(c) << (16 - 8 * k);
        }
        pixels[p] = (pixels[p] & 0xFF000000u) | rgb;
    }
}

} // namespace vellumo
