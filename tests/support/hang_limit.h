#pragma once

// How long a test waits for something that must happen (a task's end, a process's answer, a
// window shown) before calling it hung. A guard against hangs, not a speed target: under the
// sanitizers with two suites side by side a correct step has taken over ten seconds, and on a
// machine loaded several times over a correct start-up has taken more than a minute, so the
// guard is as generous as the composed desk's; a real hang is only reported later.

#include <chrono>

namespace navira::testing {

inline constexpr std::chrono::milliseconds kTaskTimeLimit = std::chrono::seconds(180);
// The same limit for Qt's waits, which take milliseconds as an int.
inline constexpr int kHangLimitMs = int(kTaskTimeLimit.count());

}  // namespace navira::testing
