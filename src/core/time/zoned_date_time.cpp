/*
 * Works out what a zone's wall clock shows at an instant, with integer arithmetic on microseconds;
 * QTimeZone is asked for the offset alone. The ZonedDateTime constructors all lead to the one that
 * takes an offset, which fills in the wall fields. ZoneOffsetSpan remembers the stretch around its
 * last reading, so offsetAt() changes the object and calls on one instance must not overlap.
 */
#include "core/time/zoned_date_time.h"

#include <limits>
#include <utility>

namespace navira {

namespace {

constexpr qint64 kMicrosPerDayZoned = 86400000000LL;
constexpr qint64 kJulianDayOfEpochZoned = 2440588;

// Rounds down for a positive `b`, where plain division rounds towards zero: -1 over a day's length
// gives -1, so the microsecond before the epoch belongs to the previous day.
qint64 floorDivZoned(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

WallReading wallReadingAt(Instant instant, int offsetSeconds)
{
    const qint64 wall = instant.micros() + qint64(offsetSeconds) * 1000000;
    const qint64 days = floorDivZoned(wall, kMicrosPerDayZoned);
    // Instant 0 with an offset of -3600 gives a wall of -3600000000, day -1 and 82800000000 within
    // it: 23:00 on 1969-12-31.
    return {QDate::fromJulianDay(days + kJulianDayOfEpochZoned), wall - days * kMicrosPerDayZoned};
}

int zoneOffsetAt(const QTimeZone &zone, Instant instant)
{
    if (!zone.isValid())
        return 0;
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(instant.toMillis(), Qt::UTC));
}

ZoneOffsetSpan::ZoneOffsetSpan(QTimeZone zone) : m_zone(std::move(zone)) {}

int ZoneOffsetSpan::offsetAt(Instant instant)
{
    const qint64 ms = instant.toMillis();
    if (ms >= m_fromMs && ms < m_untilMs)
        return m_offset;
    m_offset = zoneOffsetAt(m_zone, instant);
    // A stretch of one millisecond is stored first, so the early returns below leave a range that
    // is true for this reading.
    m_fromMs = ms;
    m_untilMs = ms + 1;
    if (!m_zone.isValid()) {
        m_fromMs = std::numeric_limits<qint64>::min();
        m_untilMs = std::numeric_limits<qint64>::max();
        return m_offset;
    }
    // A zone without transition data (a fixed offset, or a backend that cannot list them) is
    // read afresh each time.
    if (!m_zone.hasTransitions())
        return m_offset;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    // previousTransition() looks strictly before its argument; the added millisecond includes a
    // transition that falls exactly on `ms`.
    const QTimeZone::OffsetData before = m_zone.previousTransition(at.addMSecs(1));
    const QTimeZone::OffsetData after = m_zone.nextTransition(at);
    // The stretch is trusted only when the rules' last transition says the offset just read.
    if (before.atUtc.isValid() && before.offsetFromUtc != m_offset)
        return m_offset;
    m_fromMs = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch()
                                      : std::numeric_limits<qint64>::min();
    m_untilMs = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch()
                                      : std::numeric_limits<qint64>::max();
    // A stretch that does not contain the instant just read is dropped for the one-millisecond
    // range.
    if (m_fromMs > ms || m_untilMs <= ms) {
        m_fromMs = ms;
        m_untilMs = ms + 1;
    }
    return m_offset;
}

ZonedDateTime::ZonedDateTime() : ZonedDateTime(Instant(), QTimeZone::utc()) {}

ZonedDateTime::ZonedDateTime(Instant instant, const QTimeZone &zone)
    : ZonedDateTime(instant, zone, zoneOffsetAt(zone, instant))
{}

ZonedDateTime::ZonedDateTime(Instant instant, const QTimeZone &zone, int offsetSeconds)
    : m_instant(instant), m_zone(zone), m_offsetSeconds(offsetSeconds)
{
    const WallReading wall = wallReadingAt(instant, offsetSeconds);
    m_date = wall.date;
    m_microOfDay = wall.microOfDay;
}

bool ZonedDateTime::isUtc() const
{
    return m_zone == QTimeZone::utc();
}

QTime ZonedDateTime::time() const
{
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(m_microOfDay / 1000));
}

QDateTime ZonedDateTime::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(m_instant.toMillis(), m_zone);
}

ZonedDateTime ZonedDateTime::toUtc() const
{
    return ZonedDateTime(m_instant, QTimeZone::utc());
}

}  // namespace navira
