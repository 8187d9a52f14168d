#pragma once

#include "foundation/time/instant.h"

#include <QtGlobal>

#include <array>
#include <chrono>

namespace navira {

// How long a failed push waits before it is due again, by the attempts made before the failed
// one: 1 s, 5 s, 15 s, 60 s, 300 s, then 900 s for the sixth and every later retry. No state.
class SyncRetryPolicy
{
public:
    // The failure that brings a row's attempts to this number blocks it instead of retrying.
    static constexpr qint64 kAttemptLimit = 32;

    static constexpr std::array<qint64, 6> kWaitSeconds = {1, 5, 15, 60, 300, 900};

    // Whether a failure of a row that had made `attemptsBefore` attempts when it was selected
    // blocks the row rather than scheduling a retry.
    static constexpr bool reachesAttemptLimit(qint64 attemptsBefore)
    {
        return attemptsBefore + 1 >= kAttemptLimit;
    }

    static Instant nextRetryAt(qint64 attempt, Instant from)
    {
        const qint64 index = qBound<qint64>(0, attempt, qint64(kWaitSeconds.size()) - 1);
        return from + std::chrono::seconds(kWaitSeconds[std::size_t(index)]);
    }
};

}  // namespace navira
