#pragma once

// Bookable start times from what the server publishes: its cached slots, the therapists' weekly
// windows and how fresh both are. Where the server published any slot for a therapist, type and
// clinic day, those slots are the whole truth for that day; only a day it published nothing for
// is filled from the weekly windows. A start is offered only when it lies strictly after the
// server-corrected clock. Slots and windows are offers: whether a time is taken is the mirror's
// appointments' to say (BusyTime), so a move frees the time it left and takes the one it lands on
// at once, before the server publishes its slots again.

#include "foundation/time/instant.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace navira {

inline const QString kBookableSlotsCacheKey = QStringLiteral("data:bookable_slots");
inline const QString kAvailabilityWindowsCacheKey
    = QStringLiteral("data:therapist_availability_windows");
inline const QString kAvailabilityScopeCacheKey = QStringLiteral("data:availability_scope");

inline const QString kDefaultAppointmentType = QStringLiteral("IN_PERSON");
inline constexpr int kDefaultSlotMinutes = 45;
inline constexpr int kDefaultStaleAfterMinutes = 15;

enum class SlotStatus { free, held, booked, blocked, unknown };
// Exact, case-sensitive: "free", "held", "booked", "blocked"; anything else is unknown.
SlotStatus slotStatusFromWire(const std::optional<QString> &text);

struct BookableSlot
{
    QString id;
    QString therapistProfileId;
    Instant startAt;
    int durationMinutes = kDefaultSlotMinutes;
    SlotStatus status = SlotStatus::unknown;
    QString appointmentType;
    QString slotVersion;

    bool operator==(const BookableSlot &) const = default;
};

struct AvailabilityWindow
{
    QString therapistProfileId;
    int weekday = 0;  // 0 Monday … 6 Sunday
    int startMinute = 0;
    int endMinute = 0;
    int slotMinutes = kDefaultSlotMinutes;  // the length of each start and the step between them
    QString appointmentType;

    bool operator==(const AvailabilityWindow &) const = default;
};

struct AvailabilityScope
{
    Instant asOf;
    int staleAfterMinutes = kDefaultStaleAfterMinutes;

    bool operator==(const AvailabilityScope &) const = default;

    // More whole minutes than allowed have passed since asOf.
    bool isStale(Instant now) const;
};

struct SlotCandidate
{
    Instant startAt;
    int durationMinutes = 0;
    QString appointmentType;
    std::optional<QString> slotId;       // none for a start derived from a weekly window
    std::optional<QString> slotVersion;  // likewise

    bool operator==(const SlotCandidate &) const = default;
};

struct DaySlotView
{
    Instant startAt;
    int durationMinutes = 0;
    SlotStatus status = SlotStatus::free;
    QString appointmentType;
    std::optional<QString> slotId;
    std::optional<QString> slotVersion;

    bool operator==(const DaySlotView &) const = default;
    Instant endAt() const { return startAt + std::chrono::minutes(durationMinutes); }
};

struct DayAvailabilitySummary
{
    int freeCount = 0;
    int takenCount = 0;

    bool operator==(const DayAvailabilitySummary &) const = default;
};

// Minutes since the clinic day's midnight, end exclusive, within 0 … 1440.
struct MinuteBand
{
    int first = 0;
    int end = 0;

    bool operator==(const MinuteBand &) const = default;
};

// A time a therapist is taken by an appointment of the mirror, end exclusive.
struct BusyTime
{
    QString appointmentId;
    QString therapistProfileId;
    Instant startAt;
    Instant endAt;

    bool operator==(const BusyTime &) const = default;
};

// Busy times grouped by therapist, in start order, to ask many slots about.
class BusyIndex
{
public:
    BusyIndex() = default;
    explicit BusyIndex(std::vector<BusyTime> busy);

    // Whether one of the therapist's busy times overlaps [startAt, startAt + minutes); times that
    // only touch do not overlap.
    bool covers(const QString &therapistProfileId, Instant startAt, int durationMinutes) const;
    const std::vector<BusyTime> &all() const { return m_all; }

private:
    // Starts in order, and the latest end among the times up to each.
    struct Group
    {
        std::vector<Instant> starts;
        std::vector<Instant> latestEnds;
    };
    std::vector<BusyTime> m_all;
    QHash<QString, Group> m_groups;
};

// The slots with their taken state from the mirror: a free or booked slot is booked when an
// appointment of its therapist covers it and free otherwise; held, blocked and unknown ones stay.
std::vector<BookableSlot> withMirrorBookings(std::vector<BookableSlot> shown,
                                             const BusyIndex &busy);

// Parsing of the three cache payloads. A missing or blank payload, or one that is not an array
// (an object for the scope), gives nothing; an element that lacks a required value is dropped.
// Text that is not JSON, or a field of the wrong JSON kind, throws json::JsonError (the field is
// named, the value never).
//
// Date values ("start_at", "as_of", ...) are read from ISO-8601 text. A text without a zone
// designator is taken as UTC: the server speaks UTC, and reading it in the workstation's own zone
// would move every slot by that zone's offset.
std::vector<BookableSlot> parseBookableSlots(const std::optional<QString> &payload);
std::vector<AvailabilityWindow> parseAvailabilityWindows(const std::optional<QString> &payload);
std::optional<AvailabilityScope> parseAvailabilityScope(const std::optional<QString> &payload);
// A slot date value as above; none for an empty or unreadable text.
std::optional<Instant> parseSlotInstant(const QString &text);
// "HH:MM" (further ":" pieces ignored, values not range-checked) to hours × 60 + minutes.
std::optional<int> parseClockMinutes(const QString &text);

// The cached slots grouped once by therapist, appointment type and clinic date, each group in
// start order, so that asking for one day is a lookup rather than a walk over every slot.
class SlotIndex
{
public:
    SlotIndex() = default;
    // `busy`: the mirror's taken times, which mark the starts of the weekly windows as booked.
    SlotIndex(const std::vector<BookableSlot> &cachedSlots,
              const QString &clinicTz,
              BusyIndex busy = {});

    const QString &clinicTz() const { return m_zoneName; }
    const BusyIndex &busy() const { return m_busy; }
    // The slots of one therapist, type and clinic date (empty: the server published none).
    const std::vector<BookableSlot> &day(const QString &therapistProfileId,
                                         const QString &appointmentType,
                                         QDate date) const;
    // Every slot of a therapist (any type) on a clinic date, in start order.
    std::vector<BookableSlot> therapistDay(const QString &therapistProfileId, QDate date) const;

private:
    struct Key
    {
        QString therapist;
        QString type;
        QDate date;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.therapist, key.type, key.date.toJulianDay());
    }

    QString m_zoneName;
    QHash<Key, std::vector<BookableSlot>> m_groups;
    BusyIndex m_busy;
};

// The bookable starts of one therapist, type and clinic day, by start. Server slots decide a
// day they published (free ones after `now`); otherwise each matching weekly window is stepped
// in elapsed time from its opening to its closing, so a daylight-saving change inside a window
// shifts the wall-clock starts with it. Over an index, a window's start that one of the index's
// busy times covers is not bookable.
std::vector<SlotCandidate> buildSlotCandidates(QDate day,
                                               const std::vector<BookableSlot> &cachedSlots,
                                               const QString &therapistProfileId,
                                               const QString &appointmentType,
                                               const std::vector<AvailabilityWindow> &windows,
                                               const QString &clinicTz,
                                               Instant now);
// The same over an index (built in the same zone).
std::vector<SlotCandidate> buildSlotCandidates(QDate day,
                                               const SlotIndex &index,
                                               const QString &therapistProfileId,
                                               const QString &appointmentType,
                                               const std::vector<AvailabilityWindow> &windows,
                                               Instant now);

// The chips of the day's slot panel: every published slot still ahead with its status, or the
// window-derived starts as free chips (booked where one of the index's busy times covers them).
std::vector<DaySlotView> buildDaySlotViews(const QString &clinicTz,
                                           QDate day,
                                           const std::vector<BookableSlot> &cachedSlots,
                                           const QString &therapistProfileId,
                                           const QString &appointmentType,
                                           const std::vector<AvailabilityWindow> &windows,
                                           Instant now);
std::vector<DaySlotView> buildDaySlotViews(QDate day,
                                           const SlotIndex &index,
                                           const QString &therapistProfileId,
                                           const QString &appointmentType,
                                           const std::vector<AvailabilityWindow> &windows,
                                           Instant now);
DayAvailabilitySummary summarizeDaySlotViews(const std::vector<DaySlotView> &views);
DayAvailabilitySummary dayAvailabilitySummary(const QString &clinicTz,
                                              QDate day,
                                              const std::vector<BookableSlot> &cachedSlots,
                                              const QString &therapistProfileId,
                                              const QString &appointmentType,
                                              const std::vector<AvailabilityWindow> &windows,
                                              Instant now);

// Merged minute bands of all of a therapist's slots on a clinic day, and of its free ones.
std::vector<MinuteBand> dayWorkingBands(const std::vector<BookableSlot> &cachedSlots,
                                        const QString &therapistProfileId,
                                        QDate day,
                                        const QString &clinicTz);
std::vector<MinuteBand> dayAvailableBands(const std::vector<BookableSlot> &cachedSlots,
                                          const QString &therapistProfileId,
                                          QDate day,
                                          const QString &clinicTz);
// Sorted by first minute; touching or overlapping bands become one.
std::vector<MinuteBand> mergeBands(std::vector<MinuteBand> bands);

// What the day grid shades on a clinic day, given the server's slots of that day: those slots,
// and for each therapist and type the server published nothing for, the starts of the weekly
// windows as free slots without an identifier (all of the day's, past ones too: the grid shades
// the whole day). A day the server published stays its own, as it is for booking.
std::vector<BookableSlot> dayShadingSlots(QDate day,
                                          std::vector<BookableSlot> publishedDaySlots,
                                          const std::vector<AvailabilityWindow> &windows,
                                          const QString &clinicTz);

// A time a therapist is kept from on a clinic day: the whole day, or a band of it.
struct BlockedTime
{
    QString therapistProfileId;
    QDate day;
    std::optional<MinuteBand> band;  // none: the whole day

    bool operator==(const BlockedTime &) const = default;
};

// The slots with every one that overlaps a blocked time of its therapist marked blocked, so a
// time blocked at the desk leaves the free shading before the server publishes its slots again.
std::vector<BookableSlot> withBlockedTimes(std::vector<BookableSlot> shown,
                                           const std::vector<BlockedTime> &blocked,
                                           const QString &clinicTz);

}  // namespace navira
