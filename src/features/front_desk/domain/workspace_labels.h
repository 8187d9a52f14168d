#pragma once

#include <QDate>
#include <QString>

namespace navira {

// "<weekday> <Jalali day> <Jalali month>", Persian digits: "شنبه ۱۰ اسفند".
QString jalaliDayLabelNoYear(QDate date);
// The first day's label, " — " and the label of six days later.
QString jalaliWeekRangeLabelNoYear(QDate weekStart);

}  // namespace navira
