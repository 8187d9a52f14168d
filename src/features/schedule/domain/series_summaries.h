#pragma once

// The short texts around treatment series: the reminder of a series kept while the network was
// down, and the lines under the toasts of a created and of a cancelled series. The separator is
// "، ".

#include <QString>

namespace navira {

// The reminder of a stored series: its session count, then the patient and the therapist
// when their names are not blank.
QString seriesDraftPrompt(int sessionCount,
                          const QString &patientName,
                          const QString &therapistName);
// The booked count, and what was not booked of the requested count when fewer were.
QString seriesCommitSummary(int bookedCount, int requestedCount);
// The cancelled count, and the untouched count when some were left untouched.
QString seriesCancelSummary(int cancelledCount, int untouchedCount);

}  // namespace navira
