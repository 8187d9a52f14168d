/*
 * Finds the cached slots that suit a waitlist entry, and the entries ahead of it that the same
 * slot would suit. The entry's preferences are parsed once, then each slot passes a judge that
 * either drops it (not free, already started, outside the wanted dates) or marks which preferences
 * it misses. The light results are ranked, and only the few kept become full candidates with a
 * copied slot and a local time. The search for contenders runs the same matching on a single slot,
 * so both agree on what an exact match is. Offer deadlines are worked out separately.
 */
#include "features/waitlist/domain/waitlist_matching.h"

#include "features/waitlist/waitlist_texts.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace navira {

namespace texts = waitlist_texts;

namespace {

struct WaitlistPreferences
{
    // An empty or absent field means no preference, and a slot cannot miss it.
    std::set<int> weekdays;
    std::optional<int> startMinute;
    std::optional<int> endMinute;
    QString wantedType;
    std::optional<Instant> wantedFrom;
    std::optional<Instant> wantedUntil;
    QString therapistId;
};

WaitlistPreferences preferencesOf(const WaitlistEntry &entry)
{
    WaitlistPreferences p;
    p.weekdays = waitlistPreferredWeekdays(entry);
    // A time text that cannot be parsed becomes an absent limit, leaving that side of the window
    // open.
    p.startMinute = minutesOfDay(entry.preferredTimeStart);
    p.endMinute = minutesOfDay(entry.preferredTimeEnd);
    // Upper-cased once here, because the judge compares it with the slot's type in upper case.
    p.wantedType = entry.preferredType ? entry.preferredType->trimmed().toUpper() : QString();
    p.wantedFrom = entry.wantedFrom;
    p.wantedUntil = entry.wantedUntil;
    p.therapistId = entry.preferredTherapistProfileId.value_or(QString());
    return p;
}

// One bit per miss, in the order the candidate lists them.
enum MissBit : unsigned {
    // Ranking counts the set bits, so each kind of miss needs a bit of its own and all weigh the
    // same.
    missTherapist = 1U << 0,
    missType = 1U << 1,
    missWeekday = 1U << 2,
    missTime = 1U << 3,
};

// A slot that passed the filters, with its misses: the whole candidate (the slot copied, its
// wall clock) is made only for the few kept after ranking.
struct RankedSlot
{
    unsigned misses = 0;
    // Points into the caller's slot list, which must stay unchanged until the candidate has copied
    // the slot.
    const BookableSlot *slot = nullptr;
    // Kept from the judging so that the candidate's local time needs no second look at the zone's
    // rules.
    int offsetSeconds = 0;
};

// Every cached slot passes here on each rebuild of the entry's card: nothing in it allocates,
// and the zone's rules are read once per stretch between its transitions.
class SlotJudge
{
public:
    // The preferences are held by reference and must outlive the judge.
    SlotJudge(const WaitlistPreferences &p, Instant now, const QTimeZone &zone)
        : m_p(p), m_now(now), m_offsets(zone)
    {}

    std::optional<RankedSlot> judge(const BookableSlot &slot)
    {
        // These first checks drop the slot even when near misses are wanted. A slot starting
        // exactly now is already out, while one starting exactly on either wanted date limit stays
        // in.
        if (slot.status != SlotStatus::free || slot.startAt <= m_now)
            return std::nullopt;
        if (m_p.wantedFrom && slot.startAt < *m_p.wantedFrom)
            return std::nullopt;
        if (m_p.wantedUntil && slot.startAt > *m_p.wantedUntil)
            return std::nullopt;
        RankedSlot ranked;
        ranked.slot = &slot;
        if (!m_p.therapistId.isEmpty() && m_p.therapistId != slot.therapistProfileId)
            ranked.misses |= missTherapist;
        if (typeMisses(slot.appointmentType))
            ranked.misses |= missType;
        // The clinic's wall clock decides the day and the hour, whatever the workstation's zone.
        ranked.offsetSeconds = m_offsets.offsetAt(slot.startAt);
        const WallReading wall = wallReadingAt(slot.startAt, ranked.offsetSeconds);
        // Qt numbers Monday 1 .. Sunday 7; the entry 0 .. 6.
        if (!m_p.weekdays.empty() && m_p.weekdays.count(wall.date.dayOfWeek() - 1) == 0)
            ranked.misses |= missWeekday;
        // Microseconds since midnight, cut down to whole minutes: 09:30:59 gives 570.
        const int minute = int(wall.microOfDay / 60'000'000);
        // The start is inclusive and the end exclusive. For 12:00–16:00 (720 to 960) a slot at
        // 15:59 fits and one at 16:00 misses. Only the slot's start is judged, so one at 15:45
        // fits however long it lasts.
        if ((m_p.startMinute && minute < *m_p.startMinute)
            || (m_p.endMinute && minute >= *m_p.endMinute))
            ranked.misses |= missTime;
        return ranked;
    }

private:
    // The slots of a clinic name few types: the last one's verdict is kept.
    bool typeMisses(const QString &type)
    {
        if (m_p.wantedType.isEmpty())
            return false;
        // Compares the raw text, so the upper-casing runs only when the type changes from one slot
        // to the next. A slot of type "BOTH" suits every wanted type.
        if (!m_lastType || *m_lastType != type) {
            const QString upper = type.toUpper();
            m_lastType = type;
            m_lastTypeMisses = upper != u"BOTH" && upper != m_p.wantedType;
        }
        return m_lastTypeMisses;
    }

    const WaitlistPreferences &m_p;
    Instant m_now;
    ZoneOffsetSpan m_offsets;
    // Empty until the first type is judged, so even an empty type text gets its own verdict
    // instead of the initial false.
    std::optional<QString> m_lastType;
    bool m_lastTypeMisses = false;
};

WaitlistCandidate candidateOf(const RankedSlot &ranked, const QTimeZone &zone)
{
    // The slot is copied here, which frees the candidate from the lifetime of the cached list.
    WaitlistCandidate candidate{
        *ranked.slot, ZonedDateTime(ranked.slot->startAt, zone, ranked.offsetSeconds), {}};
    candidate.mismatches.reserve(std::size_t(std::popcount(ranked.misses)));
    if (ranked.misses & missTherapist)
        candidate.mismatches.push_back(WaitlistMismatch::therapist);
    if (ranked.misses & missType)
        candidate.mismatches.push_back(WaitlistMismatch::appointmentType);
    if (ranked.misses & missWeekday)
        candidate.mismatches.push_back(WaitlistMismatch::weekday);
    if (ranked.misses & missTime)
        candidate.mismatches.push_back(WaitlistMismatch::timeWindow);
    return candidate;
}

}  // namespace

QString waitlistMismatchLabelFa(WaitlistMismatch mismatch)
{
    // Without a default branch, a compiler that warns about unhandled enumerators can point at a
    // mismatch added without a label.
    switch (mismatch) {
        case WaitlistMismatch::therapist:
            return texts::kMismatchTherapist;
        case WaitlistMismatch::appointmentType:
            return texts::kMismatchType;
        case WaitlistMismatch::weekday:
            return texts::kMismatchWeekday;
        case WaitlistMismatch::timeWindow:
            return texts::kMismatchTime;
    }
    return QString();
}

std::optional<int> minutesOfDay(const std::optional<QString> &text)
{
    if (!text || text->size() < 4)
        return std::nullopt;
    // "09:30" gives 570, and "09:30:00" gives the same because parts after the second are ignored.
    // "25:00" passes as 1500, so callers must not assume a value below 1440.
    const QStringList parts = text->split(QLatin1Char(':'));
    if (parts.size() < 2)
        return std::nullopt;
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = parts[0].toInt(&hoursOk);
    const int minutes = parts[1].toInt(&minutesOk);
    if (!hoursOk || !minutesOk)
        return std::nullopt;
    return hours * 60 + minutes;
}

std::vector<WaitlistCandidate> matchWaitlistCandidates(const WaitlistEntry &entry,
                                                       Instant now,
                                                       const std::vector<BookableSlot> &cachedSlots,
                                                       const QTimeZone &clinicZone,
                                                       bool includeNearMisses)
{
    const WaitlistPreferences preferences = preferencesOf(entry);
    SlotJudge judge(preferences, now, clinicZone);
    std::vector<RankedSlot> ranked;
    for (const BookableSlot &slot : cachedSlots) {
        // Without near misses, slots with any miss are dropped before ranking, so they cannot take
        // up places under the cap.
        if (std::optional<RankedSlot> r = judge.judge(slot); r && (includeNearMisses || !r->misses))
            ranked.push_back(*r);
    }
    // Fewest misses, then the earliest start, then the slot's identifier.
    const auto before = [](const RankedSlot &a, const RankedSlot &b) {
        // Compares how many misses there are, not which: a wrong therapist ties with a wrong
        // weekday, and the earlier start then wins. The identifier settles equal starts, so the
        // order does not depend on the cache's order.
        if (const int fewer = std::popcount(a.misses), other = std::popcount(b.misses);
            fewer != other)
            return fewer < other;
        if (a.slot->startAt != b.slot->startAt)
            return a.slot->startAt < b.slot->startAt;
        return a.slot->id < b.slot->id;
    };
    const std::size_t kept = std::min(ranked.size(), std::size_t(kWaitlistMaxCandidates));
    // Sorts only the places that are kept: of 300 slots the best 24 end up in order, and the rest
    // stay unordered and are not read. The minimum above keeps the middle iterator within a
    // shorter list.
    std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(kept), ranked.end(), before);
    std::vector<WaitlistCandidate> candidates;
    candidates.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
        candidates.push_back(candidateOf(ranked[i], clinicZone));
    return candidates;
}

std::vector<WaitlistEntry> waitlistHigherPriorityContenders(
    const WaitlistCandidate &candidate,
    const WaitlistEntry &entry,
    Instant now,
    const std::vector<WaitlistEntry> &activeEntries,
    const QTimeZone &clinicZone)
{
    std::vector<WaitlistEntry> contenders;
    const std::vector<BookableSlot> onlyThisSlot{candidate.slot};
    for (const WaitlistEntry &other : activeEntries) {
        // Reaching the entry itself ends the search, so only those listed before it count. The
        // list must therefore already be in queue order.
        if (other.id == entry.id)
            return contenders;
        // An entry that holds an offer already waits for its own slot.
        if (other.status != u"ACTIVE" && other.status != u"CONTACTED")
            continue;
        // The last argument asks for exact matches only. The other entry's own wanted dates apply
        // as well, and a slot that has started by now yields no contenders.
        if (!matchWaitlistCandidates(other, now, onlyThisSlot, clinicZone, false).empty())
            contenders.push_back(other);
    }
    // Reached only when the entry was not in the list; whatever was collected is dropped, since
    // nothing can be said to be ahead of it.
    return {};
}

WaitlistOfferExpiry resolveWaitlistOfferExpiry(int hours, Instant now, Instant slotStart)
{
    // With 24 hours from 10:00 and a slot at 09:00 the next day, the deadline would fall an hour
    // after the start, so it becomes 09:00 and is marked as capped. A deadline equal to the start
    // is kept uncapped.
    const Instant deadline = now + std::chrono::hours(hours);
    if (deadline > slotStart)
        return {true, slotStart};
    return {false, deadline};
}

}  // namespace navira
