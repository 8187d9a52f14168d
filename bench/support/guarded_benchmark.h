#pragma once

// What every bench program shares so that a run of all of them goes to the end: a benchmark
// that throws is reported as that benchmark's error (SkipWithError) and the program goes on to
// the next one, and a program with any failed benchmark exits non-zero once all have run.
//
// The smoke mode (NAVIRA_BENCH_SMOKE set to anything but 0) runs each benchmark a minimal number
// of times over a small data set: CI proves with it that every bench can finish, without paying
// for a measure it would not read.

#include "support/bench_targets.h"
#include "support/pooled_threads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace navira::bench {

inline bool smoke()
{
    static const bool on = [] {
        const char *value = std::getenv("NAVIRA_BENCH_SMOKE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return on;
}

// `full` in a measuring run, `small` in the smoke mode.
template<class T>
T sized(T full, T small)
{
    return smoke() ? small : full;
}

// A fixed iteration count, cut to two in the smoke mode: the first (cold) round and one after it.
inline benchmark::IterationCount iterations(benchmark::IterationCount count)
{
    return smoke() ? std::min<benchmark::IterationCount>(count, 2) : count;
}

// A minimum measuring time in seconds, next to nothing in the smoke mode.
inline double minTime(double seconds)
{
    return smoke() ? 0.001 : seconds;
}

inline int &failedRuns()
{
    static int count = 0;
    return count;
}

template<class Body>
void runGuarded(benchmark::State &state, Body &&body)
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception &error) {
        if (!state.error_occurred())
            state.SkipWithError((std::string("threw: ") + error.what()).c_str());
    } catch (...) {
        if (!state.error_occurred())
            state.SkipWithError("threw an exception of an unknown type");
    }
    if (state.error_occurred())
        ++failedRuns();
}

// benchmark::RegisterBenchmark with the guard around the benchmark; `args` follow the state in
// each call, as RegisterBenchmark passes them.
template<class Function, class... Args>
benchmark::internal::Benchmark *registerGuarded(const std::string &name,
                                                Function function,
                                                Args... args)
{
    return benchmark::RegisterBenchmark(name.c_str(), [function, args...](benchmark::State &state) {
        runGuarded(state, [&] { function(state, args...); });
    });
}

// The library's own report (as its flags choose it), which also hands each run's time per
// iteration to the targets between benchmarks (targetRunRatio).
class TimingReporter : public benchmark::BenchmarkReporter
{
public:
    // The library keeps the default report itself.
    TimingReporter() : m_display(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context &context) override
    {
        return m_display->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                recordRunTime(run.benchmark_name(),
                              run.real_accumulated_time / double(run.iterations));
        }
        m_display->ReportRuns(runs);
    }
    void Finalize() override { m_display->Finalize(); }

private:
    benchmark::BenchmarkReporter *m_display;
};

// Initialises the library (the smoke mode's tiny minimum time first, so a flag given on the
// command line still wins), runs the selected benchmarks and says whether all of them finished
// and, in a measuring run, met their targets (bench_targets.h).
// At exit, once main's QApplication is gone and before the leak check (registered before any of
// ours, so run after), it waits for the pooled threads' own clean-up, as the tests' main does.
inline int runBenchmarks(int argc, char **argv)
{
    std::atexit([] { navira::testing::waitUntilPooledThreadsEnded(); });
    static char smokeMinTime[] = "--benchmark_min_time=0.001";
    std::vector<char *> arguments(argv, argv + argc);
    if (smoke() && !arguments.empty())
        arguments.insert(arguments.begin() + 1, smokeMinTime);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const int missed = reportBenchTargets(smoke());
    if (failedRuns() > 0)
        std::fprintf(stderr, "%d benchmark run(s) failed\n", failedRuns());
    if (missed > 0)
        std::fprintf(stderr, "%d target(s) missed\n", missed);
    return failedRuns() > 0 || missed > 0 ? 1 : 0;
}

}  // namespace navira::bench

// BENCHMARK(function) with the guard.
#define NAVIRA_BENCHMARK(function) \
    BENCHMARK_PRIVATE_DECLARE(function) = ::navira::bench::registerGuarded(#function, function)

// BENCHMARK_MAIN() for programs that need nothing before the benchmarks run.
#define NAVIRA_BENCHMARK_MAIN()                            \
    int main(int argc, char **argv)                        \
    {                                                      \
        return ::navira::bench::runBenchmarks(argc, argv); \
    }                                                      \
    int main(int, char **)
