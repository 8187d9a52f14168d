#pragma once

// The end of a test or bench program, after its QApplication is gone: it returns once no thread
// of a QThreadPool is left in the process.
//
// Qt starts its threads detached, so QThread::wait (and with it QThreadPool::waitForDone, which
// the application's destructor calls for Qt's shared pool) returns when the thread's work has
// ended but before the thread itself has: its thread-specific clean-up, which frees Qt's record
// of the thread, runs after that. Qt's raster engine spreads large fills over its shared pool, so
// every program that paints has such threads; one still in that clean-up when the program exits
// was reported by LeakSanitizer as 152 bytes leaked inside libQt6Core, now and then, more often on
// a loaded machine. Waiting for the threads themselves to be gone leaves nothing for it to find.

#include "support/hang_limit.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace navira::testing {

// The name Qt gives every thread a QThreadPool starts (at most 15 characters are kept).
inline constexpr const char *kPooledThreadName = "Thread (pooled)";
// The name of the thread a QNetworkAccessManager starts at its first HTTP request and ends when
// it goes ("QNetworkAccessManager thread", cut to 15 characters). It is as detached as the
// pooled ones.
inline constexpr const char *kNetworkThreadName = "QNetworkAccessM";

// Threads of this process of that name the system still runs (Linux lists them under /proc).
inline int threadCount(const std::string &wanted)
{
    int count = 0;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread that ended meanwhile has no name left to read.
        if (std::getline(comm, name) && name == wanted)
            ++count;
    }
    return count;
}
inline int pooledThreadCount()
{
    return threadCount(kPooledThreadName);
}

// Waits until no thread of that name is left, without turning any event loop; false at the hang
// limit.
inline bool waitUntilThreadsEnded(const std::string &name)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + kTaskTimeLimit;
    while (threadCount(name) > 0) {
        if (std::chrono::steady_clock::now() >= giveUpAt)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until no pooled thread is left, or gives up at the hang limit (a pool of ours that was
// never joined) and says so, leaving the verdict to LeakSanitizer.
inline void waitUntilPooledThreadsEnded()
{
    if (!waitUntilThreadsEnded(kPooledThreadName))
        std::fprintf(stderr,
                     "%d pooled thread(s) still run at exit: a pool nobody joined\n",
                     pooledThreadCount());
}

}  // namespace navira::testing
