#pragma once

// What the editor benchmarks share: the busy 4x6 landscape print (1800 x
// 1200) of 40 elements: a photo background, 3 shadowed photo zones, 6
// ornaments, 10 stroked texts, 12 shapes among which a wavy line, 8 emoji;
// and the timing figures they print.

#include "document/Template.h"

#include <QElapsedTimer>

#include <time.h>

#include <algorithm>
#include <vector>

namespace vellumo::bench {

Template busyPrint();

inline double elapsedMs(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU time of the calling thread or of the whole process: on a machine
// shared with other work the wall clock also counts waiting for a core.
inline double cpuMs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Samples
{
    std::vector<double> samples;
    void add(double ms) { samples.push_back(ms); }
    double at(double share) const
    {
        if (samples.empty())
            return 0;
        std::vector<double> s = samples;
        std::sort(s.begin(), s.end());
        return s[std::min(s.size() - 1, size_t(share * double(s.size())))];
    }
    double max() const { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
};

} // namespace vellumo::bench
