/*
 * Turns an instant and a clinic zone into the texts of the clinic clock, and works out the wait
 * until its next redraw. An instant first becomes a clinic date through clinicWallDate, and the
 * Jalali and Gregorian text functions then take that date, so the zone is applied in one place.
 */
#include "features/shell/domain/clinic_clock.h"

#include "core/l10n/persian_numerals.h"
#include "core/time/calendar_month.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "features/shell/shell_texts.h"

#include <QStringList>

namespace navira {

QDate clinicWallDate(Instant now, const QString &zone)
{
    const ZonedWallParts parts = zonedWallParts(now, zone);
    const QStringList pieces = parts.date.split(QLatin1Char('-'));
    // A date text that does not split into year, month and day falls back to the date of the
    // instant's own date-time, without the clinic zone.
    if (pieces.size() != 3)
        return now.toDateTime().date();
    return QDate(pieces[0].toInt(), pieces[1].toInt(), pieces[2].toInt());
}

std::pair<QString, QString> clinicHm(Instant now, const QString &zone)
{
    QString time = zonedWallParts(now, zone).time;
    if (time.isEmpty())
        time = QStringLiteral("00:00");
    const QStringList pieces = time.split(QLatin1Char(':'));
    const QString minutes = pieces.size() > 1 ? pieces[1] : QStringLiteral("00");
    return {PersianNumerals::toPersian(pieces[0]), PersianNumerals::toPersian(minutes)};
}

QString clinicJalaliWeekday(QDate clinicDate)
{
    return jalaliWeekdayName(clinicDate);
}

QString clinicJalaliDateText(QDate clinicDate)
{
    return jalaliDayMonthYearText(clinicDate);
}

QString clinicChipDateText(QDate clinicDate)
{
    return jalaliDayLabel(clinicDate);
}

QString clinicEnglishWeekday(QDate clinicDate)
{
    // QDate counts Monday as 1 and Sunday as 7, hence the minus one. The date must be valid, since
    // an invalid one has weekday 0.
    return shell_texts::kEnglishWeekdayNames[size_t(clinicDate.dayOfWeek() - 1)];
}

QString clinicGregorianDateText(QDate clinicDate)
{
    return QString::number(clinicDate.day()) + QLatin1Char(' ')
           + englishMonthNames()[size_t(clinicDate.month() - 1)] + QLatin1Char(' ')
           + QString::number(clinicDate.year());
}

Duration clockMinuteTickDelay(Instant now)
{
    constexpr qint64 kMinuteMs = 60000;
    // The second modulo keeps the remainder positive for instants before the epoch: -1 ms becomes
    // 59999. At 61500 ms the remainder is 1500, so the delay is 58520 ms; exactly on a minute it
    // is 60020.
    const qint64 intoMinute = ((now.toMillis() % kMinuteMs) + kMinuteMs) % kMinuteMs;
    return std::chrono::milliseconds(kMinuteMs - intoMinute + kClockTickSlackMs);
}

QString frontDeskDayLocation(QDate date)
{
    return QStringLiteral("/front-desk?date=%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace navira
