#pragma once

// The rules of the block-time dialog: where it starts, when its range may be sent, the line that
// tells what the block does, what it answers, and the last check in the clinic's zone before the
// block is written.

#include "features/appointments/domain/appointment_demo.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>
#include <vector>

namespace navira {

struct BlockTimeFormState
{
    QString therapistId;
    QDate date;
    QTime start;
    QTime end;
    bool allDay = false;
    QString reason;

    bool operator==(const BlockTimeFormState &) const = default;
};

// The preselected therapist (kept even when the list lacks it), else the first listed; the
// given day, else `today`; the given time, else 09:00; the end an hour later, at most 23:59.
BlockTimeFormState initialBlockTimeState(const std::vector<TherapistDemo> &therapists,
                                         const std::optional<QString> &therapistId,
                                         const std::optional<QDate> &day,
                                         const std::optional<QTime> &initialTime,
                                         QDate today);

// All day, or a start strictly before the end (by minute of day).
bool blockRangeValid(const BlockTimeFormState &state);

// The line under the dialog: the listed therapist's name, the Jalali date and the range (or the
// whole day) in Persian digits, and that the time then takes no new bookings.
QString blockConsequenceLine(const BlockTimeFormState &state,
                             const std::vector<TherapistDemo> &therapists);

// How much of the range has gone by on the clinic's wall clock (`today`, `now`): a block is
// written for a past time too, but the dialog says so first. A whole day that is today is not
// counted as partly past: closing the rest of today is what it is for.
enum class BlockTimePast { none, partly, wholly };
BlockTimePast blockTimePast(const BlockTimeFormState &state, QDate today, QTime now);

// "HH:MM" in ASCII digits.
QString blockClockText(QTime time);

// What the dialog answers.
struct BlockTimeInput
{
    QString therapistId;
    QDate date;
    QString start;
    QString end;
    bool allDay = false;
    // Trimmed; may be empty.
    QString reason;

    bool operator==(const BlockTimeInput &) const = default;
};

BlockTimeInput blockTimeInputOf(const BlockTimeFormState &state);

// Why the block cannot be written in the clinic's zone: a start or end that the zone's clock
// skips on that day, or an end not after the start; none when it can.
std::optional<QString> blockTimeRefusal(const BlockTimeInput &input, const QString &clinicZone);

}  // namespace navira
