/*
 * Reads the system clock and cuts its time since the epoch to whole microseconds.
 */
#include "foundation/time/clock.h"

#include <chrono>

namespace navira {

Instant SystemClock::now() const
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return Instant::fromMicros(std::chrono::duration_cast<Duration>(since).count());
}

}  // namespace navira
