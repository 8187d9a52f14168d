#pragma once

// The short texts around treatment series: the reminder of a series kept while the network was
// down, and the lines under the toasts of a created and of a cancelled series. The separator is
// " ⸱ ".

#include <QString>

namespace navira {

// "دورهٔ ذخیره‌شدهٔ ۱۲ جلسه‌ای برای … با … حالا یک‌جا ثبت می‌شود."; a blank name leaves its
// part out.
QString seriesDraftPrompt(int sessionCount,
                          const QString &patientName,
                          const QString &therapistName);
// "۱۰ جلسه ثبت شد ⸱ ۲ جلسه از ۱۲ جلسهٔ درخواستی ثبت نشد"; the second part only when fewer were
// booked than requested.
QString seriesCommitSummary(int bookedCount, int requestedCount);
// "۵ جلسه لغو شد ⸱ ۲ جلسهٔ انجام‌شده یا نهایی دست‌نخورده ماند"; the second part only when
// some were left untouched.
QString seriesCancelSummary(int cancelledCount, int untouchedCount);

}  // namespace navira
