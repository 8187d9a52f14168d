#pragma once

// The rules of the week view that need no screen: which appointments fall on which of the seven
// days, which rows overlap another appointment of the same therapist, the day's summary line, and
// how one list row reads (times, warning stripe, overdue and conflict marks, the badges and the
// status pill). The painted week list (presentation/workspace) draws what these give.

#include "core/domain/appointment_status_ui.h"
#include "core/domain/status_color_role.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/front_desk/domain/workspace_prefs.h"

#include <QDate>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace navira {

inline constexpr int kWeekDays = 7;

// Cancelled for the overlap test: a stored code starting "CANCELLED", or no code at all and the
// workspace status cancelled. Rescheduled and refunded appointments still take their time.
bool isCancelledForOverlap(const AppointmentDemo &appointment);

// For each row of one day, whether it overlaps another row of the same therapist: neither is
// cancelled and each starts before the other ends (end = start + its length in minutes, to the
// millisecond), so two appointments that only touch do not overlap. A row whose start cannot be
// read overlaps nothing.
std::vector<bool> markSiblingOverlaps(const std::vector<AppointmentDemo> &dayRows);

// The appointments of the week from `weekStart`, one list per day (Saturday first), each sorted by
// start: those of the filters' therapist when one is set and that the filters keep, placed by
// their start's date in the clinic zone. The room filter compares the appointment's own room.
std::array<std::vector<AppointmentDemo>, kWeekDays> groupWeekAppointments(
    const std::vector<AppointmentDemo> &appointments,
    QDate weekStart,
    const FrontDeskFilters &filters,
    const QString &zone);

// "<n> نوبت، <m> درمانگر" with the distinct therapists among the rows, Persian digits; "—" for
// a day without rows.
QString weekDaySummary(const std::vector<AppointmentDemo> &dayRows);

// The look of a week row's badges.
enum class WeekBadgeTone { neutral, info, caution, cautionFilled };

struct WeekRowBadge
{
    QString label;
    WeekBadgeTone tone = WeekBadgeTone::neutral;
    QString tooltip;

    bool operator==(const WeekRowBadge &) const = default;
};

// A status pill: the label, its colour role and what assistive technology reads.
struct StatusPillMark
{
    QString label;
    StatusColorRole role = StatusColorRole::neutral;
    QString accessibleName;

    bool operator==(const StatusPillMark &) const = default;
};

// The workspace status's label: cancelled "لغو شده"; confirmed, done and noShow read as the
// scheduled, completed and no-show statuses do.
QString appointmentStatusLabel(AppointmentStatusDemo status);
// The pill of a workspace status, in the tone of the status it stands for.
StatusPillMark appointmentStatusPillMark(AppointmentStatusDemo status);
// The pill of a stored code: the status's label and tone, or the code itself, neutral.
StatusPillMark appointmentStatusUiPillMark(const QString &rawStatus);

// Everything one row of the week list shows, read once from the appointment.
struct ScheduleListRowModel
{
    QString id;
    std::optional<AppointmentStatusUi> status;  // none for an empty or unknown code
    QString startLabel;                         // "HH:MM" in Persian digits, "—" when unreadable
    std::optional<QString> endLabel;
    QString minutesLabel;  // "<n> دقیقه", empty when the length is not positive
    QString therapistName;
    std::optional<std::uint32_t> therapistColor;
    QString patientName;
    bool minor = false;
    QString goalLine;  // "هدف: …", empty without a goal
    bool cancelled = false;
    bool overdue = false;
    bool overlaps = false;
    // The stripe and tint are the warning's when the row overlaps or is overdue.
    bool warned = false;
    StatusColorRole stripeRole = StatusColorRole::neutral;
    bool conflict = false;
    QString conflictTooltip;
    std::vector<WeekRowBadge> badges;  // off-schedule, series, family, evaluation, in that order
    bool checkedIn = false;
    StatusPillMark pill;
    bool paid = false;
    SyncBadgeMark sync;
    QString accessibleName;

    bool operator==(const ScheduleListRowModel &) const = default;
};

ScheduleListRowModel scheduleListRowModel(const AppointmentDemo &appointment,
                                          const QString &zone,
                                          bool overlapsSibling,
                                          Instant now,
                                          const QString &therapistName,
                                          std::optional<std::uint32_t> therapistColor);

}  // namespace navira
