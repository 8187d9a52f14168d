// Process start to the lock screen painted, beside an empty Qt Widgets window started the same
// way (both on the offscreen platform, each with a support folder of its own): the time from
// spawning the child to the line it prints after its first paint. After the timed runs, one more
// child of each kind is left to settle and its resident memory (VmRSS) is reported as a counter.
//
// The desk is expected within twice the empty window; the summary line after the table gives
// the ratio of the two means.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using StartupClock = std::chrono::steady_clock;

// How long a started child is left alone before its resident memory is read.
constexpr std::chrono::seconds kSettleTime{3};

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
    long residentKiB() const
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string key;
        while (status >> key) {
            if (key == "VmRSS:") {
                long kib = -1;
                status >> kib;
                return kib;
            }
            std::getline(status, key);
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    StartupClock::time_point m_started;
};

struct StartupMeans
{
    double desk = 0;
    double emptyWindow = 0;
};

StartupMeans &startupMeans()
{
    static StartupMeans means;
    return means;
}

void runStartup(benchmark::State &state, const char *program, double StartupMeans::*mean)
{
    QTemporaryDir home;
    QDir().mkpath(home.path() + QStringLiteral("/data"));
    QDir().mkpath(home.path() + QStringLiteral("/config"));
    // The first start writes the settings file: the timed starts are those of a workstation
    // that has run before.
    {
        ProbeChild first(program, home.path());
        if (!first.waitForPaint()) {
            state.SkipWithError("the child ended before its first paint");
            return;
        }
    }
    double total = 0;
    for (auto _ : state) {
        ProbeChild child(program, home.path());
        const std::optional<double> seconds = child.waitForPaint();
        if (!seconds) {
            state.SkipWithError("the child ended before its first paint");
            return;
        }
        state.SetIterationTime(*seconds);
        total += *seconds;
    }
    startupMeans().*mean = total / static_cast<double>(state.iterations());

    ProbeChild settled(program, home.path());
    if (!settled.waitForPaint()) {
        state.SkipWithError("the child ended before its first paint");
        return;
    }
    std::this_thread::sleep_for(kSettleTime);
    state.counters["idle_rss_MiB"] = static_cast<double>(settled.residentKiB()) / 1024.0;
}

void BM_StartToLockScreenPainted(benchmark::State &state)
{
    runStartup(state, NAVIRA_STARTUP_DESK_PROBE, &StartupMeans::desk);
}
BENCHMARK(BM_StartToLockScreenPainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

void BM_StartToEmptyWindowPainted(benchmark::State &state)
{
    runStartup(state, NAVIRA_STARTUP_EMPTY_WINDOW_PROBE, &StartupMeans::emptyWindow);
}
BENCHMARK(BM_StartToEmptyWindowPainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const StartupMeans &means = startupMeans();
    if (means.desk > 0 && means.emptyWindow > 0) {
        std::printf("lock screen painted / empty window painted: %.2fx (target: within 2x)\n",
                    means.desk / means.emptyWindow);
    }
    return 0;
}
