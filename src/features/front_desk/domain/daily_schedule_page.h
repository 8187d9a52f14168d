#pragma once

// The printed schedule of one clinic day: one table per therapist, every appointment of the day
// (cancelled ones too), as a self-contained right-to-left HTML page.

#include "features/appointments/domain/appointment_demo.h"

#include <QDate>
#include <QString>

#include <map>
#include <vector>

namespace navira {

// The status label of a stored status code on the printout; an unknown code as it is, an empty
// one as "—".
QString printedStatusLabel(const QString &rawStatus);

// The page. Groups by therapist (sorted by name, a therapist missing from `therapistNames`
// first under "—"), each by start. Every text from the data is escaped (& < > " '), so a name
// is never markup.
QString dailyScheduleHtml(const std::vector<AppointmentDemo> &appointments,
                          const QString &zone,
                          QDate day,
                          const QString &locationName,
                          const std::map<QString, QString> &therapistNames);

}  // namespace navira
