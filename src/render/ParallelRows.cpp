#include "render/ParallelRows.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace vellumo {

namespace {

// Below this many pixels the hop to other threads costs more than it saves.
constexpr long long MIN_PIXELS_PER_BAND = 128 * 1024;

} // namespace

void forEachRowBand(int rows, int rowWidth, const std::function<void(int, int)>& work)
{
    if (rows <= 0)
        return;
    const long long pixels = static_cast<long long>(rows) * std::max(1, rowWidth);
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const int bands = static_cast<int>(std::clamp<long long>(pixels / MIN_PIXELS_PER_BAND, 1, std::min(threads, rows)));
    if (bands <= 1) {
        work(0, rows);
        return;
    }
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(bands);
    for (int b = 0; b < bands; ++b)
        ranges.emplace_back(int(static_cast<long long>(rows) * b / bands), int(static_cast<long long>(rows) * (b + 1) / bands));
    QtConcurrent::blockingMap(ranges, [&work](const std::pair<int, int>& r) { work(r.first, r.second); });
}

} // namespace vellumo
