/*
 * Converts instants to and from QDateTime and ISO text, using integer calendar arithmetic for the
 * text. parseIso() reads fixed columns, checks them, and turns the date into a day count with
 * daysFromCivilIso(); toIso() runs the other way through civilFromDaysIso(). The two helpers must
 * stay exact inverses, or text would not read back as the same instant.
 */
#include "foundation/time/instant.h"

#include <QTimeZone>

namespace navira {

namespace {

constexpr qint64 kMicrosPerSecondIso = 1000000;
constexpr qint64 kSecondsPerDayIso = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any year).
constexpr qint64 daysFromCivilIso(qint64 y, int m, int d)
{
    // Years are counted from 1 March, which puts the leap day at the end of a year; January and
    // February therefore belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // The shift by 399 makes negative years round down: January of year 0 has y = -1, giving era
    // -1 and yoe 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves day 0 to 1970-01-01: that date has era 4 and doe 135080, and 4 * 146097 +
    // 135080 = 719468.
    return era * 146097 + doe - 719468;
}

struct CivilDateIso
{
    qint64 year;
    int month;
    int day;
};

constexpr CivilDateIso civilFromDaysIso(qint64 z)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last term keeps the final day of an era,
    // 146096, in year 399: 145999 / 365 is 399, while 146000 / 365 would be 400.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March as 0, so 10 and 11 are January and February, which get their
    // year back below.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

constexpr bool isLeapIso(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int daysInMonthIso(qint64 y, int m)
{
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapIso(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` ASCII digits at `pos`; -1 when any is missing.
int readDigitsIso(QStringView text, qsizetype pos, int count)
{
    // parseIso() reads all its fields before checking any, so short text has to end here instead
    // of being indexed past its end.
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool charIsIso(QStringView text, qsizetype pos, char16_t expected)
{
    return pos < text.size() && text[pos].unicode() == expected;
}

}  // namespace

std::optional<Instant> Instant::fromDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return std::nullopt;
    return fromMillis(dateTime.toMSecsSinceEpoch());
}

QDateTime Instant::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(toMillis(), Qt::UTC);
}

std::optional<Instant> Instant::parseIso(QStringView text)
{
    const int year = readDigitsIso(text, 0, 4);
    const int month = readDigitsIso(text, 5, 2);
    const int day = readDigitsIso(text, 8, 2);
    const int hour = readDigitsIso(text, 11, 2);
    const int minute = readDigitsIso(text, 14, 2);
    const int second = readDigitsIso(text, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || !charIsIso(text, 4, u'-')
        || !charIsIso(text, 7, u'-') || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59 || !charIsIso(text, 13, u':') || !charIsIso(text, 16, u':'))
        return std::nullopt;
    // Relies on the month check above, because the month indexes the table of lengths.
    if (day > daysInMonthIso(year, month))
        return std::nullopt;
    const char16_t sep = text.size() > 10 ? text[10].unicode() : 0;
    if (sep != u'T' && sep != u't' && sep != u' ')
        return std::nullopt;

    qsizetype pos = 19;
    qint64 fraction = 0;
    if (charIsIso(text, pos, u'.')) {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9') {
            // Digits after the sixth are counted but dropped, so ".1234567" keeps 123456.
            if (digits < 6)
                fraction = fraction * 10 + (text[pos].unicode() - u'0');
            ++digits;
            ++pos;
        }
        if (digits < 1 || digits > 9)
            return std::nullopt;
        // Scales a short fraction up to microseconds: ".5" becomes 500000.
        for (int i = digits; i < 6; ++i)
            fraction *= 10;
    }

    qint64 offsetSeconds = 0;
    if (charIsIso(text, pos, u'Z') || charIsIso(text, pos, u'z')) {
        ++pos;
    } else if (charIsIso(text, pos, u'+') || charIsIso(text, pos, u'-')) {
        const int sign = text[pos].unicode() == u'-' ? -1 : 1;
        const int offHour = readDigitsIso(text, pos + 1, 2);
        int offMinute = -1;
        if (charIsIso(text, pos + 3, u':')) {
            offMinute = readDigitsIso(text, pos + 4, 2);
            pos += 6;
        } else {
            offMinute = readDigitsIso(text, pos + 3, 2);
            pos += 5;
        }
        if (offHour < 0 || offHour > 23 || offMinute < 0 || offMinute > 59)
            return std::nullopt;
        offsetSeconds = sign * (offHour * 3600 + offMinute * 60);
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    const qint64 days = daysFromCivilIso(year, month, day);
    // Subtracting the offset gives UTC: 1970-01-01T00:30:00+01:00 is 1800 - 3600 = -1800 seconds.
    const qint64 seconds
        = days * kSecondsPerDayIso + hour * 3600 + minute * 60 + second - offsetSeconds;
    return Instant(seconds * kMicrosPerSecondIso + fraction);
}

QString Instant::toIso() const
{
    const qint64 seconds = toUnixSeconds();
    // Never negative, because toUnixSeconds() floors: -1 microsecond is second -1 plus 999999,
    // written as 1969-12-31T23:59:59.999999Z.
    const qint64 fraction = m_micros - seconds * kMicrosPerSecondIso;
    const qint64 days = floorDivInstant(seconds, kSecondsPerDayIso);
    const qint64 secondOfDay = seconds - days * kSecondsPerDayIso;
    const CivilDateIso date = civilFromDaysIso(days);
    QString result = QStringLiteral("%1-%2-%3T%4:%5:%6")
                         .arg(date.year, 4, 10, QLatin1Char('0'))
                         .arg(date.month, 2, 10, QLatin1Char('0'))
                         .arg(date.day, 2, 10, QLatin1Char('0'))
                         .arg(secondOfDay / 3600, 2, 10, QLatin1Char('0'))
                         .arg(secondOfDay / 60 % 60, 2, 10, QLatin1Char('0'))
                         .arg(secondOfDay % 60, 2, 10, QLatin1Char('0'));
    if (fraction != 0)
        result += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    result += QLatin1Char('Z');
    return result;
}

}  // namespace navira
