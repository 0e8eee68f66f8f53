#pragma once

// The PNG writer's figures on one image, phase by phase, beside its
// targets: the row filters and the deflate parts on one thread (processor
// time, which holds on a busy machine), the whole encoding on one thread
// against libdeflate's fastest level alone on the same filtered rows, on two
// and on eight threads (elapsed time) against a browser canvas's encoding
// of the same image, and the file's size against the earlier writer's.

#include "render/DeflateParts.h"
#include "render/PngEncoder.h"
#include "render/PngFilters.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace vellumo::bench {

struct PngTargets
{
    // Headless Chromium's canvas.toBlob('image/png') of the same image on
    // this machine's kind (bench/chromium-png-reference.py); 0: unknown.
    double chromiumMs = 0;
    // The file the earlier writer (libdeflate's level 1 in one stream) made
    // of this image; 0: unknown.
    long long earlierBytes = 0;
    // Elapsed time limits, 0: none.
    double oneThreadUnderMs = 0;
    double twoThreadsUnderMs = 0;
    // On one thread, at most this many times libdeflate's level 1 alone on
    // the same rows; 0: none.
    double oneThreadOverDeflate = 0;
};
// At most this share of the browser's time, on eight threads.
constexpr double PNG_EIGHT_THREADS_OVER_CHROMIUM = 0.4;

inline double pngThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double pngMedian(int runs, const std::function<double()>& timedRun)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(timedRun());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median processor time of the calling thread running `work`.
inline double pngCpuMs(int runs, const std::function<void()>& work)
{
    return pngMedian(runs, [&] {
        const double start = pngThreadCpuMs();
        work();
        return pngThreadCpuMs() - start;
    });
}

// Median elapsed time of `work`.
inline double pngWallMs(int runs, const std::function<void()>& work)
{
    return pngMedian(runs, [&] {
        QElapsedTimer timer;
        timer.start();
        work();
        return double(timer.nsecsElapsed()) / 1e6;
    });
}

inline const char* pngVerdict(bool met)
{
    return met ? "met" : "MISSED";
}

inline void printPngFigures(const char* name, const QImage& rendered, const PngTargets& targets, int runs)
{
    const QImage image = rendered.format() == QImage::Format_ARGB32_Premultiplied || rendered.format() == QImage::Format_ARGB32
            || rendered.format() == QImage::Format_RGB32
        ? rendered
        : rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const PngPixels pixels = allOpaque(image) ? PngPixels::Rgb
        : image.format() == QImage::Format_ARGB32_Premultiplied ? PngPixels::RgbaFromPremultiplied
                                                                : PngPixels::Rgba;
    const size_t stride = size_t(image.width()) * size_t(pngBytesPerPixel(pixels)) + 1;
    const int height = image.height();
    std::vector<uint8_t> rows(stride * size_t(height));

    // Phases on one thread, on memory already in use (as in steady work).
    const double filter = pngCpuMs(runs, [&] { filterPngRows(image, pixels, 0, height, rows.data()); });
    const double plainFilter = pngCpuMs(std::max(1, runs / 3), [&] {
        filterPngRows(image, pixels, 0, height, rows.data(), PngFilterCode::Portable);
    });
    const int parts = defaultPngPartCount(rows.size(), height);
    DeflatePartEncoder encoder;
    std::vector<uint8_t> deflated;
    const double deflate = pngCpuMs(runs, [&] {
        deflated.clear();
        for (int p = 0; p < parts; ++p)
            encoder.compress(rows.data(), size_t(int64_t(height) * p / parts) * stride,
                             size_t(int64_t(height) * (p + 1) / parts) * stride, p == parts - 1, deflated);
    });
    libdeflate_compressor* fastest = libdeflate_alloc_compressor(1);
    std::vector<uint8_t> oneStream(libdeflate_zlib_compress_bound(fastest, rows.size()));
    size_t oneStreamBytes = 0;
    const double libdeflateMs = pngCpuMs(runs, [&] {
        oneStreamBytes = libdeflate_zlib_compress(fastest, rows.data(), rows.size(), oneStream.data(), oneStream.size());
    });
    libdeflate_free_compressor(fastest);

    PngOptions oneThread;
    oneThread.threads = 1;
    QByteArray png;
    const double whole = pngCpuMs(runs, [&] { png = encodePng(image, oneThread); });
    const double wholeWall = pngWallMs(runs, [&] { png = encodePng(image, oneThread); });
    PngOptions twoThreads;
    twoThreads.threads = 2;
    const double two = pngWallMs(runs, [&] { png = encodePng(image, twoThreads); });
    QThreadPool* pool = QThreadPool::globalInstance();
    const int poolThreads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(8, poolThreads));
    PngOptions eightThreads;
    eightThreads.threads = 8;
    const double eight = pngWallMs(runs, [&] { png = encodePng(image, eightThreads); });
    pool->setMaxThreadCount(poolThreads);

    std::printf("  PNG of the %s (%dx%d %s, %d parts), one thread: filter %.1f ms (%s; plain code %.1f ms) | deflate %.1f ms"
                " | whole encode %.1f ms (elapsed %.1f ms)\n",
                name, image.width(), height, pixels == PngPixels::Rgb ? "RGB" : "RGBA", parts, filter,
                pngFilterInstructions(), plainFilter, deflate, whole, wholeWall);
    std::printf("    one thread %.1f ms = %.2f x libdeflate level 1 alone on the same rows (%.1f ms, %.2f MB)", whole,
                whole / libdeflateMs, libdeflateMs, double(oneStreamBytes) / 1e6);
    if (targets.oneThreadOverDeflate > 0)
        std::printf(" (target at most %.1f x: %s)", targets.oneThreadOverDeflate,
                    pngVerdict(whole <= targets.oneThreadOverDeflate * libdeflateMs));
    if (targets.oneThreadUnderMs > 0)
        std::printf(" (target under %.0f ms: %s)", targets.oneThreadUnderMs, pngVerdict(whole < targets.oneThreadUnderMs));
    std::printf("\n    two threads %.1f ms", two);
    if (targets.twoThreadsUnderMs > 0)
        std::printf(" (target under %.0f ms: %s)", targets.twoThreadsUnderMs, pngVerdict(two < targets.twoThreadsUnderMs));
    std::printf(" | eight threads %.1f ms", eight);
    if (targets.chromiumMs > 0)
        std::printf(" = %.2f x Chromium's %.0f ms (target at most %.1f x: %s)", eight / targets.chromiumMs,
                    targets.chromiumMs, PNG_EIGHT_THREADS_OVER_CHROMIUM,
                    pngVerdict(eight <= PNG_EIGHT_THREADS_OVER_CHROMIUM * targets.chromiumMs));
    std::printf("\n    file %lld bytes", static_cast<long long>(png.size()));
    if (targets.earlierBytes > 0)
        std::printf(" = %.4f x the earlier writer's %lld (target at most 1 x: %s)",
                    double(png.size()) / double(targets.earlierBytes), targets.earlierBytes,
                    pngVerdict(png.size() <= targets.earlierBytes));
    std::printf("\n");
}

} // namespace vellumo::bench
