/*
 * Turns a day's therapists and appointments into plain values to draw: column order, lanes, block
 * flags and boxes, header marks, axis labels and pager moves. The functions keep no changing
 * state; zone, present and scale come in as arguments. For one appointment, layoutColumnLanes
 * gives the lane and gridBlockFlagsOf the state and length, both of which gridBlockGeometry can
 * take. The flags have to be built before the tooltip and the accessible name, which read them.
 */
#include "features/front_desk/domain/day_grid_rules.h"

#include "core/l10n/fa_collator.h"
#include "core/l10n/persian_numerals.h"
#include "core/time/zoned_wall_clock.h"
#include "features/front_desk/domain/week_schedule.h"
#include "features/front_desk/front_desk_texts.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace navira {

namespace ft = front_desk_texts;

// The day's 1440 minutes take 1152 px at 0.8, 1728 px at 1.2 and 2448 px at 1.7. Cozy leaves the
// switch for the last return.
double pixelsPerMinuteOf(GridDensity density)
{
    switch (density) {
        case GridDensity::compact:
            return 0.8;
        case GridDensity::roomy:
            return 1.7;
        case GridDensity::cozy:
            break;
    }
    return 1.2;
}

int snapGridMinute(double y, double pixelsPerMinute)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative scales
    // before the division.
    if (!(pixelsPerMinute > 0))
        return 0;
    // std::round rounds halves away from zero, as the pointer rule wants.
    const double minute = std::round(y / pixelsPerMinute);
    // At 1.2 px per minute, y = 100 gives 83.3, rounded to 83; 83 / 15 is 5.53, rounded to 6, so
    // the pick is minute 90 (01:30).
    const double quarter = std::round(minute / 15.0) * 15.0;
    // The clamp runs on the double, before the cast, so a huge y cannot overflow the int.
    return int(std::clamp(quarter, 0.0, double(kGridLastStartMinute)));
}

std::vector<TherapistDemo> orderTherapistColumns(const std::vector<TherapistDemo> &therapists,
                                                 const QStringList &savedOrder)
{
    std::vector<TherapistDemo> sorted = therapists;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return FaCollator::compare(a.name, b.name) < 0;
    });
    if (savedOrder.isEmpty())
        return sorted;
    std::vector<TherapistDemo> result;
    result.reserve(sorted.size());
    // Ids already placed: skips repeats in the saved order and keeps the second pass below from
    // adding a column twice.
    QSet<QString> taken;
    for (const QString &id : savedOrder) {
        if (taken.contains(id))
            continue;
        const auto found = std::find_if(
            sorted.begin(), sorted.end(), [&](const TherapistDemo &t) { return t.id == id; });
        if (found == sorted.end())
            continue;
        taken.insert(id);
        result.push_back(*found);
    }
    for (const TherapistDemo &therapist : sorted)
        if (!taken.contains(therapist.id))
            result.push_back(therapist);
    return result;
}

std::vector<TherapistDemo> keepShownColumns(std::vector<TherapistDemo> ordered,
                                            const QStringList &shown)
{
    if (shown.isEmpty())
        return ordered;
    QHash<QString, qsizetype> placeOf;
    placeOf.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        placeOf.insert(shown[i], i);
    const auto place = [&placeOf](const TherapistDemo &t) {
        return placeOf.value(t.id, std::numeric_limits<qsizetype>::max());
    };
    // Ids not shown before share the largest rank, so they need a stable sort to keep their order:
    // shown [b, a] and ordered [a, c, b, d] give [b, a, c, d].
    std::stable_sort(ordered.begin(), ordered.end(), [&place](const auto &a, const auto &b) {
        return place(a) < place(b);
    });
    return ordered;
}

QStringList reorderTherapistIds(const QStringList &ids, const QString &moved, const QString &target)
{
    if (moved == target)
        return ids;
    const qsizetype from = ids.indexOf(moved);
    const qsizetype to = ids.indexOf(target);
    if (from < 0 || to < 0)
        return ids;
    // `to` was read before the removal, so a move to the right lands after the target and one to
    // the left before it: in [a, b, c], a onto c gives [b, c, a] and c onto a gives [c, a, b].
    QStringList result = ids;
    result.removeAt(from);
    result.insert(to, moved);
    return result;
}

std::vector<LanedItem<AppointmentDemo>> layoutColumnLanes(
    const std::vector<AppointmentDemo> &appointments, const QString &zone)
{
    // Keeps the start beside its appointment, so the accessors given to assignLanes need no zone
    // lookup.
    struct Placed
    {
        AppointmentDemo appointment;
        int start;
    };
    std::vector<Placed> placed;
    placed.reserve(appointments.size());
    for (const AppointmentDemo &appointment : appointments)
        if (const std::optional<int> start = appointment.clinicMinuteOfDay(zone))
            placed.push_back({appointment, *start});
    const std::vector<LanedItem<Placed>> laned = assignLanes(
        placed,
        [](const Placed &p) { return p.start; },
        [](const Placed &p) {
            return p.start + std::max(p.appointment.durationMin, kGridShortestLaneMinutes);
        });
    std::vector<LanedItem<AppointmentDemo>> result;
    result.reserve(laned.size());
    for (const auto &entry : laned)
        result.push_back({entry.item.appointment, entry.lane, entry.laneCount});
    return result;
}

GridBlockFlags gridBlockFlagsOf(const AppointmentDemo &appointment, Instant now)
{
    GridBlockFlags flags;
    flags.status = parseAppointmentStatus(appointment.rawStatus);
    flags.toneRole = flags.status ? colorRoleOf(*flags.status) : StatusColorRole::neutral;
    // A code the desk does not know reads as the workspace reads it (cancelled when it says so,
    // else confirmed): the block still moves, shows the arrival and the unpaid bar, and a
    // cancelled one is drawn voided.
    const std::optional<AppointmentStatusUi> status
        = flags.status ? flags.status
                       : std::optional(
                           standInStatusOf(appointment.rawStatus.isEmpty()
                                               ? appointment.status
                                               : appointmentStatusDemoOf(appointment.rawStatus)));
    flags.movable = status
                    && (*status == AppointmentStatusUi::scheduled
                        || *status == AppointmentStatusUi::confirmed);
    flags.terminal = status && isTerminal(*status);
    flags.dashedOutline = flags.status == AppointmentStatusUi::scheduled;
    flags.voided = status
                   && (isCancelled(*status) || *status == AppointmentStatusUi::rescheduled
                       || *status == AppointmentStatusUi::refunded);
    flags.conflict = appointment.hasActiveConflict;
    flags.needsReview = appointment.sync == LocalSyncDemo::conflict;
    const std::optional<Instant> end = appointment.endInstant();
    // An end equal to now is not overdue yet. An active conflict or an end that cannot be read
    // suppresses the flag.
    flags.overdue = flags.movable && end && *end < now && !appointment.hasActiveConflict;
    flags.paid = appointment.payment == PaymentStateDemo::paid;
    // A completed visit keeps the bar until it is paid; a cancelled or no-show one is neither
    // movable nor completed and gets none.
    flags.unpaidBar
        = !flags.paid && (flags.movable || (status && *status == AppointmentStatusUi::completed));
    flags.checkedIn = flags.movable && appointment.checkedInAt.has_value();
    flags.offSchedule
        = flags.movable && (!appointment.timeSlotId || appointment.timeSlotId->trimmed().isEmpty());
    // A length of zero or less takes the default, which the tooltip then shows as well.
    flags.minutes = appointment.durationMin > 0 ? appointment.durationMin : kDefaultSessionMinutes;
    flags.statusLabel = appointment.rawStatus.isEmpty() ? appointmentStatusLabel(appointment.status)
                                                        : statusCodeLabel(appointment.rawStatus);
    return flags;
}

GridBlockGeometry gridBlockGeometry(
    int lane, int laneCount, int startMinute, int minutes, double pixelsPerMinute)
{
    // The max keeps a lane count of 0 from dividing by zero. Two lanes get 312 / 2 = 156 px each:
    // lane 1 starts at 160 and is 154 wide, leaving 2 px between neighbours.
    const double laneWidth = double(kGridColumnWidth - 8) / double(std::max(1, laneCount));
    GridBlockGeometry geometry;
    geometry.left = lane * laneWidth + 4;
    geometry.width = laneWidth - 2;
    geometry.top = startMinute * pixelsPerMinute;
    // At 1.2 px per minute, 45 minutes give 52 px and count as full; 10 minutes give 10 px, raised
    // to 22, so a short block reaches past its end time.
    geometry.height = std::max(22.0, minutes * pixelsPerMinute - 2);
    geometry.full = geometry.height >= 40;
    return geometry;
}

QString gridTimeText(int minute)
{
    // Minute 1440 gives 24 % 24 = 0 and prints as 00:00. Expects 0 or more.
    const int hour = (minute / 60) % 24;
    return PersianNumerals::toPersian(QStringLiteral("%1:%2")
                                          .arg(hour, 2, 10, QLatin1Char('0'))
                                          .arg(minute % 60, 2, 10, QLatin1Char('0')));
}

std::optional<GridTypeMark> gridTypeMarkOf(const QString &type)
{
    if (type == u"ONLINE")
        return GridTypeMark{"video", ft::kTypeOnline};
    if (type == u"PHONE")
        return GridTypeMark{"call", ft::kTypePhone};
    if (type == u"HOME_VISIT")
        return GridTypeMark{"home", ft::kTypeHomeVisit};
    if (type == u"GROUP_SESSION")
        return GridTypeMark{"people", ft::kTypeGroup};
    return std::nullopt;
}

namespace {

QString blockTimeText(const AppointmentDemo &appointment, const QString &zone)
{
    return PersianNumerals::toPersian(appointment.clinicStartHm(zone).value_or(QString()));
}

}  // namespace

QString gridBlockTooltip(const AppointmentDemo &appointment,
                         const GridBlockFlags &flags,
                         const QString &zone)
{
    QStringList lines;
    lines << blockTimeText(appointment, zone) + ft::kSummaryJoin
                 + PersianNumerals::toPersian(flags.minutes) + ft::kMinutesSuffix;
    lines << appointment.patientName;
    // An unset value adds no line, rather than calling the patient an adult.
    if (appointment.patientIsMinor)
        lines << (*appointment.patientIsMinor ? ft::kChild : ft::kAdult);
    if (!appointment.sessionGoal.isEmpty())
        lines << appointment.sessionGoal;
    if (const auto mark = gridTypeMarkOf(appointment.type))
        lines << mark->label;
    lines << flags.statusLabel;
    if (appointment.room && !appointment.room->isEmpty())
        lines << *appointment.room;
    lines << (flags.paid ? ft::kPaid : ft::kUnpaid);
    if (flags.checkedIn)
        lines << ft::kCheckedIn;
    if (flags.offSchedule)
        lines << ft::kOffScheduleBadge;
    if (flags.overdue)
        lines << ft::kAwaitingOutcome;
    // At most one of these lines appears: an active conflict wins over a sync dispute, and its own
    // summary over the general word.
    if (appointment.hasActiveConflict)
        lines << appointment.conflictSummary.value_or(ft::kConflict);
    else if (flags.needsReview)
        lines << appointmentSyncBadgeMark(appointment.sync).label;
    return lines.join(ft::kSummaryJoin);
}

QString gridBlockAccessibleName(const AppointmentDemo &appointment,
                                const GridBlockFlags &flags,
                                const QString &zone)
{
    return ft::kAppointmentBefore + appointment.patientName + ft::kListComma
           + blockTimeText(appointment, zone) + ft::kListComma + flags.statusLabel;
}

bool countsTowardColumnLoad(const QString &rawStatus)
{
    // Codes outside this set count, so an empty or unknown status adds to the load.
    static const QSet<QString> inactive = {QStringLiteral("CANCELLED_BY_PATIENT"),
                                           QStringLiteral("CANCELLED_BY_THERAPIST"),
                                           QStringLiteral("CANCELLED_BY_CLINIC"),
                                           QStringLiteral("CANCELLED"),
                                           QStringLiteral("RESCHEDULED"),
                                           QStringLiteral("REFUNDED"),
                                           QStringLiteral("NO_SHOW")};
    return !inactive.contains(rawStatus);
}

int columnActiveCount(const std::vector<AppointmentDemo> &appointments)
{
    return int(std::count_if(appointments.begin(), appointments.end(), [](const auto &a) {
        return countsTowardColumnLoad(a.rawStatus);
    }));
}

bool columnInSession(const std::vector<AppointmentDemo> &appointments,
                     std::optional<int> presentMinute,
                     const QString &zone)
{
    if (!presentMinute)
        return false;
    return std::any_of(appointments.begin(), appointments.end(), [&](const AppointmentDemo &a) {
        if (!countsTowardColumnLoad(a.rawStatus))
            return false;
        const std::optional<int> start = a.clinicMinuteOfDay(zone);
        if (!start)
            return false;
        // Same default as the block's length: a start at 600 with length 0 runs through minute
        // 644.
        const int length = a.durationMin > 0 ? a.durationMin : kDefaultSessionMinutes;
        return *start <= *presentMinute && *presentMinute < *start + length;
    });
}

QString columnHeaderAccessibleName(const QString &therapistName, int count, bool inSession)
{
    QString name = therapistName + ft::kListComma + PersianNumerals::toPersian(count)
                   + ft::kAppointmentsAfter;
    if (inSession)
        name += ft::kInSessionAfter;
    return name;
}

std::vector<TimeAxisLabel> timeAxisLabels(double pixelsPerMinute)
{
    std::vector<TimeAxisLabel> labels;
    // Each label is lifted 7 px above its minute: at 1.2, 01:00 sits at 72 - 7 = 65 and the first
    // label at -7.
    for (int hour = 0; hour <= 24; ++hour)
        labels.push_back({hour * 60 * pixelsPerMinute - 7, gridTimeText(hour * 60), false});
    // Half hours are appended after the full set of hours, so the list is not sorted by y.
    if (pixelsPerMinute >= 1)
        for (int hour = 0; hour < 24; ++hour)
            labels.push_back(
                {(hour * 60 + 30) * pixelsPerMinute - 6, gridTimeText(hour * 60 + 30), true});
    return labels;
}

bool hoverChipShown(std::optional<int> hoverMinute,
                    std::optional<int> presentMinute,
                    double pixelsPerMinute)
{
    if (!hoverMinute)
        return false;
    // At 1.2 px per minute, 11 minutes apart is 13.2 px and hides the chip; 12 minutes is 14.4 px
    // and shows it.
    return !presentMinute || std::abs(*hoverMinute - *presentMinute) * pixelsPerMinute > 14;
}

ColumnPagerButtons columnPagerButtons(double offset, double maxExtent, bool rightToLeft)
{
    if (!(maxExtent > 0))
        return {};
    // One pixel of slack at each end keeps a fractional remainder in the offset from showing a
    // button that leads nowhere.
    const bool towardsEnd = offset < maxExtent - 1;
    const bool towardsStart = offset > 1;
    // The end of the columns lies on the left in a right-to-left layout.
    return rightToLeft ? ColumnPagerButtons{towardsEnd, towardsStart}
                       : ColumnPagerButtons{towardsStart, towardsEnd};
}

double columnPagerTarget(double offset, double maxExtent, bool towardsEnd)
{
    const double step = towardsEnd ? kGridColumnWidth : -kGridColumnWidth;
    // The upper bound is held at 0 or more because std::clamp is undefined for reversed bounds.
    // From 100, a step back gives -220 and lands on 0; from 300 with an extent of 500, a step on
    // gives 620 and lands on 500.
    return std::clamp(offset + step, 0.0, std::max(0.0, maxExtent));
}

}  // namespace navira
