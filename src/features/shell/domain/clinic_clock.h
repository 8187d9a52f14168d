#pragma once

// What the clinic clock shows and when it next redraws, as plain functions of an instant and the
// clinic's zone, so the chip and the popover only lay them out.

#include "foundation/time/instant.h"

#include <QDate>
#include <QString>

#include <utility>

namespace navira {

// 20 ms after the epoch minute changes: late enough that the new minute is certainly showing.
inline constexpr qint64 kClockTickSlackMs = 20;

// The clinic's calendar date of `now` in `zone` (unknown names fall back to "Asia/Tehran").
QDate clinicWallDate(Instant now, const QString &zone);
// The clinic's hour and minute of `now` as two texts in Persian digits ("۰۹", "۰۵").
std::pair<QString, QString> clinicHm(Instant now, const QString &zone);
// Weekday name, the Jalali day, month name and year of a clinic date ("شنبه ۱ دی ۱۴۰۵").
QString clinicChipDateText(QDate clinicDate);
// The Jalali date of a clinic date without its weekday ("۱ دی ۱۴۰۵").
QString clinicJalaliDateText(QDate clinicDate);
QString clinicJalaliWeekday(QDate clinicDate);
// "Tuesday" and "22 December 2026", in Latin digits.
QString clinicEnglishWeekday(QDate clinicDate);
QString clinicGregorianDateText(QDate clinicDate);
// How long until 20 ms past the next epoch minute.
Duration clockMinuteTickDelay(Instant now);
// The front desk opened on that day: "/front-desk?date=YYYY-MM-DD".
QString frontDeskDayLocation(QDate date);

}  // namespace navira
