#pragma once

#include "foundation/time/instant.h"

#include <chrono>
#include <functional>

namespace navira {

// How long the workstation waits before the next timed run: 30 s doubled for every run in a row
// that moved nothing, at most 300 s, spread by up to 20 % either way so that workstations do
// not call the server in step.
class AdaptiveSyncCadence
{
public:
    static constexpr std::chrono::seconds kBaseInterval{30};
    static constexpr std::chrono::seconds kMaxInterval{300};
    static constexpr double kJitterRatio = 0.2;

    // A uniform number in [0, 1); an ordinary generator is enough.
    using UniformSource = std::function<double()>;

    explicit AdaptiveSyncCadence(UniformSource uniform = {});

    // Whole milliseconds, never below one; a negative streak counts as none.
    Duration intervalFor(int idleStreak) const;
    // Before the jitter.
    static std::chrono::milliseconds baseIntervalFor(int idleStreak);

private:
    UniformSource m_uniform;
};

}  // namespace navira
