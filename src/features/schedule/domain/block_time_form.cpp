/*
 * Carries a block of a therapist's time from its first defaults to the last check before it is
 * written. The form state holds clock times that are compared by minute of the day;
 * blockTimeInputOf turns them into texts, and blockTimeRefusal reads those texts back as instants
 * in the clinic's zone. No function keeps state, and the current day and time come in from the
 * caller.
 */
#include "features/schedule/domain/block_time_form.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/persian_numerals.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "features/schedule/walk_in_texts.h"

#include <algorithm>
#include <chrono>

namespace navira {

namespace {

constexpr int kLastMinuteOfDay = 23 * 60 + 59;

int minuteOfDay(QTime time)
{
    return time.hour() * 60 + time.minute();
}

}  // namespace

BlockTimeFormState initialBlockTimeState(const std::vector<TherapistDemo> &therapists,
                                         const std::optional<QString> &therapistId,
                                         const std::optional<QDate> &day,
                                         const std::optional<QTime> &initialTime,
                                         QDate today)
{
    BlockTimeFormState state;
    if (therapistId)
        state.therapistId = *therapistId;
    else if (!therapists.empty())
        state.therapistId = therapists.front().id;
    state.date = day && day->isValid() ? *day : today;
    const QTime start = initialTime && initialTime->isValid() ? *initialTime : QTime(9, 0);
    // Seconds are dropped, so the form holds whole minutes like the texts made from it.
    state.start = QTime(start.hour(), start.minute());
    // QTime cannot hold 24:00, so a start of 23:30 gives min(1470, 1439) and an end of 23:59. A
    // start of 23:59 gets that same end, and blockRangeValid turns the range down until one of
    // them changes.
    const int end = std::min(minuteOfDay(state.start) + 60, kLastMinuteOfDay);
    state.end = QTime(end / 60, end % 60);
    return state;
}

bool blockRangeValid(const BlockTimeFormState &state)
{
    return state.allDay || minuteOfDay(state.start) < minuteOfDay(state.end);
}

BlockTimePast blockTimePast(const BlockTimeFormState &state, QDate today, QTime now)
{
    if (state.date < today)
        return BlockTimePast::wholly;
    if (state.date > today || state.allDay)
        return BlockTimePast::none;
    const int minute = minuteOfDay(now);
    // An end equal to the current minute counts as gone: at 10:00, a block from 09:00 to 10:00 is
    // wholly past, one from 09:30 to 11:00 partly, and one starting at 10:00 not at all.
    if (minuteOfDay(state.end) <= minute)
        return BlockTimePast::wholly;
    return minuteOfDay(state.start) < minute ? BlockTimePast::partly : BlockTimePast::none;
}

QString blockClockText(QTime time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString blockConsequenceLine(const BlockTimeFormState &state,
                             const std::vector<TherapistDemo> &therapists)
{
    namespace t = walk_in_texts;
    QString line;
    const auto listed = std::find_if(therapists.begin(), therapists.end(), [&](const auto &x) {
        return x.id == state.therapistId;
    });
    // A therapist who is not in the list leaves the line starting with the date.
    if (listed != therapists.end())
        line = listed->name + t::kBlockSeparator;
    line += PersianDateTime::jalaliDate(state.date);
    if (state.allDay)
        line += t::kBlockAllDaySuffix;
    else
        line += QStringLiteral(" ")
                + BidiText::timeRange(blockClockText(state.start), blockClockText(state.end));
    return line + t::kBlockConsequence;
}

BlockTimeInput blockTimeInputOf(const BlockTimeFormState &state)
{
    return {state.therapistId,
            state.date,
            blockClockText(state.start),
            blockClockText(state.end),
            state.allDay,
            state.reason.trimmed()};
}

std::optional<QString> blockTimeRefusal(const BlockTimeInput &input, const QString &clinicZone)
{
    const QString dateText = input.date.toString(QStringLiteral("yyyy-MM-dd"));
    const std::optional<Instant> start = composeZonedInstant(
        dateText, input.allDay ? QStringLiteral("00:00") : input.start, clinicZone);
    std::optional<Instant> end;
    // A whole day is 86400 seconds counted from the zone's midnight, so only its start can be
    // missing on the wall clock.
    if (start && input.allDay)
        end = *start + std::chrono::seconds(86400);
    else if (!input.allDay)
        end = composeZonedInstant(dateText, input.end, clinicZone);
    if (!start || !end)
        return walk_in_texts::kBlockWallTimeMissing;
    // blockRangeValid compares bare minutes without a zone; here the two are compared as instants,
    // and an equal pair is refused too.
    if (!(*start < *end))
        return walk_in_texts::kBlockRangeInvalid;
    return std::nullopt;
}

}  // namespace navira
