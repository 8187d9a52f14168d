#pragma once

// The process's resident memory, read from /proc (Linux).

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace navira::bench {

inline long long currentResidentBytes()
{
    long long pages = 0;
    long long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A size field of /proc/self/status in KiB ("VmRSS:   1234 kB"): VmRSS for the resident set now,
// VmHWM for its high-water mark. Not getrusage's ru_maxrss: Linux keeps that across fork and
// exec, so a child started by a benchmark would report the benchmark's own resident set.
inline long long processStatusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0)
            return std::stoll(line.substr(length));
    }
    return 0;
}

}  // namespace navira::bench
