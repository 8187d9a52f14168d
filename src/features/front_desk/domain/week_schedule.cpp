/*
 * Prepares the week list: groupWeekAppointments filters the rows and sorts them into days,
 * markSiblingOverlaps and weekDaySummary work on one day's rows, and scheduleListRowModel turns
 * one row into labels, badges and flags. The overlap result runs parallel to the rows, so the rows
 * must keep their order until each flag is passed on as `overlapsSibling`. Rows carry a stored
 * code and a workspace status; the stripe, cancelled and overdue rules turn to the second when the
 * first does not parse.
 */
#include "features/front_desk/domain/week_schedule.h"

#include "core/domain/domain_texts.h"
#include "core/l10n/persian_numerals.h"
#include "core/time/zoned_wall_clock.h"
#include "features/front_desk/front_desk_texts.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

namespace navira {

namespace texts = front_desk_texts;

namespace {

// One row of the overlap test, read once.
struct OverlapSpan
{
    std::optional<Instant> start;
    Instant end;
    bool cancelled = false;
};

// The end the week counts with: the start plus the stored length, whatever its sign.
Instant listEndOf(Instant start, int durationMin)
{
    return start + std::chrono::minutes(durationMin);
}

// A parsed code decides alone; the workspace status counts just when there is none. A completed,
// cancelled or no-show code is therefore never overdue, however long ago the row ended.
bool isActiveForOverdue(const AppointmentDemo &appointment,
                        const std::optional<AppointmentStatusUi> &status)
{
    if (status)
        return *status == AppointmentStatusUi::scheduled
               || *status == AppointmentStatusUi::confirmed;
    return appointment.status == AppointmentStatusDemo::confirmed;
}

// The two readings differ for confirmed: a parsed code gets the primary stripe, the workspace
// status alone gets neutral. Cancelled rows are neutral either way.
StatusColorRole stripeRoleOf(const AppointmentDemo &appointment,
                             const std::optional<AppointmentStatusUi> &status)
{
    if (status) {
        switch (*status) {
            case AppointmentStatusUi::confirmed:
                return StatusColorRole::primary;
            case AppointmentStatusUi::completed:
                return StatusColorRole::success;
            case AppointmentStatusUi::noShow:
                return StatusColorRole::warning;
            default:
                return StatusColorRole::neutral;
        }
    }
    switch (appointment.status) {
        case AppointmentStatusDemo::done:
            return StatusColorRole::success;
        case AppointmentStatusDemo::noShow:
            return StatusColorRole::warning;
        default:
            return StatusColorRole::neutral;
    }
}

QString hmLabel(Instant instant, const QString &zone)
{
    return PersianNumerals::toPersian(zonedWallParts(instant, zone).time);
}

}  // namespace

// The prefix covers the plain code and those naming who cancelled. A row with an unknown code
// still takes part in overlaps, even if its workspace status says cancelled.
bool isCancelledForOverlap(const AppointmentDemo &appointment)
{
    if (appointment.rawStatus.startsWith(QLatin1String("CANCELLED")))
        return true;
    return appointment.rawStatus.isEmpty()
           && appointment.status == AppointmentStatusDemo::cancelled;
}

// Returns one flag per input row, at the same index. Spans are read once, then compared within
// each therapist's group, so the cost grows with the square of a group's size.
std::vector<bool> markSiblingOverlaps(const std::vector<AppointmentDemo> &dayRows)
{
    const std::size_t count = dayRows.size();
    std::vector<bool> overlaps(count, false);
    std::vector<OverlapSpan> spans(count);
    // Only rows of one therapist can overlap: each is compared with its own therapist's rows.
    std::map<QString, std::vector<std::size_t>> byTherapist;
    for (std::size_t i = 0; i < count; ++i) {
        const AppointmentDemo &row = dayRows[i];
        OverlapSpan &span = spans[i];
        span.cancelled = isCancelledForOverlap(row);
        span.start = row.startInstant();
        if (span.start)
            span.end = listEndOf(*span.start, row.durationMin);
        // Cancelled rows and rows without a start stay out of the groups: their flag remains false
        // and they mark no other row.
        if (!span.cancelled && span.start)
            byTherapist[row.therapistId].push_back(i);
    }
    for (const auto &[therapist, rows] : byTherapist) {
        for (const std::size_t i : rows) {
            const OverlapSpan &a = spans[i];
            for (const std::size_t j : rows) {
                if (j == i)
                    continue;
                const OverlapSpan &b = spans[j];
                // The starts need no check here because the groups hold just rows that have one.
                // Both comparisons are strict, so 10:00–10:45 and 10:45–11:30 do not overlap. A
                // zero-length row at 10:00 does overlap one from 09:30 to 10:30.
                if (*b.start < a.end && *a.start < b.end) {
                    overlaps[i] = true;
                    // One hit settles row i; row j gets its own flag on its turn in the outer
                    // loop.
                    break;
                }
            }
        }
    }
    return overlaps;
}

// Entry 0 is `weekStart`, which must be a valid date. Rows are first held as pointers into
// `appointments` and copied after the sort, so sorting moves small pairs instead of whole
// appointments.
std::array<std::vector<AppointmentDemo>, kWeekDays> groupWeekAppointments(
    const std::vector<AppointmentDemo> &appointments,
    QDate weekStart,
    const FrontDeskFilters &filters,
    const QString &zone)
{
    std::array<std::vector<std::pair<Instant, const AppointmentDemo *>>, kWeekDays> keyed;
    ClinicDateOfInstants dates(zone);
    for (const AppointmentDemo &appointment : appointments) {
        if (filters.therapistId && appointment.therapistId != *filters.therapistId)
            continue;
        // No therapist room: a room filter compares the appointment's own room only.
        if (!filters.matches(appointment))
            continue;
        const std::optional<Instant> start = appointment.startInstant();
        if (!start)
            continue;
        const qint64 offset = weekStart.daysTo(dates.dateOf(*start));
        // A row on the day before `weekStart` gives -1 and is dropped; the check must come before
        // the cast to an unsigned index.
        if (offset < 0 || offset >= kWeekDays)
            continue;
        keyed[std::size_t(offset)].emplace_back(*start, &appointment);
    }
    std::array<std::vector<AppointmentDemo>, kWeekDays> days;
    for (int d = 0; d < kWeekDays; ++d) {
        auto &day = keyed[std::size_t(d)];
        // Rows with equal starts keep their order from `appointments`.
        std::stable_sort(
            day.begin(), day.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        days[std::size_t(d)].reserve(day.size());
        for (const auto &[start, appointment] : day)
            days[std::size_t(d)].push_back(*appointment);
    }
    return days;
}

QString weekDaySummary(const std::vector<AppointmentDemo> &dayRows)
{
    if (dayRows.empty())
        return texts::kNoValue;
    // Three rows of two therapists read as 3 and 2. Cancelled rows count too.
    QSet<QString> therapists;
    for (const AppointmentDemo &row : dayRows)
        therapists.insert(row.therapistId);
    return PersianNumerals::toPersian(int(dayRows.size())) + texts::kWeekAppointmentsJoin
           + PersianNumerals::toPersian(int(therapists.size())) + texts::kWeekTherapistsSuffix;
}

QString appointmentStatusLabel(AppointmentStatusDemo status)
{
    switch (status) {
        case AppointmentStatusDemo::cancelled:
            return texts::kStatusCancelled;
        case AppointmentStatusDemo::done:
            return domain_texts::kCompleted;
        case AppointmentStatusDemo::noShow:
            return domain_texts::kNoShow;
        case AppointmentStatusDemo::confirmed:
            break;
    }
    return domain_texts::kScheduled;
}

StatusPillMark appointmentStatusPillMark(AppointmentStatusDemo status)
{
    // The tone of the server status each workspace status stands for; confirmed takes the
    // scheduled tone, as a status the row did not name.
    const AppointmentStatusUi standsFor = status == AppointmentStatusDemo::confirmed
                                              ? AppointmentStatusUi::scheduled
                                              : standInStatusOf(status);
    const QString label = appointmentStatusLabel(status);
    return {label, colorRoleOf(standsFor), texts::kStatusPillPrefix + label};
}

StatusPillMark appointmentStatusUiPillMark(const QString &rawStatus)
{
    if (const std::optional<AppointmentStatusUi> status = parseAppointmentStatus(rawStatus)) {
        const QString label = labelOf(*status);
        return {label, colorRoleOf(*status), texts::kStatusPillPrefix + label};
    }
    const QString label = statusCodeLabel(rawStatus);
    return {label, StatusColorRole::neutral, texts::kStatusPillPrefix + label};
}

// Order matters inside: the status and the end come first, the cancelled, overdue and stripe
// values read them, and the accessible name is joined last from the finished time labels.
ScheduleListRowModel scheduleListRowModel(const AppointmentDemo &appointment,
                                          const QString &zone,
                                          bool overlapsSibling,
                                          Instant now,
                                          const QString &therapistName,
                                          std::optional<std::uint32_t> therapistColor)
{
    ScheduleListRowModel row;
    row.id = appointment.id;
    row.status = appointment.rawStatus.isEmpty() ? std::nullopt
                                                 : parseAppointmentStatus(appointment.rawStatus);
    // Stays empty without a readable start, which leaves the row with no end label and never
    // overdue.
    std::optional<Instant> end;
    if (const std::optional<Instant> start = appointment.startInstant()) {
        end = listEndOf(*start, appointment.durationMin);
        row.startLabel = hmLabel(*start, zone);
        row.endLabel = hmLabel(*end, zone);
    } else {
        row.startLabel = texts::kNoValue;
    }
    // A length of zero or less shows no minutes, though the end label above is still computed from
    // it.
    if (appointment.durationMin > 0)
        row.minutesLabel
            = PersianNumerals::toPersian(appointment.durationMin) + texts::kMinutesWord;
    row.therapistName = therapistName;
    row.therapistColor = therapistColor;
    row.patientName = appointment.patientName;
    row.minor = appointment.isMinor;
    if (!appointment.sessionGoal.isEmpty())
        row.goalLine = texts::kGoalPrefix + appointment.sessionGoal;

    row.cancelled = row.status ? isCancelled(*row.status)
                               : appointment.status == AppointmentStatusDemo::cancelled;
    // Strictly before now: a row ending at this very instant is not overdue yet.
    row.overdue = isActiveForOverdue(appointment, row.status) && end && *end < now;
    row.overlaps = overlapsSibling;
    row.warned = row.overlaps || row.overdue;
    row.stripeRole = stripeRoleOf(appointment, row.status);

    row.conflict = appointment.hasActiveConflict;
    if (row.conflict)
        row.conflictTooltip = appointment.conflictSummary && !appointment.conflictSummary->isEmpty()
                                  ? *appointment.conflictSummary
                                  : texts::kConflictDefault;

    // Booked outside the therapist's published slots.
    if (!appointment.timeSlotId || appointment.timeSlotId->isEmpty()) {
        // An overlap replaces the off-schedule badge instead of joining it. A row with a slot gets
        // neither, but its overlap still shows through `overlaps` and `warned`.
        if (row.overlaps)
            row.badges.push_back(
                {texts::kOverlapBadge, WeekBadgeTone::cautionFilled, texts::kOverlapBadgeTip});
        else
            row.badges.push_back(
                {texts::kOffScheduleBadge, WeekBadgeTone::caution, texts::kOffScheduleBadgeTip});
    }
    if (appointment.seriesId) {
        const QString label = appointment.seriesIndex
                                  ? texts::kSeriesSessionBadge
                                        + PersianNumerals::toPersian(*appointment.seriesIndex)
                                  : texts::kSeriesBadge;
        row.badges.push_back({label, WeekBadgeTone::neutral, QString()});
    }
    if (appointment.linkGroupId)
        row.badges.push_back({texts::kFamilyBadge, WeekBadgeTone::neutral, QString()});
    if (appointment.isEvaluation)
        row.badges.push_back({texts::kEvaluationBadge, WeekBadgeTone::info, QString()});

    row.checkedIn = appointment.checkedInAt.has_value();
    // Tests the stored code itself, not `row.status`, so an unknown code is not replaced by the
    // workspace word.
    row.pill = appointment.rawStatus.isEmpty() ? appointmentStatusPillMark(appointment.status)
                                               : appointmentStatusUiPillMark(appointment.rawStatus);
    row.paid = appointment.payment == PaymentStateDemo::paid;
    row.sync = appointmentSyncBadgeMark(appointment.sync);

    row.accessibleName
        = texts::kAppointmentBefore + appointment.patientName + texts::kListComma + row.startLabel;
    // Absent when the start could not be read; the name then ends with the no-value text.
    if (row.endLabel)
        row.accessibleName += texts::kUntil + *row.endLabel;
    return row;
}

}  // namespace navira
