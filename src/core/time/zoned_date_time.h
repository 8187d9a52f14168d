#pragma once

#include "foundation/time/instant.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace navira {

// An instant viewed in one time zone: the instant itself (microseconds) and the wall clock that
// the zone shows for it. The wall fields are computed once from the zone's UTC offset at the
// instant, so they never depend on the workstation's own zone.
class ZonedDateTime
{
public:
    ZonedDateTime();  // the Unix epoch in UTC
    ZonedDateTime(Instant instant, const QTimeZone &zone);
    // With the zone's offset at the instant already known (ZoneOffsetSpan).
    ZonedDateTime(Instant instant, const QTimeZone &zone, int offsetSeconds);

    Instant instant() const { return m_instant; }
    const QTimeZone &zone() const { return m_zone; }
    bool isUtc() const;
    // Seconds east of UTC in force at the instant.
    int offsetFromUtc() const { return m_offsetSeconds; }

    QDate date() const { return m_date; }
    // The wall time to the millisecond.
    QTime time() const;
    int year() const { return m_date.year(); }
    int month() const { return m_date.month(); }
    int day() const { return m_date.day(); }
    int hour() const { return static_cast<int>(m_microOfDay / 3600000000LL); }
    int minute() const { return static_cast<int>(m_microOfDay / 60000000LL % 60); }
    int second() const { return static_cast<int>(m_microOfDay / 1000000LL % 60); }
    int microsecond() const { return static_cast<int>(m_microOfDay % 1000000LL); }
    int minuteOfDay() const { return hour() * 60 + minute(); }

    // The same instant as a QDateTime in this zone (milliseconds, floored).
    QDateTime toDateTime() const;
    ZonedDateTime toUtc() const;
    ZonedDateTime inZone(const QTimeZone &zone) const { return ZonedDateTime(m_instant, zone); }

    ZonedDateTime operator+(Duration d) const { return ZonedDateTime(m_instant + d, m_zone); }
    ZonedDateTime operator-(Duration d) const { return ZonedDateTime(m_instant - d, m_zone); }
    Duration operator-(const ZonedDateTime &other) const { return m_instant - other.m_instant; }

    // Same instant and same zone.
    bool operator==(const ZonedDateTime &other) const
    {
        return m_instant == other.m_instant && m_zone == other.m_zone;
    }

private:
    Instant m_instant;
    QTimeZone m_zone;
    int m_offsetSeconds = 0;
    QDate m_date;
    qint64 m_microOfDay = 0;
};

// What a wall clock set `offsetSeconds` east of UTC shows at an instant: the date and the
// microsecond of that day.
struct WallReading
{
    QDate date;
    qint64 microOfDay = 0;
};
WallReading wallReadingAt(Instant instant, int offsetSeconds);

// The zone's UTC offset in seconds at an instant; 0 for an invalid zone.
int zoneOffsetAt(const QTimeZone &zone, Instant instant);

// One zone's offsets read for many instants in a row (every cached slot of a list): the stretch
// between the zone's transitions around the last instant read is kept, so that the instants
// inside it skip the zone's rules, which cost far more than the rest of a wall clock reading.
class ZoneOffsetSpan
{
public:
    explicit ZoneOffsetSpan(QTimeZone zone);

    // The same as zoneOffsetAt(zone, instant) for the zone it was made with.
    int offsetAt(Instant instant);

private:
    QTimeZone m_zone;
    // The offset holds from m_fromMs up to, not including, m_untilMs (milliseconds since the
    // epoch); empty until the first reading.
    qint64 m_fromMs = 1;
    qint64 m_untilMs = 0;
    int m_offset = 0;
};

}  // namespace navira
