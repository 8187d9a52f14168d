#pragma once

// The one place where instants become the date and time texts users read: Jalali dates in
// Persian digits, 24-hour times and relative ages, always in the server (clinic) zone unless a
// value is a calendar date rather than an instant.

#include "core/time/zoned_date_time.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace navira {

// The calendars a month view can number its days in; jalali first.
enum class ScheduleCalendarSystem { jalali, gregorian };

// Stored and exchanged by value name: "jalali", "gregorian".
QString scheduleCalendarSystemName(ScheduleCalendarSystem system);
// The value whose name is exactly `name`, if any (callers choose their own fallback).
std::optional<ScheduleCalendarSystem> scheduleCalendarSystemFromName(QStringView name);

struct JalaliDate
{
    int year = 0;
    int month = 0;  // 1 (Farvardin) to 12 (Esfand)
    int day = 0;

    bool operator==(const JalaliDate &) const = default;
};

class PersianDateTime
{
public:
    // The Jalali parts of a Gregorian calendar date (an invalid date gives all zeros).
    static JalaliDate toJalali(QDate date);

    // "YYYY/MM/DD" in Persian digits (zeros padded before conversion); empty for an invalid
    // date or date-time.
    // An instant is first viewed in the server zone.
    static QString jalaliDate(Instant instant);
    // Without `civil` the value's instant is viewed in the server zone; with it, the value's
    // own year, month and day are used as they stand (birth dates, a chosen day).
    static QString jalaliDate(const QDateTime &value, bool civil = false);
    static QString jalaliDate(const ZonedDateTime &value, bool civil = false);
    // A calendar date is always used as it stands.
    static QString jalaliDate(QDate date);

    // HH:MM in Persian digits in the server zone; a wall time that occurs twice there carries
    // its UTC offset inside left-to-right isolates.
    static QString timeHm(Instant instant);
    // jalaliDate, one space, timeHm.
    static QString jalaliDateTime(Instant instant);
    // U+2066, jalaliDate, " - ", timeHm, U+2069.
    static QString jalaliDateTimeIsolated(Instant instant);
    // How long ago the instant was against serverNow(): "هم‌اکنون" under a minute or in
    // the future, else whole minutes, hours or days followed by their Persian suffix.
    static QString relativeAge(Instant instant);
    static QString relativeAge(Instant instant, Instant now);
};

}  // namespace navira
