#include "core/db/utc_iso_text.h"

#include <QDate>

namespace navira::db {

namespace {

// Writes `value` as `width` decimal digits, zero-padded, ending just before `end`.
void putDigits(char16_t *end, qint64 value, int width)
{
    for (int i = 0; i < width; ++i) {
        *--end = char16_t(u'0' + value % 10);
        value /= 10;
    }
}

}  // namespace

QString utcIsoText(Instant instant)
{
    const qint64 micros = instant.micros();
    const qint64 seconds = instant.toUnixSeconds();
    const qint64 fraction = micros - seconds * 1000000;
    const qint64 days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const qint64 secondOfDay = seconds - days * 86400;
    int year = 0;
    int month = 0;
    int day = 0;
    // 2440588 is the Julian day of 1970-01-01.
    QDate::fromJulianDay(2440588 + days).getDate(&year, &month, &day);
    if (year < 0 || year > 9999)
        return instant.toIso();  // outside what the fixed form holds
    // Read by every snapshot row twice, so it is built in place rather than through arg().
    const bool micro = fraction % 1000 != 0;
    QString text(micro ? 27 : 24, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    putDigits(out + 4, year, 4);
    out[4] = u'-';
    putDigits(out + 7, month, 2);
    out[7] = u'-';
    putDigits(out + 10, day, 2);
    out[10] = u'T';
    putDigits(out + 13, secondOfDay / 3600, 2);
    out[13] = u':';
    putDigits(out + 16, secondOfDay / 60 % 60, 2);
    out[16] = u':';
    putDigits(out + 19, secondOfDay % 60, 2);
    out[19] = u'.';
    if (micro)
        putDigits(out + 26, fraction, 6);
    else
        putDigits(out + 23, fraction / 1000, 3);
    out[text.size() - 1] = u'Z';
    return text;
}

}  // namespace navira::db
