// Process start to the lock screen painted, beside an empty Qt Widgets window started the same
// way (both on the offscreen platform, each with a support folder of its own): the time from
// spawning the child to the line it prints after its first paint. The two kinds of child start
// in turns within each round (which goes first alternates), so that a busy moment of the machine
// falls on both alike; the medians of the rounds and their ratio are reported. After the timed
// rounds come rounds of memory: in each, one child of each kind in turn (which goes first
// alternates) paints and is left alone to settle, then its resident memory (VmRSS) and
// proportional share (Pss) are read and it is ended; the medians of those rounds are reported as
// counters, with their ratios.
//
// The desk is expected within twice the empty window, in time and in memory.
#include "support/guarded_benchmark.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using StartupClock = std::chrono::steady_clock;

// How long a started child is left alone before its resident memory is read.
const std::chrono::seconds kSettleTime{navira::bench::sized(3, 1)};
// Rounds of memory readings; one reading alone moves with what the machine's page cache holds.
const int kMemoryRounds = navira::bench::sized(5, 1);

// One started child with its standard output on a pipe; ended with SIGKILL when it goes.
class ProbeChild
{
public:
    ProbeChild(const char *program, const QString &home)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

        const std::string platform = "QT_QPA_PLATFORM=offscreen";
        const std::string dataHome = "XDG_DATA_HOME=" + home.toStdString() + "/data";
        const std::string configHome = "XDG_CONFIG_HOME=" + home.toStdString() + "/config";
        std::vector<std::string> environment{platform, dataHome, configHome};
        for (char **entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("XDG_DATA_HOME=", 0) != 0
                && text.rfind("XDG_CONFIG_HOME=", 0) != 0)
                environment.push_back(text);
        }
        std::vector<char *> envp;
        for (std::string &text : environment)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string name = program;
        char *argv[] = {name.data(), nullptr};

        m_started = StartupClock::now();
        const int failed = posix_spawn(&m_pid, program, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        m_output = pipeEnds[0];
        if (failed != 0) {
            close(m_output);
            throw std::runtime_error(std::string("cannot start ") + program);
        }
    }
    ~ProbeChild()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        close(m_output);
    }
    ProbeChild(const ProbeChild &) = delete;
    ProbeChild &operator=(const ProbeChild &) = delete;

    // Seconds from the spawn to the "painted" line; none when the child ended without it.
    std::optional<double> waitForPaint()
    {
        std::string line;
        char c = 0;
        while (read(m_output, &c, 1) == 1) {
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            if (line == "painted")
                return std::chrono::duration<double>(StartupClock::now() - m_started).count();
            line.clear();
        }
        return std::nullopt;
    }

    // VmRSS of the child in KiB, or -1.
    long residentKiB() const { return statusField("status", "VmRSS:"); }
    // Its proportional set size (shared pages divided among their users) in KiB, or -1.
    long proportionalKiB() const { return statusField("smaps_rollup", "Pss:"); }

private:
    long statusField(const char *file, const std::string &field) const
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/" + file);
        std::string key;
        while (status >> key) {
            if (key == field) {
                long kib = -1;
                status >> kib;
                return kib;
            }
            std::getline(status, key);
        }
        return -1;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    StartupClock::time_point m_started;
};

// A home folder for the children of one kind, with the settings file its first start writes:
// the timed starts are those of a workstation that has run before.
class ProbeHome
{
public:
    explicit ProbeHome(const char *program) : m_program(program)
    {
        QDir().mkpath(m_home.path() + QStringLiteral("/data"));
        QDir().mkpath(m_home.path() + QStringLiteral("/config"));
        ProbeChild first(program, m_home.path());
        m_ready = first.waitForPaint().has_value();
    }
    bool ready() const { return m_ready; }
    std::optional<double> startOnce() const
    {
        ProbeChild child(m_program, m_home.path());
        return child.waitForPaint();
    }
    // VmRSS and Pss in KiB of a child of this kind left to settle after its first paint; none
    // when it ended without painting.
    std::optional<std::pair<long, long>> settledMemory() const
    {
        ProbeChild settled(m_program, m_home.path());
        if (!settled.waitForPaint())
            return std::nullopt;
        std::this_thread::sleep_for(kSettleTime);
        return std::pair{settled.residentKiB(), settled.proportionalKiB()};
    }

private:
    const char *m_program;
    QTemporaryDir m_home;
    bool m_ready = false;
};

double medianOf(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    const auto middle = samples.begin() + std::ptrdiff_t(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

void BM_StartToLockScreenBesideEmptyWindow(benchmark::State &state)
{
    const ProbeHome desk(NAVIRA_STARTUP_DESK_PROBE);
    const ProbeHome empty(NAVIRA_STARTUP_EMPTY_WINDOW_PROBE);
    if (!desk.ready() || !empty.ready()) {
        state.SkipWithError("a child ended before its first paint");
        return;
    }
    std::vector<double> deskStarts;
    std::vector<double> emptyStarts;
    bool deskFirst = true;
    for (auto _ : state) {
        std::optional<double> deskSeconds;
        std::optional<double> emptySeconds;
        if (deskFirst) {
            deskSeconds = desk.startOnce();
            emptySeconds = empty.startOnce();
        } else {
            emptySeconds = empty.startOnce();
            deskSeconds = desk.startOnce();
        }
        deskFirst = !deskFirst;
        if (!deskSeconds || !emptySeconds) {
            state.SkipWithError("a child ended before its first paint");
            return;
        }
        state.SetIterationTime(*deskSeconds);
        deskStarts.push_back(*deskSeconds * 1000.0);
        emptyStarts.push_back(*emptySeconds * 1000.0);
    }
    const double deskMedian = medianOf(deskStarts);
    const double emptyMedian = medianOf(emptyStarts);
    state.counters["desk_median_ms"] = deskMedian;
    state.counters["empty_median_ms"] = emptyMedian;
    state.counters["start_ratio"] = emptyMedian > 0 ? deskMedian / emptyMedian : 0;
    navira::bench::targetRatio(
        "start to the lock screen, median", state.counters["start_ratio"], 2);

    std::vector<double> deskRss;
    std::vector<double> deskPss;
    std::vector<double> emptyRss;
    std::vector<double> emptyPss;
    for (int round = 0; round < kMemoryRounds; ++round) {
        std::optional<std::pair<long, long>> deskMemory;
        std::optional<std::pair<long, long>> emptyMemory;
        if (round % 2 == 0) {
            deskMemory = desk.settledMemory();
            emptyMemory = empty.settledMemory();
        } else {
            emptyMemory = empty.settledMemory();
            deskMemory = desk.settledMemory();
        }
        if (!deskMemory || !emptyMemory) {
            state.SkipWithError("a child ended before its first paint");
            return;
        }
        deskRss.push_back(double(deskMemory->first) / 1024.0);
        deskPss.push_back(double(deskMemory->second) / 1024.0);
        emptyRss.push_back(double(emptyMemory->first) / 1024.0);
        emptyPss.push_back(double(emptyMemory->second) / 1024.0);
    }
    const double deskRssMedian = medianOf(deskRss);
    const double emptyRssMedian = medianOf(emptyRss);
    const double deskPssMedian = medianOf(deskPss);
    const double emptyPssMedian = medianOf(emptyPss);
    state.counters["desk_idle_rss_MiB"] = deskRssMedian;
    state.counters["empty_idle_rss_MiB"] = emptyRssMedian;
    state.counters["rss_ratio"] = emptyRssMedian > 0 ? deskRssMedian / emptyRssMedian : 0;
    state.counters["desk_idle_pss_MiB"] = deskPssMedian;
    state.counters["empty_idle_pss_MiB"] = emptyPssMedian;
    state.counters["pss_ratio"] = emptyPssMedian > 0 ? deskPssMedian / emptyPssMedian : 0;
    navira::bench::targetRatio("idle resident memory, median", state.counters["rss_ratio"], 2);
    navira::bench::targetRatio("idle proportional memory, median", state.counters["pss_ratio"], 2);
}
NAVIRA_BENCHMARK(BM_StartToLockScreenBesideEmptyWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(15));

}  // namespace

int main(int argc, char **argv)
{
    return navira::bench::runBenchmarks(argc, argv);
}
