/*
 * Assembles short Persian texts about treatment series from counts and names. Each text starts
 * with its main count in Persian digits, and optional parts are added only when they have
 * something to say.
 */
#include "features/schedule/domain/series_summaries.h"

#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "features/schedule/schedule_texts.h"

#include <QStringList>

namespace navira {

namespace {

const QString kSummarySeparator = l10n_texts::kJoin;

}  // namespace

QString seriesDraftPrompt(int sessionCount,
                          const QString &patientName,
                          const QString &therapistName)
{
    // Names are added as separate parts so that join puts one space between those present; leaving
    // out a blank name leaves no double space.
    QStringList parts{schedule_texts::kSeriesDraftSaved + PersianNumerals::toPersian(sessionCount)
                      + schedule_texts::kSeriesDraftSessions};
    if (!patientName.trimmed().isEmpty())
        parts << schedule_texts::kSeriesDraftFor + patientName.trimmed();
    if (!therapistName.trimmed().isEmpty())
        parts << schedule_texts::kSeriesDraftWith + therapistName.trimmed();
    return parts.join(QLatin1Char(' ')) + schedule_texts::kSeriesDraftNow;
}

QString seriesCommitSummary(int bookedCount, int requestedCount)
{
    QString text = PersianNumerals::toPersian(bookedCount) + schedule_texts::kSeriesBooked;
    // With 8 of 10 booked, the tail names 2 of 10 as not booked. When all were booked the text
    // stops at the count.
    if (bookedCount < requestedCount)
        text += kSummarySeparator + PersianNumerals::toPersian(requestedCount - bookedCount)
                + schedule_texts::kSeriesSessionsOf + PersianNumerals::toPersian(requestedCount)
                + schedule_texts::kSeriesNotBooked;
    return text;
}

QString seriesCancelSummary(int cancelledCount, int untouchedCount)
{
    QString text = PersianNumerals::toPersian(cancelledCount) + schedule_texts::kSeriesCancelled;
    // Zero untouched sessions add nothing, so a fully cancelled series shows just its count.
    if (untouchedCount != 0)
        text += kSummarySeparator + PersianNumerals::toPersian(untouchedCount)
                + schedule_texts::kSeriesUntouched;
    return text;
}

}  // namespace navira
