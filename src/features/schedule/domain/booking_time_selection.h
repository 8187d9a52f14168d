#pragma once

// What the booking time picker hands its host: the chosen day, start time and length, with the
// server slot behind the choice when one was picked. The host keeps the last one it received;
// none means nothing valid is chosen and its save stays disabled.

#include "features/appointments/domain/slot_availability.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>
#include <vector>

namespace navira {

// `slot`: one of the day's bookable chips (the engine starts here); `free`: any start and length
// outside the therapist's schedule.
enum class BookingTimeMode { slot, free };

struct BookingTimeSelection
{
    QDate day;
    QTime time;  // hour and minute; in slot mode the picked chip's wall-clock start
    int minutes = 0;
    BookingTimeMode mode = BookingTimeMode::slot;
    std::optional<QString> slotId;       // none in free mode and for a window-derived chip
    std::optional<QString> slotVersion;  // likewise
    std::optional<Instant> slotStart;    // the picked chip's start; none in free mode
    QString clinicTz;

    bool operator==(const BookingTimeSelection &) const = default;

    // The picked chip's start in slot mode; otherwise the first instant at which the clinic
    // zone's wall clock shows `day` at `time`. A wall time that does not exist there (a
    // daylight-saving gap) throws TimeFormatException with the Persian message.
    Instant startAt() const;
    // Whether the start is one the desk made up rather than a server slot.
    bool isClientGeneratedSlot() const { return !slotId.has_value(); }
};

// "YYYY-MM-DD" and "HH:MM", ASCII digits, as the zoned wall-clock conversions read them.
QString bookingDayText(QDate day);
QString bookingClockText(QTime time);

// The instant of `day` at `time` (seconds ignored) in the zone; none inside a daylight-saving gap.
std::optional<Instant> bookingWallInstant(QDate day, QTime time, const QString &clinicTz);

// The first candidate whose start, read as wall clock in the zone, falls on `day` at the hour and
// minute of `time`.
std::optional<SlotCandidate> matchCandidateAt(const std::vector<SlotCandidate> &candidates,
                                              QDate day,
                                              QTime time,
                                              const QString &clinicTz);

// The free chips as candidates, in chip order.
std::vector<SlotCandidate> freeCandidatesOf(const std::vector<DaySlotView> &views);

}  // namespace navira
