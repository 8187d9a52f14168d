/*
 * Turns cached JSON into slots, weekly windows and a freshness scope, and works out from them
 * which starts of a clinic day can be booked, shown or shaded. For one therapist, type and day,
 * published slots take precedence, and weekly windows are used only when none were published.
 * Instants are compared directly, but the day a slot belongs to is decided by the clinic's time
 * zone. The index groups slots by that day once and also carries the busy times, which the
 * overloads taking a plain slot list do not check. Band functions work in minutes of the clinic
 * day instead.
 */
#include "features/appointments/domain/slot_availability.h"

#include "core/time/zoned_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "foundation/json/json.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace navira {

namespace {

// An absent key and an explicit null look the same to callers. The pointer leads into `object`, so
// it is valid only while that object lives unchanged.
const Json *presentField(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

// Dates are lenient: a value that is not text, or text that does not read, counts as missing.
std::optional<Instant> dateField(const Json &object, const char *key)
{
    const Json *value = presentField(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return parseSlotInstant(json::qstring(value->get<std::string>()));
}

int roundedMinutes(double value)
{
    // Beyond a few days of minutes a value is nonsense; held there, never cast out of range.
    constexpr double kLimit = 1'000'000.0;
    // 45.5 becomes 46. NaN and infinities become 0, which both parsers then replace with the
    // default slot length.
    return int(std::lround(std::clamp(std::isfinite(value) ? value : 0.0, -kLimit, kLimit)));
}

// A missing or blank payload gives no value, which callers treat as no data. Text that is not JSON
// is different: the parse error passes through to the caller.
std::optional<Json> parseArrayOrObject(const std::optional<QString> &payload)
{
    if (!payload || payload->trimmed().isEmpty())
        return std::nullopt;
    return json::parse(*payload);
}

// The same instant can fall on different dates: 21:00 UTC is already 00:30 of the next day in a
// zone at +03:30. Day grouping and day filters both go through here so that they agree.
QDate wallDate(Instant instant, const QTimeZone &zone)
{
    return ZonedDateTime(instant, zone).date();
}

template<typename T>
void sortByStart(std::vector<T> &items)
{
    // Stable, so items with equal starts keep the order in which they came.
    std::stable_sort(
        items.begin(), items.end(), [](const T &a, const T &b) { return a.startAt < b.startAt; });
}

bool belongs(const BookableSlot &slot,
             const QString &therapistProfileId,
             const QString &appointmentType)
{
    return slot.therapistProfileId == therapistProfileId && slot.appointmentType == appointmentType;
}

// Carries the slot's id and version along, whereas a candidate derived from a weekly window has
// neither.
SlotCandidate candidateOf(const BookableSlot &slot)
{
    return {slot.startAt, slot.durationMinutes, slot.appointmentType, slot.id, slot.slotVersion};
}

DaySlotView viewOf(const BookableSlot &slot)
{
    return {slot.startAt,
            slot.durationMinutes,
            slot.status,
            slot.appointmentType,
            slot.id,
            slot.slotVersion};
}

// One question about one therapist, type and clinic day.
struct DayRequest
{
    QDate day;
    // The reference members borrow the caller's arguments, so a request must not outlive the call
    // that builds it.
    const QString &therapistProfileId;
    const QString &appointmentType;
    const std::vector<AvailabilityWindow> &windows;
    const QString &clinicTz;
    Instant now;
    // Null in the overloads that take a plain slot list; `taken` then answers false for every
    // start.
    const BusyIndex *busy = nullptr;

    bool taken(Instant start, int minutes) const
    {
        return busy && busy->covers(therapistProfileId, start, minutes);
    }
};

// Calls `take` with every start a weekly window gives on a clinic day (none when the window is
// for another weekday), stepped in elapsed time from its opening to its closing.
template<typename Take>
void forEachWindowStart(const AvailabilityWindow &window,
                        QDate day,
                        const QString &clinicTz,
                        Take take)
{
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday, so window weekday 0 is Monday and 6
    // is Sunday. A step of zero or less must be refused here, since the loop below would never
    // reach the closing.
    if (window.weekday != day.dayOfWeek() - 1 || window.slotMinutes <= 0)
        return;
    const QString dayKey = day.toString(Qt::ISODate);
    const auto opening = availabilityBoundary(dayKey, window.startMinute, clinicTz);
    const auto closing = availabilityBoundary(dayKey, window.endMinute, clinicTz, true);
    // A window whose opening or closing cannot be placed on this day gives no starts at all.
    if (!opening || !closing)
        return;
    const Duration step = std::chrono::minutes(window.slotMinutes);
    // Only sessions that fit completely are given. A window from 09:00 to 10:40 with 45 minutes
    // yields 09:00 and 09:45; 10:30 would end at 11:15 and is left out. A session ending exactly
    // at closing is kept.
    for (Instant t = *opening; t + step <= *closing; t += step)
        take(t);
}

// Gives the future starts of the matching windows without looking at busy times. The two callers
// treat those differently: one drops taken starts, the other shows them as booked.
std::vector<SlotCandidate> windowCandidates(const DayRequest &r)
{
    std::vector<SlotCandidate> candidates;
    for (const AvailabilityWindow &window : r.windows) {
        if (window.therapistProfileId != r.therapistProfileId
            || window.appointmentType != r.appointmentType)
            continue;
        forEachWindowStart(window, r.day, r.clinicTz, [&](Instant t) {
            // Strictly later than `now`, so a start at this very moment is no longer offered.
            if (t > r.now)
                candidates.push_back(
                    {t, window.slotMinutes, window.appointmentType, std::nullopt, std::nullopt});
        });
    }
    // The windows may come in any order, so their starts are put in order only after all are
    // collected.
    sortByStart(candidates);
    return candidates;
}

// One published slot of any status is enough to switch the weekly windows off. A day whose
// published slots are all booked therefore gives no candidates instead of falling back to the
// windows. On that branch the slot's own status decides; the busy times are checked only for
// window starts.
std::vector<SlotCandidate> candidatesOfDay(const std::vector<const BookableSlot *> &published,
                                           const DayRequest &r)
{
    if (published.empty()) {
        std::vector<SlotCandidate> candidates = windowCandidates(r);
        std::erase_if(candidates, [&](const SlotCandidate &c) {
            return r.taken(c.startAt, c.durationMinutes);
        });
        return candidates;
    }
    std::vector<SlotCandidate> candidates;
    for (const BookableSlot *slot : published)
        if (slot->status == SlotStatus::free && slot->startAt > r.now)
            candidates.push_back(candidateOf(*slot));
    sortByStart(candidates);
    return candidates;
}

// Follows the same choice of source as candidatesOfDay but keeps the starts that cannot be booked,
// each with its status, so the desk sees a full day.
std::vector<DaySlotView> viewsOfDay(const std::vector<const BookableSlot *> &published,
                                    const DayRequest &r)
{
    std::vector<DaySlotView> views;
    if (published.empty()) {
        // windowCandidates returns its starts sorted, so this branch needs no sort of its own.
        for (const SlotCandidate &c : windowCandidates(r))
            views.push_back(
                {c.startAt,
                 c.durationMinutes,
                 r.taken(c.startAt, c.durationMinutes) ? SlotStatus::booked : SlotStatus::free,
                 c.appointmentType,
                 c.slotId,
                 c.slotVersion});
        return views;
    }
    for (const BookableSlot *slot : published)
        if (slot->startAt > r.now)
            views.push_back(viewOf(*slot));
    sortByStart(views);
    return views;
}

// The slots the server published for the request's day: a walk over every slot.
std::vector<const BookableSlot *> publishedOf(const std::vector<BookableSlot> &cachedSlots,
                                              const DayRequest &r)
{
    // The pointers lead into `cachedSlots` and hold only while the caller's vector is alive and
    // unchanged.
    std::vector<const BookableSlot *> published;
    const QTimeZone zone = resolveLocation(r.clinicTz);
    for (const BookableSlot &slot : cachedSlots)
        if (belongs(slot, r.therapistProfileId, r.appointmentType)
            && wallDate(slot.startAt, zone) == r.day)
            published.push_back(&slot);
    return published;
}

// The same from the index: one lookup.
std::vector<const BookableSlot *> publishedOf(const SlotIndex &index, const DayRequest &r)
{
    std::vector<const BookableSlot *> published;
    // `day` returns a reference to the group stored in the index, so these addresses stay valid
    // after the loop.
    for (const BookableSlot &slot : index.day(r.therapistProfileId, r.appointmentType, r.day))
        published.push_back(&slot);
    return published;
}

// Gives one band per slot, unmerged and in input order. With `freeOnly` off, slots of every status
// count, blocked and held ones included.
std::vector<MinuteBand> slotBands(const std::vector<BookableSlot> &cachedSlots,
                                  const QString &therapistProfileId,
                                  QDate day,
                                  const QString &clinicTz,
                                  bool freeOnly)
{
    std::vector<MinuteBand> bands;
    const QTimeZone zone = resolveLocation(clinicTz);
    for (const BookableSlot &slot : cachedSlots) {
        if (slot.therapistProfileId != therapistProfileId
            || (freeOnly && slot.status != SlotStatus::free))
            continue;
        const ZonedDateTime start(slot.startAt, zone);
        if (start.date() != day)
            continue;
        const int first = start.minuteOfDay();
        const int length = slot.durationMinutes > 0 ? slot.durationMinutes : kDefaultSlotMinutes;
        // A band stops at midnight: a 60-minute slot at 23:30 starts at 1410 and ends at 1440
        // instead of 1470.
        bands.push_back({first, std::clamp(first + length, 0, 1440)});
    }
    return bands;
}

}  // namespace

// Builds two parallel lists per therapist: the starts in ascending order, and at each position the
// latest end seen so far. Times 09:00 to 12:00 and 10:00 to 10:30 give latest ends 12:00 and
// 12:00. `covers` depends on this order and on the lists having equal length.
BusyIndex::BusyIndex(std::vector<BusyTime> busy) : m_all(std::move(busy))
{
    std::vector<const BusyTime *> ordered;
    ordered.reserve(m_all.size());
    // Reads the member, because the parameter has already been moved from.
    for (const BusyTime &time : m_all)
        ordered.push_back(&time);
    std::stable_sort(ordered.begin(), ordered.end(), [](const BusyTime *a, const BusyTime *b) {
        return a->startAt < b->startAt;
    });
    for (const BusyTime *time : ordered) {
        Group &group = m_groups[time->therapistProfileId];
        group.starts.push_back(time->startAt);
        group.latestEnds.push_back(group.latestEnds.empty()
                                       ? time->endAt
                                       : std::max(group.latestEnds.back(), time->endAt));
    }
}

// Answers by binary search whether a session overlaps a busy time of the therapist. Touching is
// not overlapping: a busy time that starts at the session's end, or ends at its start, leaves the
// session free.
bool BusyIndex::covers(const QString &therapistProfileId,
                       Instant startAt,
                       int durationMinutes) const
{
    const auto group = m_groups.constFind(therapistProfileId);
    if (group == m_groups.cend())
        return false;
    // A length of zero or less is measured as the default slot length, so it still occupies time.
    const Instant endAt
        = startAt
          + std::chrono::minutes(durationMinutes > 0 ? durationMinutes : kDefaultSlotMinutes);
    // The times that start before the end; one of them overlaps when the latest of their ends
    // lies after the start.
    const auto before = std::lower_bound(group->starts.begin(), group->starts.end(), endAt);
    if (before == group->starts.begin())
        return false;
    // With busy times 09:00 to 12:00 and 10:00 to 10:30, a 45-minute session at 11:00 ends at
    // 11:45, so both start before its end. The latest end is 12:00, after 11:00, and the session
    // is covered. Looking at the last time alone, which ends at 10:30, would miss that.
    return group->latestEnds[std::size_t(before - group->starts.begin()) - 1] > startAt;
}

// Replaces the free or booked status by what the busy times say, in both directions: a booked slot
// that no busy time covers becomes free again.
std::vector<BookableSlot> withMirrorBookings(std::vector<BookableSlot> shown, const BusyIndex &busy)
{
    for (BookableSlot &slot : shown) {
        // Held, blocked and unknown slots keep their status, since busy times say nothing about
        // those.
        if (slot.status != SlotStatus::free && slot.status != SlotStatus::booked)
            continue;
        slot.status = busy.covers(slot.therapistProfileId, slot.startAt, slot.durationMinutes)
                          ? SlotStatus::booked
                          : SlotStatus::free;
    }
    return shown;
}

// The match is exact and case-sensitive. Missing or unfamiliar text becomes unknown, which is
// never offered as a candidate because only free slots are.
SlotStatus slotStatusFromWire(const std::optional<QString> &text)
{
    if (!text)
        return SlotStatus::unknown;
    if (*text == u"free")
        return SlotStatus::free;
    if (*text == u"held")
        return SlotStatus::held;
    if (*text == u"booked")
        return SlotStatus::booked;
    if (*text == u"blocked")
        return SlotStatus::blocked;
    return SlotStatus::unknown;
}

std::optional<Instant> parseSlotInstant(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The strict reader goes first; Qt's more general ISO reader is tried only for text it does
    // not accept.
    if (auto instant = Instant::parseIso(text))
        return instant;
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        return std::nullopt;
    // Qt gives text without an offset the local time of the machine. Reading the same clock time
    // as UTC makes a payload mean the same instant on every desk.
    if (value.timeSpec() == Qt::LocalTime)
        value = QDateTime(value.date(), value.time(), QTimeZone::utc());
    return Instant::fromDateTime(value);
}

// Only the first two pieces are read, so "09:30" and "09:30:00" both give 570. "24:00" gives 1440,
// the end of the day.
std::optional<int> parseClockMinutes(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(':'));
    if (pieces.size() < 2)
        return std::nullopt;
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = pieces[0].toInt(&hoursOk);
    const int minutes = pieces[1].toInt(&minutesOk);
    if (!hoursOk || !minutesOk)
        return std::nullopt;
    return hours * 60 + minutes;
}

// An incomplete element is skipped and the rest are kept, in payload order. Missing, blank or
// non-array payloads give an empty list.
std::vector<BookableSlot> parseBookableSlots(const std::optional<QString> &payload)
{
    std::vector<BookableSlot> cachedSlots;
    const std::optional<Json> value = parseArrayOrObject(payload);
    if (!value || !value->is_array())
        return cachedSlots;
    cachedSlots.reserve(value->size());
    for (const Json &o : *value) {
        if (!o.is_object())
            continue;
        // `slot_id` is preferred, and `id` is read only when it is absent.
        std::optional<QString> id = json::optional<QString>(o, "slot_id");
        if (!id)
            id = json::optional<QString>(o, "id");
        const auto therapist = json::optional<QString>(o, "therapist_profile_id");
        const auto start = dateField(o, "start_at");
        const auto end = dateField(o, "end_at");
        const auto duration = json::optional<double>(o, "duration_min");
        const auto status = json::optional<QString>(o, "status");
        const auto type = json::optional<QString>(o, "appointment_type");
        // A null version counts as absent, so the revision can stand in for it.
        const Json *version = presentField(o, "slot_version");
        if (!version)
            version = presentField(o, "server_revision");
        // The end is required even when a duration is given and the end is not otherwise used.
        if (!id || !therapist || !start || !end)
            continue;
        // The stated duration wins over the distance between start and end. Without one, the
        // distance is cut to whole minutes: 45 minutes 30 seconds gives 45.
        int minutes
            = duration
                  ? roundedMinutes(*duration)
                  : int(std::chrono::duration_cast<std::chrono::minutes>(*end - *start).count());
        if (minutes <= 0)
            minutes = kDefaultSlotMinutes;
        // The version is kept as text whatever its JSON kind: the string "7" and the number 7 both
        // become 7 as text. With neither field present it stays empty.
        QString versionText;
        if (version)
            versionText = version->is_string() ? json::qstring(version->get<std::string>())
                                               : json::qstring(json::dump(*version));
        cachedSlots.push_back({*id,
                               *therapist,
                               *start,
                               minutes,
                               slotStatusFromWire(status),
                               type.value_or(kDefaultAppointmentType),
                               versionText});
    }
    return cachedSlots;
}

// Reads weekly windows with the same leniency as the slots: an element lacking its therapist,
// weekday, start or end is skipped alone.
std::vector<AvailabilityWindow> parseAvailabilityWindows(const std::optional<QString> &payload)
{
    std::vector<AvailabilityWindow> windows;
    const std::optional<Json> value = parseArrayOrObject(payload);
    if (!value || !value->is_array())
        return windows;
    for (const Json &o : *value) {
        if (!o.is_object())
            continue;
        const auto therapist = json::optional<QString>(o, "therapist_profile_id");
        const auto weekday = json::optional<double>(o, "weekday");
        const auto startText = json::optional<QString>(o, "start_time");
        const auto endText = json::optional<QString>(o, "end_time");
        const auto duration = json::optional<double>(o, "duration_min");
        const auto type = json::optional<QString>(o, "appointment_type");
        if (!therapist || !weekday || !startText || !endText)
            continue;
        const auto startMinute = parseClockMinutes(*startText);
        const auto endMinute = parseClockMinutes(*endText);
        // A window must close later on the same day than it opens. One from 22:00 to 02:00 reads
        // as 1320 and 120 and is dropped.
        if (!startMinute || !endMinute || *endMinute <= *startMinute)
            continue;
        int minutes = duration ? roundedMinutes(*duration) : kDefaultSlotMinutes;
        if (minutes <= 0)
            minutes = kDefaultSlotMinutes;
        windows.push_back({*therapist,
                           int(std::trunc(*weekday)),
                           *startMinute,
                           *endMinute,
                           minutes,
                           type.value_or(kDefaultAppointmentType)});
    }
    return windows;
}

// Gives nothing unless the payload is an object with readable bounds and a readable `as_of`.
std::optional<AvailabilityScope> parseAvailabilityScope(const std::optional<QString> &payload)
{
    const std::optional<Json> value = parseArrayOrObject(payload);
    if (!value || !value->is_object())
        return std::nullopt;
    const auto from = dateField(*value, "from_at");
    const auto to = dateField(*value, "to_at");
    const auto asOf = dateField(*value, "as_of");
    const auto staleAfter = json::optional<double>(*value, "stale_after_minutes");
    // Checked for their kind only.
    (void)json::optional<double>(*value, "horizon_days");
    (void)json::optional<QString>(*value, "slot_set_version");
    // The bounds are not stored, but a scope without them is refused as incomplete.
    if (!from || !to || !asOf)
        return std::nullopt;
    return AvailabilityScope{*asOf,
                             staleAfter ? int(std::trunc(*staleAfter)) : kDefaultStaleAfterMinutes};
}

bool AvailabilityScope::isStale(Instant now) const
{
    // Elapsed time is cut to whole minutes and must exceed the limit. With a limit of 30, an age
    // of 30 minutes 59 seconds is still fresh and 31 minutes is stale.
    const auto elapsed = std::chrono::duration_cast<std::chrono::minutes>(now - asOf).count();
    return elapsed > staleAfterMinutes;
}

// Copies every slot into a group for its therapist, type and clinic date. The zone conversion
// happens once per slot here, so later day lookups need none.
SlotIndex::SlotIndex(const std::vector<BookableSlot> &cachedSlots,
                     const QString &clinicTz,
                     BusyIndex busy)
    : m_zoneName(clinicTz), m_busy(std::move(busy))
{
    const QTimeZone zone = resolveLocation(clinicTz);
    for (const BookableSlot &slot : cachedSlots)
        m_groups[Key{slot.therapistProfileId, slot.appointmentType, wallDate(slot.startAt, zone)}]
            .push_back(slot);
    // Iterating a Qt map or hash visits its values, so each group is sorted in place.
    for (auto &group : m_groups)
        sortByStart(group);
}

const std::vector<BookableSlot> &SlotIndex::day(const QString &therapistProfileId,
                                                const QString &appointmentType,
                                                QDate date) const
{
    // A function returning a reference needs an object that outlives the call, so all misses share
    // this one empty list.
    static const std::vector<BookableSlot> kNone;
    const auto found = m_groups.constFind(Key{therapistProfileId, appointmentType, date});
    return found == m_groups.cend() ? kNone : *found;
}

// The appointment type is part of the key and is not given here, so every group is visited instead
// of looked up. Each group is sorted, but groups are appended one after another, hence the final
// sort.
std::vector<BookableSlot> SlotIndex::therapistDay(const QString &therapistProfileId,
                                                  QDate date) const
{
    std::vector<BookableSlot> cachedSlots;
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it)
        if (it.key().therapist == therapistProfileId && it.key().date == date)
            cachedSlots.insert(cachedSlots.end(), it->begin(), it->end());
    sortByStart(cachedSlots);
    return cachedSlots;
}

std::vector<SlotCandidate> buildSlotCandidates(QDate day,
                                               const std::vector<BookableSlot> &cachedSlots,
                                               const QString &therapistProfileId,
                                               const QString &appointmentType,
                                               const std::vector<AvailabilityWindow> &windows,
                                               const QString &clinicTz,
                                               Instant now)
{
    // The null leaves busy times out: window starts are then offered even if a booking covers
    // them.
    const DayRequest r{day, therapistProfileId, appointmentType, windows, clinicTz, now, nullptr};
    return candidatesOfDay(publishedOf(cachedSlots, r), r);
}

std::vector<SlotCandidate> buildSlotCandidates(QDate day,
                                               const SlotIndex &index,
                                               const QString &therapistProfileId,
                                               const QString &appointmentType,
                                               const std::vector<AvailabilityWindow> &windows,
                                               Instant now)
{
    // The zone comes from the index, so the window boundaries are placed in the same zone that
    // grouped the slots into days.
    const DayRequest r{
        day, therapistProfileId, appointmentType, windows, index.clinicTz(), now, &index.busy()};
    return candidatesOfDay(publishedOf(index, r), r);
}

std::vector<DaySlotView> buildDaySlotViews(const QString &clinicTz,
                                           QDate day,
                                           const std::vector<BookableSlot> &cachedSlots,
                                           const QString &therapistProfileId,
                                           const QString &appointmentType,
                                           const std::vector<AvailabilityWindow> &windows,
                                           Instant now)
{
    // Without busy times, views derived from weekly windows all read free.
    const DayRequest r{day, therapistProfileId, appointmentType, windows, clinicTz, now, nullptr};
    return viewsOfDay(publishedOf(cachedSlots, r), r);
}

std::vector<DaySlotView> buildDaySlotViews(QDate day,
                                           const SlotIndex &index,
                                           const QString &therapistProfileId,
                                           const QString &appointmentType,
                                           const std::vector<AvailabilityWindow> &windows,
                                           Instant now)
{
    // Here a window start covered by a busy time is shown as booked.
    const DayRequest r{
        day, therapistProfileId, appointmentType, windows, index.clinicTz(), now, &index.busy()};
    return viewsOfDay(publishedOf(index, r), r);
}

// Everything that is not free counts as taken. A free, a held and an unknown view give 1 free and
// 2 taken.
DayAvailabilitySummary summarizeDaySlotViews(const std::vector<DaySlotView> &views)
{
    DayAvailabilitySummary summary;
    for (const DaySlotView &view : views)
        ++(view.status == SlotStatus::free ? summary.freeCount : summary.takenCount);
    return summary;
}

// Takes the plain slot list, so the taken count can only come from published slots.
DayAvailabilitySummary dayAvailabilitySummary(const QString &clinicTz,
                                              QDate day,
                                              const std::vector<BookableSlot> &cachedSlots,
                                              const QString &therapistProfileId,
                                              const QString &appointmentType,
                                              const std::vector<AvailabilityWindow> &windows,
                                              Instant now)
{
    return summarizeDaySlotViews(buildDaySlotViews(
        clinicTz, day, cachedSlots, therapistProfileId, appointmentType, windows, now));
}

// Joins bands that overlap or touch, so the result is in order with a gap between neighbours. 540
// to 585 and 585 to 630 become 540 to 630.
std::vector<MinuteBand> mergeBands(std::vector<MinuteBand> bands)
{
    std::stable_sort(bands.begin(), bands.end(), [](const MinuteBand &a, const MinuteBand &b) {
        return a.first < b.first;
    });
    std::vector<MinuteBand> merged;
    for (const MinuteBand &band : bands) {
        // Comparing with the last merged band alone is enough because the bands are sorted by
        // start. The maximum keeps a long band from being shortened by one lying inside it.
        if (!merged.empty() && band.first <= merged.back().end)
            merged.back().end = std::max(merged.back().end, band.end);
        else
            merged.push_back(band);
    }
    return merged;
}

// Covers all types of the therapist and every status. A free slot from 540 to 585 followed by a
// booked one to 630 gives one band, 540 to 630.
std::vector<MinuteBand> dayWorkingBands(const std::vector<BookableSlot> &cachedSlots,
                                        const QString &therapistProfileId,
                                        QDate day,
                                        const QString &clinicTz)
{
    return mergeBands(slotBands(cachedSlots, therapistProfileId, day, clinicTz, false));
}

// Counts free slots only; in the same example the band ends at 585.
std::vector<MinuteBand> dayAvailableBands(const std::vector<BookableSlot> &cachedSlots,
                                          const QString &therapistProfileId,
                                          QDate day,
                                          const QString &clinicTz)
{
    return mergeBands(slotBands(cachedSlots, therapistProfileId, day, clinicTz, true));
}

// Adds window-derived free slots for each pair of therapist and type that has no published slot.
// The slots passed in must already be those of `day`, as they are not filtered here. Starts that
// have passed are included, since shading covers the whole day.
std::vector<BookableSlot> dayShadingSlots(QDate day,
                                          std::vector<BookableSlot> publishedDaySlots,
                                          const std::vector<AvailabilityWindow> &windows,
                                          const QString &clinicTz)
{
    QSet<std::pair<QString, QString>> published;
    for (const BookableSlot &slot : publishedDaySlots)
        published.insert({slot.therapistProfileId, slot.appointmentType});
    std::vector<BookableSlot> derived;
    for (const AvailabilityWindow &window : windows) {
        // The choice is made per pair: a published slot for one type leaves the therapist's
        // windows for other types in use.
        if (published.contains({window.therapistProfileId, window.appointmentType}))
            continue;
        forEachWindowStart(window, day, clinicTz, [&](Instant t) {
            // Derived slots have an empty id and version, which tells them apart from published
            // ones.
            derived.push_back({QString(),
                               window.therapistProfileId,
                               t,
                               window.slotMinutes,
                               SlotStatus::free,
                               window.appointmentType,
                               QString()});
        });
    }
    // Only the derived part is sorted. It follows the published slots, so the combined list is not
    // in order of start.
    sortByStart(derived);
    publishedDaySlots.insert(publishedDaySlots.end(), derived.begin(), derived.end());
    return publishedDaySlots;
}

// Marks a slot blocked when a blocked time of its therapist falls on its clinic day and meets it.
// This overrides whatever status the slot had.
std::vector<BookableSlot> withBlockedTimes(std::vector<BookableSlot> shown,
                                           const std::vector<BlockedTime> &blocked,
                                           const QString &clinicTz)
{
    if (blocked.empty())
        return shown;
    const QTimeZone zone = resolveLocation(clinicTz);
    for (BookableSlot &slot : shown) {
        const ZonedDateTime start(slot.startAt, zone);
        const int first = start.minuteOfDay();
        const int length = slot.durationMinutes > 0 ? slot.durationMinutes : kDefaultSlotMinutes;
        for (const BlockedTime &time : blocked) {
            if (time.therapistProfileId != slot.therapistProfileId || time.day != start.date())
                continue;
            // A blocked time without a band covers the whole day. Otherwise the two must share at
            // least a minute: a slot from 540 to 585 is untouched by a band from 585 to 600 but
            // blocked by one from 580.
            if (!time.band || (first < time.band->end && time.band->first < first + length)) {
                slot.status = SlotStatus::blocked;
                break;
            }
        }
    }
    return shown;
}

}  // namespace navira
