/*
 * Turns a count of idle runs into a randomised wait: the capped doubling comes first, the jitter
 * second.
 */
#include "core/sync_engine/adaptive_sync_cadence.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace navira {

AdaptiveSyncCadence::AdaptiveSyncCadence(UniformSource uniform) : m_uniform(std::move(uniform))
{
    if (!m_uniform) {
        auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
        // std::function needs a copyable target, so copies share one engine through the pointer.
        m_uniform = [engine] {
            return std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
        };
    }
}

std::chrono::milliseconds AdaptiveSyncCadence::baseIntervalFor(int idleStreak)
{
    const std::chrono::milliseconds max = kMaxInterval;
    std::chrono::milliseconds interval = kBaseInterval;
    // Doubling stops at the ceiling, so a streak of any length cannot overflow.
    for (int i = 0; i < idleStreak && interval < max; ++i)
        interval *= 2;
    // A streak of 4 doubles 30 s to 480 s, cut here to 300 s.
    return std::min(interval, max);
}

Duration AdaptiveSyncCadence::intervalFor(int idleStreak) const
{
    const double base = double(baseIntervalFor(idleStreak).count());
    // Draws of 0 and 0.5 give 0.8 and 1.0; a 300 s base can thus reach almost 360 s.
    const double factor = 1.0 + kJitterRatio * (2.0 * m_uniform() - 1.0);
    const auto millis = std::max<qint64>(1, qint64(std::llround(base * factor)));
    return std::chrono::milliseconds(millis);
}

}  // namespace navira
