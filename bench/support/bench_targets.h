#pragma once

// The targets a bench holds its measures to. A benchmark records each measure beside its limit
// as it makes it (a later run of the same benchmark replaces the figure: the library may run a
// benchmark more than once to size it). At the end of a measuring run the program prints every
// target beside what it measured, met or missed, and fails naming each one missed. The smoke
// mode measures a tiny data set once or twice: its figures say nothing, so it prints and checks
// none.

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace navira::bench {

struct BenchTarget
{
    std::string name;
    double measured = 0;
    double limit = 0;
    std::string unit;  // "ms", "x its floor", ...

    bool met() const { return measured <= limit; }
};

inline std::vector<BenchTarget> &benchTargets()
{
    static std::vector<BenchTarget> targets;
    return targets;
}

// `name` measured `measured`, to stay at or under `limit` (in `unit`).
inline void target(const std::string &name, double measured, double limit, const std::string &unit)
{
    for (BenchTarget &known : benchTargets()) {
        if (known.name == name) {
            known.measured = measured;
            known.limit = limit;
            known.unit = unit;
            return;
        }
    }
    benchTargets().push_back({name, measured, limit, unit});
}

// A time at or under `limitMs` milliseconds.
inline void targetMillis(const std::string &name, double measuredMs, double limitMs)
{
    target(name, measuredMs, limitMs, "ms");
}

// A ratio to a floor measured in the same run, at or under `limit` times it.
inline void targetRatio(const std::string &name, double ratio, double limit)
{
    target(name, ratio, limit, "x its floor");
}

// A target between two benchmarks of the program timed by the library itself: `name` is the
// time per iteration of the benchmark `measured` beside that of `floor` (the fastest run of each
// when runs repeat), at or under `limit` times it. Checked once both have run (runBenchmarks
// hands their times to recordRunTime); nothing when either did not run.
struct RunRatioTarget
{
    std::string name;
    std::string measured;
    std::string floor;
    double limit = 0;
};

inline std::vector<RunRatioTarget> &runRatioTargets()
{
    static std::vector<RunRatioTarget> targets;
    return targets;
}

inline void targetRunRatio(const std::string &name,
                           const std::string &measured,
                           const std::string &floor,
                           double limit)
{
    runRatioTargets().push_back({name, measured, floor, limit});
}

inline std::vector<std::pair<std::string, double>> &runTimes()
{
    static std::vector<std::pair<std::string, double>> times;
    return times;
}

// The seconds per iteration of one run of a benchmark; the fastest run of a name is kept.
inline void recordRunTime(const std::string &benchmark, double secondsPerIteration)
{
    for (auto &[name, seconds] : runTimes()) {
        if (name == benchmark) {
            seconds = std::min(seconds, secondsPerIteration);
            return;
        }
    }
    runTimes().emplace_back(benchmark, secondsPerIteration);
}

// Prints each target with what it measured, met or missed, and the missed ones by name; the
// number missed. Nothing for a smoke run.
inline int reportBenchTargets(bool smokeRun)
{
    const auto timeOf = [](const std::string &benchmark) -> double {
        for (const auto &[name, seconds] : runTimes()) {
            if (name == benchmark)
                return seconds;
        }
        return -1;
    };
    for (const RunRatioTarget &ratio : runRatioTargets()) {
        const double measured = timeOf(ratio.measured);
        const double floor = timeOf(ratio.floor);
        if (measured >= 0 && floor > 0)
            targetRatio(ratio.name, measured / floor, ratio.limit);
    }
    if (smokeRun || benchTargets().empty())
        return 0;
    std::printf("\ntargets (measured, at most):\n");
    std::vector<std::string> missed;
    for (const BenchTarget &t : benchTargets()) {
        std::printf("  %-6s  %s: %.2f %s, at most %.2f %s\n",
                    t.met() ? "met" : "missed",
                    t.name.c_str(),
                    t.measured,
                    t.unit.c_str(),
                    t.limit,
                    t.unit.c_str());
        if (!t.met())
            missed.push_back(t.name);
    }
    if (missed.empty()) {
        std::printf("every target met\n");
    } else {
        std::printf("%zu target(s) missed:\n", missed.size());
        for (const std::string &name : missed)
            std::printf("  %s\n", name.c_str());
    }
    std::fflush(stdout);
    return int(missed.size());
}

}  // namespace navira::bench
