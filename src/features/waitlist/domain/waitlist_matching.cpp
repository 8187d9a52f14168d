#include "features/waitlist/domain/waitlist_matching.h"

#include "features/waitlist/waitlist_texts.h"

#include <algorithm>

namespace navira {

namespace texts = waitlist_texts;

namespace {

struct WaitlistPreferences
{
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
    p.startMinute = minutesOfDay(entry.preferredTimeStart);
    p.endMinute = minutesOfDay(entry.preferredTimeEnd);
    p.wantedType = entry.preferredType ? entry.preferredType->trimmed().toUpper() : QString();
    p.wantedFrom = entry.wantedFrom;
    p.wantedUntil = entry.wantedUntil;
    p.therapistId = entry.preferredTherapistProfileId.value_or(QString());
    return p;
}

std::optional<WaitlistCandidate> candidateOf(const WaitlistPreferences &p,
                                             const BookableSlot &slot,
                                             Instant now,
                                             const QTimeZone &zone,
                                             bool includeNearMisses)
{
    if (slot.status != SlotStatus::free || slot.startAt <= now)
        return std::nullopt;
    if (p.wantedFrom && slot.startAt < *p.wantedFrom)
        return std::nullopt;
    if (p.wantedUntil && slot.startAt > *p.wantedUntil)
        return std::nullopt;
    // The clinic's wall clock decides the day and the hour, whatever the workstation's zone.
    const ZonedDateTime wall(slot.startAt, zone);
    WaitlistCandidate candidate{slot, wall, {}};
    if (!p.therapistId.isEmpty() && p.therapistId != slot.therapistProfileId)
        candidate.mismatches.push_back(WaitlistMismatch::therapist);
    const QString slotType = slot.appointmentType.toUpper();
    if (!p.wantedType.isEmpty() && slotType != u"BOTH" && slotType != p.wantedType)
        candidate.mismatches.push_back(WaitlistMismatch::appointmentType);
    // Qt numbers Monday 1 .. Sunday 7; the entry 0 .. 6.
    if (!p.weekdays.empty() && p.weekdays.count(wall.date().dayOfWeek() - 1) == 0)
        candidate.mismatches.push_back(WaitlistMismatch::weekday);
    const int minute = wall.minuteOfDay();
    if ((p.startMinute && minute < *p.startMinute) || (p.endMinute && minute >= *p.endMinute))
        candidate.mismatches.push_back(WaitlistMismatch::timeWindow);
    if (!candidate.isExactMatch() && !includeNearMisses)
        return std::nullopt;
    return candidate;
}

}  // namespace

QString waitlistMismatchLabelFa(WaitlistMismatch mismatch)
{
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
    std::vector<WaitlistCandidate> candidates;
    for (const BookableSlot &slot : cachedSlots) {
        if (std::optional<WaitlistCandidate> candidate
            = candidateOf(preferences, slot, now, clinicZone, includeNearMisses)) {
            candidates.push_back(std::move(*candidate));
        }
    }
    std::sort(candidates.begin(),
              candidates.end(),
              [](const WaitlistCandidate &a, const WaitlistCandidate &b) {
                  if (a.mismatches.size() != b.mismatches.size())
                      return a.mismatches.size() < b.mismatches.size();
                  if (a.slot.startAt != b.slot.startAt)
                      return a.slot.startAt < b.slot.startAt;
                  return a.slot.id < b.slot.id;
              });
    if (candidates.size() > std::size_t(kWaitlistMaxCandidates))
        candidates.resize(std::size_t(kWaitlistMaxCandidates));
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
        if (other.id == entry.id)
            return contenders;
        // An entry that holds an offer already waits for its own slot.
        if (other.status != u"ACTIVE" && other.status != u"CONTACTED")
            continue;
        if (!matchWaitlistCandidates(other, now, onlyThisSlot, clinicZone, false).empty())
            contenders.push_back(other);
    }
    return {};
}

WaitlistOfferExpiry resolveWaitlistOfferExpiry(int hours, Instant now, Instant slotStart)
{
    const Instant deadline = now + std::chrono::hours(hours);
    if (deadline > slotStart)
        return {true, slotStart};
    return {false, deadline};
}

}  // namespace navira
