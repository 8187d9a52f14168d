#pragma once

// What keeps the lockout honest when the workstation's clock or its secret store is edited: the
// latest time the desk has seen, and a second copy of the lockout counters and of that time in
// the encrypted mirror. Each value is judged by the larger of its two copies, so deleting or
// editing one entry resets nothing.

#include "core/session/session_records.h"
#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QString>

#include <map>
#include <optional>

namespace navira {

// The latest time the desk has judged, and how far the wall clock has been seen to go back.
// Time is judged as the wall clock plus that set-back and never before the mark: a clock set back
// neither revives expired grants nor moves a cooldown's end away; from the mark, time goes on
// with the wall clock. The empty value judges the wall clock as it is.
struct TimeSeen
{
    Instant mark;
    Duration setBack{0};

    bool operator==(const TimeSeen &) const = default;
};

// The judged time of `wall`; moves the mark (and the set-back, when the clock went back) to it.
Instant judgeTime(TimeSeen &seen, Instant wall);
// The later mark and the larger set-back of two copies.
TimeSeen laterTimeSeen(const TimeSeen &a, const TimeSeen &b);

// The larger counters of two copies: each count's larger value, the later cooldown end, and the
// online reset when either requires it.
PinLockoutSnapshot largerLockout(const PinLockoutSnapshot &a, const PinLockoutSnapshot &b);
// Per account, the larger of the two copies' counters.
std::map<QString, PinLockoutSnapshot> largerLockouts(
    const std::map<QString, PinLockoutSnapshot> &a, const std::map<QString, PinLockoutSnapshot> &b);

// The mirror's copy: the PIN's counters, each saved account's, and the time seen.
struct LockoutCopy
{
    PinLockoutSnapshot pin;
    std::map<QString, PinLockoutSnapshot> offline;
    TimeSeen timeSeen;

    bool operator==(const LockoutCopy &) const = default;
};

// A change of the copy: the PIN's counters replaced when given, the named accounts' replaced (an
// empty snapshot removes the account), the time seen moved to the later of both.
struct LockoutCopyChange
{
    std::optional<PinLockoutSnapshot> pin;
    std::map<QString, PinLockoutSnapshot> offline;
    TimeSeen timeSeen;
};
LockoutCopy applyLockoutChange(LockoutCopy copy, const LockoutCopyChange &change);

namespace session_records {

// The time seen in the secret store.
inline constexpr const char *kTimeSeenEntry = "desk_time_seen_v1";

Json toJson(const TimeSeen &seen);
// Not an object, or a field of the wrong kind: the empty value for that field. A negative
// set-back cannot come from the desk and reads as none.
TimeSeen readTimeSeen(const Json &value);
Json toJson(const LockoutCopy &copy);
// Anything that is not an object reads as the empty copy; counters as readPinLockout reads them.
LockoutCopy readLockoutCopy(const Json &value);

}  // namespace session_records

}  // namespace navira
