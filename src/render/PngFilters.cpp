/*
 * Turns rows of a Qt image into the filtered scanlines of a PNG file. Each row is first unpacked
 * into straight RGB or RGBA bytes in one of two zero-padded buffers, whose roles swap every row,
 * so the other buffer always holds the row above. Every filter's residual magnitudes are then
 * summed, and the filter with the smallest total is written as the row's type byte, followed by
 * its residuals. Unpacking, summing and applying go through a Kernels table of function pointers.
 * That table is chosen once from the processor's features and cached, and every variant writes the
 * same bytes as the portable one.
 */
#include "render/PngFilters.h"

#include <QRgb>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
// Only with this defined are the vector kernels compiled and the processor's features checked;
// other targets get the portable table alone.
#define VELLUMO_PNG_X86 1
#include <immintrin.h>
#endif

namespace vellumo {

namespace {

// The five filters; a row's residual sums are indexed by them.
enum FilterType : uint8_t { FILTER_NONE = 0, FILTER_SUB = 1, FILTER_UP = 2, FILTER_AVERAGE = 3, FILTER_PAETH = 4 };
// Sizes every sums array, which is indexed by FilterType values 0 to 4.
constexpr int FILTER_TYPES = 5;

// Zero bytes before each row buffer (the pixel left of the first one is
// zero) and spare bytes after it (vector stores may run past the row).
constexpr size_t PAD_BEFORE = 32;
// Vector loads at row + i - bpp reach up to four bytes before the row, which PAD_BEFORE covers.
// The 16-byte stores of the SSSE3 RGB unpack can run four bytes past the row's end, which
// PAD_AFTER absorbs.
constexpr size_t PAD_AFTER = 64;

// Predicts from the left (a), upper (b) and upper-left (c) bytes the one nearest p = a + b - c,
// preferring a, then b on ties. For example, a = 10, b = 20, c = 15 gives p = 15, pa = 5, pb = 5,
// pc = 0, so c is chosen.
inline uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Reads the residual as a signed byte, so 200 counts as 56 and 128 as 128; small negative
// residuals cost as little as small positive ones.
inline unsigned magnitude(uint8_t residual)
{
    return unsigned(std::abs(int(int8_t(residual))));
}

// ---- Plain code, and the tails of rows the vector code leaves over ----

void unpackPortable(const QRgb* src, int width, PngPixels pixels, uint8_t* out)
{
    // QRgb holds 0xAARRGGBB, so the qRed-style helpers pick the channels whatever the byte order
    // in memory. The premultiplied case goes through qUnpremultiply one pixel at a time.
    switch (pixels) {
    case PngPixels::Rgb:
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = uint8_t(qRed(src[x]));
            out[1] = uint8_t(qGreen(src[x]));
            out[2] = uint8_t(qBlue(src[x]));
        }
        break;
    case PngPixels::Rgba:
    case PngPixels::RgbaFromPremultiplied:
        for (int x = 0; x < width; ++x, out += 4) {
            const QRgb p = pixels == PngPixels::Rgba ? src[x] : qUnpremultiply(src[x]);
            out[0] = uint8_t(qRed(p));
            out[1] = uint8_t(qGreen(p));
            out[2] = uint8_t(qBlue(p));
            out[3] = uint8_t(qAlpha(p));
        }
        break;
    }
}

// Adds the residual magnitudes of bytes [from, n) under each filter.
void sumsPortable(const uint8_t* row, const uint8_t* prev, size_t from, size_t n, int bpp, uint64_t sums[FILTER_TYPES])
{
    // For i < bpp, the reads at i - bpp land in the zero padding before both buffers, which is
    // what the filters take for the missing left neighbours.
    for (size_t i = from; i < n; ++i) {
        const uint8_t a = row[ptrdiff_t(i) - bpp], b = prev[i], c = prev[ptrdiff_t(i) - bpp];
        sums[FILTER_NONE] += magnitude(row[i]);
        sums[FILTER_SUB] += magnitude(uint8_t(row[i] - a));
        sums[FILTER_UP] += magnitude(uint8_t(row[i] - b));
        // The sum is computed in int, so it cannot wrap: a = 200 and b = 100 give 150, not a
        // wrapped byte.
        sums[FILTER_AVERAGE] += magnitude(uint8_t(row[i] - ((a + b) >> 1)));
        sums[FILTER_PAETH] += magnitude(uint8_t(row[i] - paeth(a, b, c)));
    }
}

// Writes bytes [from, n) filtered by `type`.
void applyPortable(FilterType type, const uint8_t* row, const uint8_t* prev, size_t from, size_t n, int bpp, uint8_t* out)
{
    switch (type) {
    case FILTER_NONE:
        // Guards the memcpy when the vector code has already covered the whole row (from == n).
        if (n > from)
            std::memcpy(out + from, row + from, n - from);
        break;
    case FILTER_SUB:
        for (size_t i = from; i < n; ++i)
            out[i] = uint8_t(row[i] - row[ptrdiff_t(i) - bpp]);
        break;
    case FILTER_UP:
        for (size_t i = from; i < n; ++i)
            out[i] = uint8_t(row[i] - prev[i]);
        break;
    case FILTER_AVERAGE:
        for (size_t i = from; i < n; ++i)
            out[i] = uint8_t(row[i] - ((row[ptrdiff_t(i) - bpp] + prev[i]) >> 1));
        break;
    case FILTER_PAETH:
        for (size_t i = from; i < n; ++i)
            out[i] = uint8_t(row[i] - paeth(row[ptrdiff_t(i) - bpp], prev[i], prev[ptrdiff_t(i) - bpp]));
        break;
    }
}

// These wrappers match the Kernels signature, starting at byte 0.
void sumsPortableRow(const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint64_t sums[FILTER_TYPES])
{
    sumsPortable(row, prev, 0, n, bpp, sums);
}

void applyPortableRow(FilterType type, const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint8_t* out)
{
    applyPortable(type, row, prev, 0, n, bpp, out);
}

#ifdef VELLUMO_PNG_X86

// ---- SSE2 (every x86-64 processor) and SSSE3 ----

inline __m128i absDiff(__m128i x, __m128i y)
{
    // One of the two saturating differences is always zero, so OR-ing them gives |x - y| without
    // leaving 8 bits: x = 5, y = 9 gives 0 | 4 = 4.
    return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
}

// Unsigned x <= y is exactly the case where min(x, y) equals x, giving all-ones lanes where it
// holds and zero lanes elsewhere.
inline __m128i lessOrEqual(__m128i x, __m128i y)
{
    return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x);
}

// Needs masks whose lanes are all ones or all zeros, as the comparisons above produce.
inline __m128i select(__m128i mask, __m128i x, __m128i y)
{
    return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

// The Paeth predictor of 16 bytes in 8-bit lanes: |p - a| = |b - c| and
// |p - b| = |a - c| fit a byte; |p - c| = |(a - c) + (b - c)| is their sum
// when both differences have the same sign (saturated at 255, which
// changes no comparison since the other two never exceed it), else the
// difference of their magnitudes.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c)
{
    const __m128i pa = absDiff(b, c);
    const __m128i pb = absDiff(a, c);
    // All-ones where b >= c and a >= c; their XOR marks lanes where a - c and b - c have opposite
    // signs.
    const __m128i bAbove = _mm_cmpeq_epi8(_mm_max_epu8(b, c), b);
    const __m128i aAbove = _mm_cmpeq_epi8(_mm_max_epu8(a, c), a);
    // Example: a = 10, b = 20, c = 15 gives pa = 5, pb = 5 and opposite signs, so pc = |5 - 5| =
    // 0, matching the scalar pc.
    const __m128i pc = select(_mm_xor_si128(aAbove, bAbove), absDiff(pa, pb), _mm_adds_epu8(pa, pb));
    // Uses the same tie order as the scalar paeth, so both paths pick identical predictors.
    const __m128i useA = _mm_and_si128(lessOrEqual(pa, pb), lessOrEqual(pa, pc));
    return select(useA, a, select(lessOrEqual(pb, pc), b, c));
}

// The average predictor, rounded down as the filter wants (the
// instruction rounds up).
inline __m128i average16(__m128i a, __m128i b)
{
    // _mm_avg_epu8 yields (a + b + 1) >> 1, so 1 is taken back whenever a + b is odd, that is when
    // the low bits of a and b differ. For example, a = 3 and b = 4 average to 4, minus 1 gives 3.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// The sum of the magnitudes of 16 residuals taken as signed bytes, in two
// 64-bit halves.
inline __m128i magnitudes16(__m128i residual)
{
    const __m128i zero = _mm_setzero_si128();
    // min(r, -r) taken unsigned is the signed magnitude: r = 200 gives min(200, 56) = 56.
    // _mm_sad_epu8 against zero then sums each group of eight bytes into a 64-bit half.
    return _mm_sad_epu8(_mm_min_epu8(residual, _mm_sub_epi8(zero, residual)), zero);
}

inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store16(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline uint64_t total(__m128i halves)
{
    // Adds the low and high 64-bit halves into one count.
    return uint64_t(_mm_cvtsi128_si64(halves)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
}

void sumsSse2(const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint64_t sums[FILTER_TYPES])
{
    __m128i none = _mm_setzero_si128(), sub = none, up = none, average = none, pae = none;
    // Rounds n down to whole 16-byte blocks, e.g. n = 100 gives 96; bytes 96 to 99 are summed by
    // sumsPortable at the end.
    const size_t whole = n & ~size_t(15);
    for (size_t i = 0; i < whole; i += 16) {
        // At i = 0 the loads at i - bpp read the zero padding before the buffers, just as the
        // scalar code does.
        const __m128i x = load16(row + i), a = load16(row + i - bpp);
        const __m128i b = load16(prev + i), c = load16(prev + i - bpp);
        none = _mm_add_epi64(none, magnitudes16(x));
        sub = _mm_add_epi64(sub, magnitudes16(_mm_sub_epi8(x, a)));
        up = _mm_add_epi64(up, magnitudes16(_mm_sub_epi8(x, b)));
        average = _mm_add_epi64(average, magnitudes16(_mm_sub_epi8(x, average16(a, b))));
        pae = _mm_add_epi64(pae, magnitudes16(_mm_sub_epi8(x, paeth16(a, b, c))));
    }
    sums[FILTER_NONE] += total(none);
    sums[FILTER_SUB] += total(sub);
    sums[FILTER_UP] += total(up);
    sums[FILTER_AVERAGE] += total(average);
    sums[FILTER_PAETH] += total(pae);
    sumsPortable(row, prev, whole, n, bpp, sums);
}

void applySse2(FilterType type, const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint8_t* out)
{
    const size_t whole = n & ~size_t(15);
    switch (type) {
    case FILTER_NONE:
        // Nothing to compute here: applyPortable below copies the whole row when the filter is
        // None.
        break;
    case FILTER_SUB:
        for (size_t i = 0; i < whole; i += 16)
            store16(out + i, _mm_sub_epi8(load16(row + i), load16(row + i - bpp)));
        break;
    case FILTER_UP:
        for (size_t i = 0; i < whole; i += 16)
            store16(out + i, _mm_sub_epi8(load16(row + i), load16(prev + i)));
        break;
    case FILTER_AVERAGE:
        for (size_t i = 0; i < whole; i += 16)
            store16(out + i, _mm_sub_epi8(load16(row + i), average16(load16(row + i - bpp), load16(prev + i))));
        break;
    case FILTER_PAETH:
        for (size_t i = 0; i < whole; i += 16)
            store16(out + i, _mm_sub_epi8(load16(row + i),
                                          paeth16(load16(row + i - bpp), load16(prev + i), load16(prev + i - bpp))));
        break;
    }
    // For None the copy starts at 0; otherwise only the tail after the last full block is left to
    // the scalar loop.
    applyPortable(type, row, prev, type == FILTER_NONE ? 0 : whole, n, bpp, out);
}

// Four pixels at a time: byte shuffles from Qt's B, G, R, A order in
// memory; premultiplied pixels that are neither opaque nor clear go
// through Qt's own unpremultiplication.
__attribute__((target("ssse3"))) void unpackSsse3(const QRgb* src, int width, PngPixels pixels, uint8_t* out)
{
    const __m128i toRgb = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m128i toRgba = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    // OR-ing with this mask leaves a pixel all ones only if its alpha byte is 255, so the first
    // test below passes only when all four pixels are opaque and can be shuffled unchanged.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i ones = _mm_set1_epi32(-1);
    int x = 0;
    switch (pixels) {
    case PngPixels::Rgb:
        // Each store writes 16 bytes but advances 12. The four extra bytes are overwritten by the
        // next store or by the tail loop, or land in the padding after the row.
        for (; x + 4 <= width; x += 4, out += 12)
            store16(out, _mm_shuffle_epi8(load16(reinterpret_cast<const uint8_t*>(src + x)), toRgb));
        break;
    case PngPixels::Rgba:
        for (; x + 4 <= width; x += 4, out += 16)
            store16(out, _mm_shuffle_epi8(load16(reinterpret_cast<const uint8_t*>(src + x)), toRgba));
        break;
    case PngPixels::RgbaFromPremultiplied:
        for (; x + 4 <= width; x += 4, out += 16) {
            const __m128i p = load16(reinterpret_cast<const uint8_t*>(src + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(p, colour), ones)) == 0xFFFF) {
                store16(out, _mm_shuffle_epi8(p, toRgba));
            } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_andnot_si128(colour, p), _mm_setzero_si128())) == 0xFFFF) {
                store16(out, _mm_setzero_si128());
            } else {
                // Mixed groups are unpacked pixel by pixel, four at a time.
                unpackPortable(src + x, 4, pixels, out);
            }
        }
        break;
    }
    // Handles the width % 4 pixels left over, or the whole row when it is narrower than four.
    unpackPortable(src + x, width - x, pixels, out);
}

// ---- AVX2 ----

// The low byte kept, as qRgba keeps it (only a colour above its alpha,
// which premultiplied pixels should never have, goes beyond 255).
__attribute__((target("avx2"))) inline __m256i unpremultiplied(__m256i colour, __m256i factor)
{
    // Computes (colour * factor + 0x8000) >> 16 in 32-bit lanes, that is, rounded to nearest over
    // 65536.
    const __m256i scaled = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(colour, factor), _mm256_set1_epi32(0x8000)), 16);
    return _mm256_and_si256(scaled, _mm256_set1_epi32(0xFF));
}

// As unpackSsse3, eight pixels at a time, and partly transparent ones
// unpremultiplied here the way Qt's qUnpremultiply does it: each colour
// times the factor Qt keeps for the pixel's alpha, plus a half, over 65536.
__attribute__((target("avx2"))) void unpackAvx2(const QRgb* src, int width, PngPixels pixels, uint8_t* out)
{
    // Only the premultiplied case has an AVX2 path; the other cases need no arithmetic, so the
    // SSSE3 shuffles serve them.
    if (pixels != PngPixels::RgbaFromPremultiplied) {
        unpackSsse3(src, width, pixels, out);
        return;
    }
    // The mask repeats per half because _mm256_shuffle_epi8 shuffles within each 128-bit lane
    // separately.
    const __m256i toRgba = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                                            2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i channel = _mm256_set1_epi32(0xFF);
    const __m256i zero = _mm256_setzero_si256();
    // The table is indexed by alpha, and the gather below scales each index by 4 bytes per entry.
    const auto* factors = reinterpret_cast<const int*>(qt_inv_premul_factor);
    int x = 0;
    for (; x + 8 <= width; x += 8, out += 32) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i alpha = _mm256_srli_epi32(p, 24);
        const __m256i opaque = _mm256_cmpeq_epi32(alpha, channel);
        const __m256i clear = _mm256_cmpeq_epi32(alpha, zero);
        __m256i straight;
        // The 32-bit compares fill whole lanes, so the byte mask is all set (-1) only when all
        // eight pixels are opaque.
        if (_mm256_movemask_epi8(opaque) == -1) {
            straight = p;
        } else if (_mm256_movemask_epi8(clear) == -1) {
            straight = zero;
        } else {
            // The gather runs only for mixed groups, where at least one pixel is partly
            // transparent.
            const __m256i factor = _mm256_i32gather_epi32(factors, alpha, 4);
            const __m256i r = unpremultiplied(_mm256_and_si256(_mm256_srli_epi32(p, 16), channel), factor);
            const __m256i g = unpremultiplied(_mm256_and_si256(_mm256_srli_epi32(p, 8), channel), factor);
            const __m256i b = unpremultiplied(_mm256_and_si256(p, channel), factor);
            straight = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(alpha, 24), _mm256_slli_epi32(r, 16)),
                                       _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
            // Opaque pixels are restored from p and clear ones forced to zero, so the factor
            // looked up for alpha 0 or 255 never reaches the output.
            straight = _mm256_andnot_si256(clear, _mm256_blendv_epi8(straight, p, opaque));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(straight, toRgba));
    }
    // The fewer than eight remaining pixels go to the SSSE3 code, which handles groups of four and
    // then single pixels.
    unpackSsse3(src + x, width - x, pixels, out);
}

__attribute__((target("avx2"))) inline __m256i absDiff32(__m256i x, __m256i y)
{
    return _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
}

__attribute__((target("avx2"))) inline __m256i lessOrEqual32(__m256i x, __m256i y)
{
    return _mm256_cmpeq_epi8(_mm256_min_epu8(x, y), x);
}

// As paeth16, on 32 bytes.
__attribute__((target("avx2"))) inline __m256i paeth32(__m256i a, __m256i b, __m256i c)
{
    const __m256i pa = absDiff32(b, c);
    const __m256i pb = absDiff32(a, c);
    const __m256i bAbove = _mm256_cmpeq_epi8(_mm256_max_epu8(b, c), b);
    const __m256i aAbove = _mm256_cmpeq_epi8(_mm256_max_epu8(a, c), a);
    // _mm256_blendv_epi8 takes its second operand where the mask is set, so this is the same
    // choice as the select in paeth16.
    const __m256i pc = _mm256_blendv_epi8(_mm256_adds_epu8(pa, pb), absDiff32(pa, pb), _mm256_xor_si256(aAbove, bAbove));
    const __m256i useA = _mm256_and_si256(lessOrEqual32(pa, pb), lessOrEqual32(pa, pc));
    // Picks b where pb <= pc, else c, then a where useA holds, giving the scalar tie order.
    return _mm256_blendv_epi8(_mm256_blendv_epi8(c, b, lessOrEqual32(pb, pc)), a, useA);
}

__attribute__((target("avx2"))) inline __m256i average32(__m256i a, __m256i b)
{
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

__attribute__((target("avx2"))) inline __m256i magnitudes32(__m256i residual)
{
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_sad_epu8(_mm256_min_epu8(residual, _mm256_sub_epi8(zero, residual)), zero);
}

__attribute__((target("avx2"))) inline __m256i loadBytes32(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline void store32(uint8_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

__attribute__((target("avx2"))) inline uint64_t total32(__m256i quarters)
{
    // Folds the two 128-bit halves first, then the two 64-bit halves as total does.
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(quarters), _mm256_extracti128_si256(quarters, 1));
    return uint64_t(_mm_cvtsi128_si64(halves)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
}

__attribute__((target("avx2"))) void sumsAvx2(const uint8_t* row, const uint8_t* prev, size_t n, int bpp,
                                              uint64_t sums[FILTER_TYPES])
{
    __m256i none = _mm256_setzero_si256(), sub = none, up = none, average = none, pae = none;
    // Whole 32-byte blocks only; for n = 100 that is 96, and the scalar tail takes the last 4
    // bytes.
    const size_t whole = n & ~size_t(31);
    for (size_t i = 0; i < whole; i += 32) {
        const __m256i x = loadBytes32(row + i), a = loadBytes32(row + i - bpp);
        const __m256i b = loadBytes32(prev + i), c = loadBytes32(prev + i - bpp);
        none = _mm256_add_epi64(none, magnitudes32(x));
        sub = _mm256_add_epi64(sub, magnitudes32(_mm256_sub_epi8(x, a)));
        up = _mm256_add_epi64(up, magnitudes32(_mm256_sub_epi8(x, b)));
        average = _mm256_add_epi64(average, magnitudes32(_mm256_sub_epi8(x, average32(a, b))));
        pae = _mm256_add_epi64(pae, magnitudes32(_mm256_sub_epi8(x, paeth32(a, b, c))));
    }
    sums[FILTER_NONE] += total32(none);
    sums[FILTER_SUB] += total32(sub);
    sums[FILTER_UP] += total32(up);
    sums[FILTER_AVERAGE] += total32(average);
    sums[FILTER_PAETH] += total32(pae);
    sumsPortable(row, prev, whole, n, bpp, sums);
}

__attribute__((target("avx2"))) void applyAvx2(FilterType type, const uint8_t* row, const uint8_t* prev, size_t n, int bpp,
                                               uint8_t* out)
{
    const size_t whole = n & ~size_t(31);
    switch (type) {
    case FILTER_NONE:
        break;
    case FILTER_SUB:
        for (size_t i = 0; i < whole; i += 32)
            store32(out + i, _mm256_sub_epi8(loadBytes32(row + i), loadBytes32(row + i - bpp)));
        break;
    case FILTER_UP:
        for (size_t i = 0; i < whole; i += 32)
            store32(out + i, _mm256_sub_epi8(loadBytes32(row + i), loadBytes32(prev + i)));
        break;
    case FILTER_AVERAGE:
        for (size_t i = 0; i < whole; i += 32)
            store32(out + i, _mm256_sub_epi8(loadBytes32(row + i), average32(loadBytes32(row + i - bpp), loadBytes32(prev + i))));
        break;
    case FILTER_PAETH:
        for (size_t i = 0; i < whole; i += 32)
            store32(out + i, _mm256_sub_epi8(loadBytes32(row + i),
                                             paeth32(loadBytes32(row + i - bpp), loadBytes32(prev + i), loadBytes32(prev + i - bpp))));
        break;
    }
    applyPortable(type, row, prev, type == FILTER_NONE ? 0 : whole, n, bpp, out);
}

#endif

// One table per instruction set. filterPngRows calls unpack, sums and apply in that order for each
// row; name is what pngFilterInstructions reports.
struct Kernels
{
    void (*unpack)(const QRgb*, int, PngPixels, uint8_t*);
    void (*sums)(const uint8_t*, const uint8_t*, size_t, int, uint64_t*);
    void (*apply)(FilterType, const uint8_t*, const uint8_t*, size_t, int, uint8_t*);
    const char* name;
};

// Used for PngFilterCode::Portable and as the only table on targets without the x86 code.
constexpr Kernels PORTABLE{unpackPortable, sumsPortableRow, applyPortableRow, "portable"};

Kernels chooseKernels()
{
#ifdef VELLUMO_PNG_X86
    // Initialises the processor feature data that the __builtin_cpu_supports calls read.
    __builtin_cpu_init();
    // The SSE2 sum and apply kernels are taken without a check; only the shuffle-based unpack
    // needs SSSE3.
    const auto unpack = __builtin_cpu_supports("ssse3") ? unpackSsse3 : unpackPortable;
    // AVX2 replaces all three kernels; its unpack relies on SSSE3 code for its tail.
    if (__builtin_cpu_supports("avx2"))
        return {unpackAvx2, sumsAvx2, applyAvx2, "AVX2"};
    return {unpack, sumsSse2, applySse2, "SSE2"};
#else
    return PORTABLE;
#endif
}

const Kernels& fastest()
{
    // A function-local static, so the feature check runs once and concurrent first calls are
    // serialised by the language.
    static const Kernels kernels = chooseKernels();
    return kernels;
}

// The filter whose residuals have the smallest sum of magnitudes (the
// usual adaptive choice); on a tie, the first of Sub, Up, Paeth, None and
// Average.
FilterType chooseFilter(const uint64_t sums[FILTER_TYPES])
{
    // The strict < keeps the earlier type on ties. Sums of Sub 10, Up 10 and Paeth 8 pick Paeth;
    // with Paeth at 12, Sub stays.
    FilterType best = FILTER_SUB;
    for (FilterType type : {FILTER_UP, FILTER_PAETH, FILTER_NONE, FILTER_AVERAGE})
        if (sums[type] < sums[best])
            best = type;
    return best;
}

} // namespace

bool allOpaque(const QImage& image)
{
    // Images without an alpha channel count as opaque without scanning.
    if (!image.hasAlphaChannel())
        return true;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // AND-ing every pixel leaves alpha 255 only if each pixel's alpha is 255: alphas 255 and
        // 254 leave 254. An empty row leaves 0xFFFFFFFF and passes.
        QRgb all = 0xFFFFFFFFu;
        for (int x = 0; x < width; ++x)
            all &= line[x];
        if (qAlpha(all) != 255)
            return false;
    }
    return true;
}

void filterPngRows(const QImage& image, PngPixels pixels, int first, int end, uint8_t* out, PngFilterCode code)
{
    // An empty or reversed range writes nothing to `out`.
    if (first >= end)
        return;
    const Kernels& k = code == PngFilterCode::Portable ? PORTABLE : fastest();
    const int width = image.width();
    const int bpp = pngBytesPerPixel(pixels);
    const size_t n = size_t(width) * size_t(bpp);
    // Both buffers are zeroed once, and unpacking never writes before a row's start, so the left
    // padding stays zero for every row. For RGBA at width 10, n = 40 and each region takes 32 + 40
    // + 64 = 136 bytes.
    std::vector<uint8_t> buffers(2 * (PAD_BEFORE + n + PAD_AFTER), 0);
    uint8_t* row = buffers.data() + PAD_BEFORE;
    uint8_t* prev = row + n + PAD_AFTER + PAD_BEFORE;
    // Starting mid-image, the row above is unpacked first, so rows [first, end) come out as they
    // would in one pass over the whole image.
    if (first > 0)
        k.unpack(reinterpret_cast<const QRgb*>(image.constScanLine(first - 1)), width, pixels, prev);
    for (int y = first; y < end; ++y) {
        k.unpack(reinterpret_cast<const QRgb*>(image.constScanLine(y)), width, pixels, row);
        // Above the first row, the decoder takes zeros, as `prev` holds.
        uint64_t sums[FILTER_TYPES] = {};
        k.sums(row, prev, n, bpp, sums);
        const FilterType type = chooseFilter(sums);
        *out = type;
        k.apply(type, row, prev, n, bpp, out + 1);
        // Each row takes n + 1 bytes of `out`, which the caller must provide for every row in the
        // range.
        out += n + 1;
        // The row just filtered becomes the upper row for the next one; the old upper buffer is
        // wholly overwritten by the next unpack.
        std::swap(row, prev);
    }
}

const char* pngFilterInstructions()
{
    // Reports the cached choice, which is the same table filterPngRows uses for
    // PngFilterCode::Fastest.
    return fastest().name;
}

} // namespace vellumo
