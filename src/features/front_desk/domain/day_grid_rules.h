#pragma once

// The rules of the day grid that do not need a screen: where a pointer lands in the day, the
// order of the therapist columns, where and how an appointment block is drawn, the column
// header's load and in-session mark, the time axis labels and the column pager's buttons. The
// painted grid (presentation/workspace) draws what these give.

#include "core/domain/appointment_status_ui.h"
#include "core/domain/status_color_role.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/appointments/domain/schedule_layout.h"
#include "features/front_desk/domain/grid_density.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace navira {

// How many pixels one minute of the day takes.
double pixelsPerMinuteOf(GridDensity density);

inline constexpr int kGridColumnWidth = 320;
inline constexpr int kGridHeaderHeight = 44;
inline constexpr int kGridAxisWidth = 60;
// The last quarter-hour a pointer can pick: the day's end itself is never a start.
inline constexpr int kGridLastStartMinute = 1425;
// A lane holds an appointment at least this long, so that a zero-length one still takes room.
inline constexpr int kGridShortestLaneMinutes = 15;

// The quarter-hour start under a y offset of the day (0 at 00:00): y / ppm and then / 15 each
// rounded half away from zero, clamped to 00:00 … 23:45; 0 when ppm is not positive.
int snapGridMinute(double y, double pixelsPerMinute);

// The therapists in column order: those named by `savedOrder` first in that order (unknown and
// repeated ids skipped), then every other one in Persian collation order of its name.
std::vector<TherapistDemo> orderTherapistColumns(const std::vector<TherapistDemo> &therapists,
                                                 const QStringList &savedOrder);
// `ordered` with the columns of `shown` (the ids shown before, in their order) kept where they
// stood and the others after them in their order: what lands while the grid is in view (a
// download's new therapists, the day's hours) never moves a column under the pointer.
std::vector<TherapistDemo> keepShownColumns(std::vector<TherapistDemo> ordered,
                                            const QStringList &shown);
// `ids` with `moved` taken out and put at the index `target` had; unchanged for a move onto
// itself or an id that is not in the list.
QStringList reorderTherapistIds(const QStringList &ids,
                                const QString &moved,
                                const QString &target);

// The appointments of one column in lanes: start at the clinic minute of the day, end at least
// 15 minutes later (a zero-length appointment takes a quarter hour of lane, although its block is
// drawn 45 minutes long). Appointments whose start cannot be read are left out.
std::vector<LanedItem<AppointmentDemo>> layoutColumnLanes(
    const std::vector<AppointmentDemo> &appointments, const QString &zone);

// How an appointment block reads, from its status, payment, check-in and the present.
struct GridBlockFlags
{
    std::optional<AppointmentStatusUi> status;  // none for an unknown code
    StatusColorRole toneRole = StatusColorRole::neutral;
    bool movable = false;
    bool terminal = false;
    bool dashedOutline = false;
    bool voided = false;
    bool overdue = false;
    bool paid = false;
    bool unpaidBar = false;
    bool checkedIn = false;
    bool conflict = false;
    // The server refused or disputed the row's last change: the block says so, not only the
    // toolbar's count.
    bool needsReview = false;
    // Booked outside the therapist's published times (no slot of theirs), still to happen: the
    // block says so as the appointment's panel does.
    bool offSchedule = false;
    int minutes = kDefaultSessionMinutes;
    // The status word, or the stored code itself when it is not a known status.
    QString statusLabel;

    bool operator==(const GridBlockFlags &) const = default;
};

GridBlockFlags gridBlockFlagsOf(const AppointmentDemo &appointment, Instant now);

// A block's box inside its column: x from the column's left edge (in either reading direction),
// y from the top of the day.
struct GridBlockGeometry
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool full = false;  // tall enough for the three-line content

    bool operator==(const GridBlockGeometry &) const = default;
};

GridBlockGeometry gridBlockGeometry(
    int lane, int laneCount, int startMinute, int minutes, double pixelsPerMinute);

// "HH:MM" of a minute of the day (hours past 24 wrap), in Persian digits.
QString gridTimeText(int minute);
// The block's tooltip lines joined by "، " and its accessible name ("نوبت <name>، <time>،
// <status>").
QString gridBlockTooltip(const AppointmentDemo &appointment,
                         const GridBlockFlags &flags,
                         const QString &zone);
QString gridBlockAccessibleName(const AppointmentDemo &appointment,
                                const GridBlockFlags &flags,
                                const QString &zone);
// The glyph name and label of a visit type shown on the block, none for an in-person visit.
struct GridTypeMark
{
    const char *glyph;
    QString label;
};
std::optional<GridTypeMark> gridTypeMarkOf(const QString &type);

// Whether an appointment with this stored status counts toward the column's load: every status
// but the cancelled, rescheduled, refunded and no-show ones.
bool countsTowardColumnLoad(const QString &rawStatus);
int columnActiveCount(const std::vector<AppointmentDemo> &appointments);
// Whether an appointment that counts toward the load runs at the present minute (start inclusive,
// end exclusive; a length of 0 or less counts as 45 minutes). False without a present minute.
bool columnInSession(const std::vector<AppointmentDemo> &appointments,
                     std::optional<int> presentMinute,
                     const QString &zone);
// The column header's accessible name: "<name>، <count> نوبت" and "، در جلسه" while in session.
QString columnHeaderAccessibleName(const QString &therapistName, int count, bool inSession);

// One label of the time axis: its top y in the day and its text; half-hour labels are smaller.
struct TimeAxisLabel
{
    double y = 0;
    QString text;
    bool halfHour = false;

    bool operator==(const TimeAxisLabel &) const = default;
};

// 25 hour labels (00:00 … 00:00 again at the day's end) and, at one pixel per minute or more,
// 24 half-hour labels.
std::vector<TimeAxisLabel> timeAxisLabels(double pixelsPerMinute);
// Whether the hover chip shows beside the present chip: not within 14 px of it.
bool hoverChipShown(std::optional<int> hoverMinute,
                    std::optional<int> presentMinute,
                    double pixelsPerMinute);

// Which of the pager's two buttons show, by side on screen. The offset counts from the start
// edge (the right one in a right-to-left layout): offset 0 shows the first column.
struct ColumnPagerButtons
{
    bool left = false;
    bool right = false;

    bool operator==(const ColumnPagerButtons &) const = default;
};

ColumnPagerButtons columnPagerButtons(double offset, double maxExtent, bool rightToLeft);
// The offset one page (one column) further towards the end, or back towards the start.
double columnPagerTarget(double offset, double maxExtent, bool towardsEnd);

}  // namespace navira
