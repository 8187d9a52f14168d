#pragma once

// The process's resident memory now, in bytes (Linux: /proc/self/statm).

#include <unistd.h>

#include <fstream>

namespace navira::bench {

inline long long currentResidentBytes()
{
    long long pages = 0;
    long long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace navira::bench
