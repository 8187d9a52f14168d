#pragma once

// The measures every bench that stands beside a floor reports: the 95th percentile of its own
// samples, of the floor's, and their ratio.

#include "support/bench_targets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace navira::bench {

inline double millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

inline double percentile95(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}

// The middle sample (the upper of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    const auto middle = samples.begin() + std::ptrdiff_t(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

inline void reportBesideFloor(benchmark::State &state,
                              const std::vector<double> &measured,
                              const std::vector<double> &floors)
{
    const double p95 = percentile95(measured);
    const double floorP95 = percentile95(floors);
    state.counters["p95_ms"] = p95;
    state.counters["floor_p95_ms"] = floorP95;
    state.counters["ratio"] = floorP95 > 0 ? p95 / floorP95 : 0;
}

// The same, with the ratio held to `withinTimes` its floor as the target `name`.
inline void reportBesideFloor(benchmark::State &state,
                              const std::vector<double> &measured,
                              const std::vector<double> &floors,
                              const std::string &name,
                              double withinTimes)
{
    reportBesideFloor(state, measured, floors);
    targetRatio(name + " p95", state.counters["ratio"], withinTimes);
}

}  // namespace navira::bench
