/*
 * Turns instants and calendar dates into the Persian texts that users read. An instant is first
 * viewed in the zone of ServerTime::process(), and its wall date is then split into Jalali parts,
 * padded and put into Persian digits; a plain calendar date skips the zone step. The date
 * overloads meet in one local helper, which decides the padding and the empty text for an invalid
 * date. Clock times come from renderInZone(), while ages compare two instants and need no zone.
 */
#include "core/time/persian_date_time.h"

#include "core/l10n/persian_numerals.h"
#include "core/time/server_time.h"
#include "core/time/time_texts.h"
#include "core/time/zoned_wall_clock.h"

#include <QCalendar>

namespace navira {

namespace {

constexpr qint64 kMinuteMicrosAge = 60000000LL;
constexpr qint64 kHourMicrosAge = 3600000000LL;
constexpr qint64 kDayMicrosAge = 86400000000LL;

// 2024-03-20 becomes the parts 1403, 1, 1 and is padded to 1403/01/01 before its digits are
// replaced.
QString jalaliDateText(QDate date)
{
    if (!date.isValid())
        return {};
    const JalaliDate jalali = PersianDateTime::toJalali(date);
    return PersianNumerals::toPersian(QStringLiteral("%1/%2/%3")
                                          .arg(jalali.year, 4, 10, QLatin1Char('0'))
                                          .arg(jalali.month, 2, 10, QLatin1Char('0'))
                                          .arg(jalali.day, 2, 10, QLatin1Char('0')));
}

}  // namespace

QString scheduleCalendarSystemName(ScheduleCalendarSystem system)
{
    return system == ScheduleCalendarSystem::gregorian ? QStringLiteral("gregorian")
                                                       : QStringLiteral("jalali");
}

std::optional<ScheduleCalendarSystem> scheduleCalendarSystemFromName(QStringView name)
{
    if (name == u"jalali")
        return ScheduleCalendarSystem::jalali;
    if (name == u"gregorian")
        return ScheduleCalendarSystem::gregorian;
    return std::nullopt;
}

JalaliDate PersianDateTime::toJalali(QDate date)
{
    static const QCalendar jalali(QCalendar::System::Jalali);
    if (!date.isValid())
        return {};
    const QCalendar::YearMonthDay parts = jalali.partsFromDate(date);
    return JalaliDate{parts.year, parts.month, parts.day};
}

QString PersianDateTime::jalaliDate(Instant instant)
{
    return jalaliDateText(inServerZone(instant).date());
}

QString PersianDateTime::jalaliDate(const QDateTime &value, bool civil)
{
    if (civil)
        return jalaliDateText(value.date());
    // A value that gives no instant is passed on as a null QDate, so it ends as the same empty
    // text as an invalid date.
    const std::optional<Instant> instant = Instant::fromDateTime(value);
    return instant ? jalaliDate(*instant) : jalaliDateText(QDate());
}

QString PersianDateTime::jalaliDate(const ZonedDateTime &value, bool civil)
{
    return civil ? jalaliDateText(value.date()) : jalaliDate(value.instant());
}

QString PersianDateTime::jalaliDate(QDate date)
{
    return jalaliDateText(date);
}

QString PersianDateTime::timeHm(Instant instant)
{
    return renderInZone(instant, ServerTime::process().zoneName()).text;
}

QString PersianDateTime::jalaliDateTime(Instant instant)
{
    return jalaliDate(instant) + QLatin1Char(' ') + timeHm(instant);
}

QString PersianDateTime::jalaliDateTimeIsolated(Instant instant)
{
    return QChar(0x2066) + jalaliDate(instant) + QStringLiteral(" - ") + timeHm(instant)
           + QChar(0x2069);
}

QString PersianDateTime::relativeAge(Instant instant)
{
    return relativeAge(instant, serverNow().instant());
}

QString PersianDateTime::relativeAge(Instant instant, Instant now)
{
    // In microseconds, and negative when the instant lies after `now`; such a value also falls
    // under the first limit.
    const qint64 d = (now - instant).count();
    if (d < kMinuteMicrosAge)
        return time_texts::kJustNow;
    if (d < kHourMicrosAge)
        return PersianNumerals::toPersian(d / kMinuteMicrosAge) + time_texts::kMinutesAgoSuffix;
    // Tested before hours are assumed: 36 hours read as 1 day, and 23 hours 59 minutes as 23
    // hours, since the division drops the rest.
    if (d >= kDayMicrosAge)
        return PersianNumerals::toPersian(d / kDayMicrosAge) + time_texts::kDaysAgoSuffix;
    return PersianNumerals::toPersian(d / kHourMicrosAge) + time_texts::kHoursAgoSuffix;
}

}  // namespace navira
