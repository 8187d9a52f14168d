#include "core/time/zoned_date_time.h"

namespace navira {

namespace {

constexpr qint64 kMicrosPerDayZoned = 86400000000LL;
constexpr qint64 kJulianDayOfEpochZoned = 2440588;

qint64 floorDivZoned(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

int zoneOffsetAt(const QTimeZone &zone, Instant instant)
{
    if (!zone.isValid())
        return 0;
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(instant.toMillis(), Qt::UTC));
}

ZonedDateTime::ZonedDateTime() : ZonedDateTime(Instant(), QTimeZone::utc()) {}

ZonedDateTime::ZonedDateTime(Instant instant, const QTimeZone &zone)
    : m_instant(instant), m_zone(zone), m_offsetSeconds(zoneOffsetAt(zone, instant))
{
    const qint64 wall = instant.micros() + qint64(m_offsetSeconds) * 1000000;
    const qint64 days = floorDivZoned(wall, kMicrosPerDayZoned);
    m_date = QDate::fromJulianDay(days + kJulianDayOfEpochZoned);
    m_microOfDay = wall - days * kMicrosPerDayZoned;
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
