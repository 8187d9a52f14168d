#pragma once

// Which cached free slots suit a waitlist entry, and how the others miss it: the slot's start is
// judged on the clinic's wall clock (its zone, not the workstation's), the candidates are ranked
// (fewest misses, earliest start, slot identifier) and capped at 24. Also the entries ahead in
// the queue that a slot would suit exactly, and the deadline of an offer, never after the slot's
// start. Pure: the callers hand in the slots, the entries, the zone and "now".

#include "core/time/zoned_date_time.h"
#include "features/appointments/domain/slot_availability.h"
#include "features/waitlist/domain/waitlist_entry.h"
#include "foundation/time/instant.h"

#include <QString>
#include <QTimeZone>

#include <array>
#include <optional>
#include <vector>

namespace navira {

enum class WaitlistMismatch { therapist, weekday, timeWindow, appointmentType };

QString waitlistMismatchLabelFa(WaitlistMismatch mismatch);

struct WaitlistCandidate
{
    BookableSlot slot;
    // The slot's start in the clinic zone.
    ZonedDateTime startAtLocal;
    // In the order found: therapist, appointment type, weekday, time window.
    std::vector<WaitlistMismatch> mismatches;

    bool isExactMatch() const { return mismatches.empty(); }
    ZonedDateTime endAtLocal() const
    {
        return startAtLocal + std::chrono::minutes(slot.durationMinutes);
    }
    bool operator==(const WaitlistCandidate &) const = default;
};

inline constexpr int kWaitlistMaxCandidates = 24;
inline constexpr std::array<int, 4> kWaitlistOfferHours{2, 6, 24, 48};
inline constexpr int kWaitlistDefaultOfferHours = 24;

// The minute of the day of an "HH:mm" text; none for a missing text, one under 4 characters, one
// without ":" or with parts that are not integers. Not range-checked.
std::optional<int> minutesOfDay(const std::optional<QString> &text);

// At most 24 candidates, best first. Only free slots that start strictly after `now` and inside
// the entry's wanted dates; near misses only when asked for.
std::vector<WaitlistCandidate> matchWaitlistCandidates(const WaitlistEntry &entry,
                                                       Instant now,
                                                       const std::vector<BookableSlot> &cachedSlots,
                                                       const QTimeZone &clinicZone,
                                                       bool includeNearMisses = true);

// The entries ahead of `entry` in `activeEntries` (in list order) that are "ACTIVE" or
// "CONTACTED" and whom the candidate's slot suits exactly; empty when `entry` is not listed.
std::vector<WaitlistEntry> waitlistHigherPriorityContenders(
    const WaitlistCandidate &candidate,
    const WaitlistEntry &entry,
    Instant now,
    const std::vector<WaitlistEntry> &activeEntries,
    const QTimeZone &clinicZone);

struct WaitlistOfferExpiry
{
    bool capped = false;
    Instant deadline;
    bool operator==(const WaitlistOfferExpiry &) const = default;
};
// Now plus `hours`, or the slot's start when that comes first (capped).
WaitlistOfferExpiry resolveWaitlistOfferExpiry(int hours, Instant now, Instant slotStart);

}  // namespace navira
