/*
 * Judges time so that it never runs backwards, merges two copies of the lockout state, and
 * converts that state to and from JSON. Merging takes the stricter value field by field, so the
 * order of the two copies does not matter. Applying a change is different: it replaces counters,
 * which is how they can go down again, and merges only the time seen. Reading tolerates missing or
 * mistyped parts and leaves their defaults.
 */
#include "core/session/lockout_copy.h"

#include "core/db/utc_iso_text.h"

#include <algorithm>

namespace navira {

// With the mark at 10:00 and no set-back, a wall clock of 09:00 gives a set-back of one hour and
// the answer 10:00. At 09:05 on the wall the answer is then 10:05.
Instant judgeTime(TimeSeen &seen, Instant wall)
{
    Instant judged = wall + seen.setBack;
    if (judged < seen.mark) {
        // The clock went back: from here on it counts from the mark.
        seen.setBack += seen.mark - judged;
        judged = seen.mark;
    }
    seen.mark = judged;
    return judged;
}

TimeSeen laterTimeSeen(const TimeSeen &a, const TimeSeen &b)
{
    return {std::max(a.mark, b.mark), std::max(a.setBack, b.setBack)};
}

// Each field is compared on its own, so the result may equal neither input: 2 attempts of 9 in
// total and 3 of 7 give 3 of 9.
PinLockoutSnapshot largerLockout(const PinLockoutSnapshot &a, const PinLockoutSnapshot &b)
{
    PinLockoutSnapshot larger;
    larger.failedAttempts = std::max(a.failedAttempts, b.failedAttempts);
    larger.totalFailures = std::max(a.totalFailures, b.totalFailures);
    // A cooldown known to only one side still counts; a missing one never cancels it.
    if (a.blockedUntil && b.blockedUntil)
        larger.blockedUntil = std::max(*a.blockedUntil, *b.blockedUntil);
    else
        larger.blockedUntil = a.blockedUntil ? a.blockedUntil : b.blockedUntil;
    larger.requiresOnlineReset = a.requiresOnlineReset || b.requiresOnlineReset;
    return larger;
}

std::map<QString, PinLockoutSnapshot> largerLockouts(const std::map<QString, PinLockoutSnapshot> &a,
                                                     const std::map<QString, PinLockoutSnapshot> &b)
{
    std::map<QString, PinLockoutSnapshot> larger = a;
    // A user found only in `b` first gets a default entry here, which is then merged with b's
    // counters.
    for (const auto &[userId, lockout] : b)
        larger[userId] = largerLockout(larger[userId], lockout);
    return larger;
}

LockoutCopy applyLockoutChange(LockoutCopy copy, const LockoutCopyChange &change)
{
    if (change.pin)
        copy.pin = *change.pin;
    // Clean counters remove the user's entry instead of storing an empty one. Users the change
    // does not name keep theirs.
    for (const auto &[userId, lockout] : change.offline) {
        if (lockout == PinLockoutSnapshot{})
            copy.offline.erase(userId);
        else
            copy.offline[userId] = lockout;
    }
    copy.timeSeen = laterTimeSeen(copy.timeSeen, change.timeSeen);
    return copy;
}

namespace session_records {

Json toJson(const TimeSeen &seen)
{
    return Json{{"mark", json::utf8(db::utcIsoText(seen.mark))},
                {"set_back_us", qint64(seen.setBack.count())}};
}

TimeSeen readTimeSeen(const Json &value)
{
    TimeSeen seen;
    if (!value.is_object())
        return seen;
    const auto mark = value.find("mark");
    // Text that cannot be parsed gives the default Instant, the same as a missing mark.
    if (mark != value.end() && mark->is_string())
        seen.mark = Instant::parseIso(json::toQString(*mark)).value_or(Instant());
    const auto setBack = value.find("set_back_us");
    // A negative value counts as 0, in keeping with judgeTime, which only ever adds to the
    // set-back.
    if (setBack != value.end() && setBack->is_number_integer())
        seen.setBack = Duration(std::max<qint64>(0, setBack->get<qint64>()));
    return seen;
}

Json toJson(const LockoutCopy &copy)
{
    return Json{{"pin", toJson(copy.pin)},
                {"offline", toJson(copy.offline)},
                {"time_seen", toJson(copy.timeSeen)}};
}

LockoutCopy readLockoutCopy(const Json &value)
{
    LockoutCopy copy;
    if (!value.is_object())
        return copy;
    if (const auto pin = value.find("pin"); pin != value.end())
        copy.pin = readPinLockout(*pin);
    // An entry that is not an object is skipped by itself; the other users' counters are still
    // read.
    if (const auto offline = value.find("offline"); offline != value.end() && offline->is_object())
        for (auto it = offline->begin(); it != offline->end(); ++it)
            if (it.value().is_object())
                copy.offline[json::qstring(it.key())] = readPinLockout(it.value());
    if (const auto seen = value.find("time_seen"); seen != value.end())
        copy.timeSeen = readTimeSeen(*seen);
    return copy;
}

}  // namespace session_records

}  // namespace navira
