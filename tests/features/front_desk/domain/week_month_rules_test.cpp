// The week and month views' rules as tables: which rows overlap a sibling (touching is not
// overlap, cancelled rows stay out, other therapists never meet), how the week's appointments
// fall on its days under the filters, the day summary, what each row shows (overdue, conflict,
// off-schedule and overlap badges, the series, family and evaluation badges, the pills), and the
// month's figures, bar ratios and shown month.

#include "core/domain/domain_texts.h"
#include "features/front_desk/domain/month_schedule.h"
#include "features/front_desk/domain/week_schedule.h"
#include "features/front_desk/front_desk_texts.h"

#include <gtest/gtest.h>

#include <QTime>

#include <string>
#include <vector>

namespace navira {
namespace {

namespace texts = front_desk_texts;

const QString kWeekRulesZone = QStringLiteral("Asia/Tehran");
// Saturday 19 December 2026 (28 Azar 1405); Tehran keeps +03:30.
const QDate kWeekRulesStart(2026, 12, 19);

// A wall time of a day of the week in Tehran as the UTC text the snapshots carry.
QString weekRulesAt(int dayOffset, const char *hm)
{
    // The offset counts days from Saturday 19 December and may be negative or beyond 6, which the
    // grouping test uses for rows just outside the week.
    const QTime t = QTime::fromString(QString::fromLatin1(hm), QStringLiteral("HH:mm"));
    const Instant midnight = *Instant::parseIso(QStringLiteral("2026-12-19T00:00:00Z"))
                             + std::chrono::hours(24 * dayOffset);
    // 210 minutes is Tehran's +03:30. "10:00" gives 600 - 210 = 390 minutes, which is 06:30Z. A
    // time before 03:30 goes negative and lands on the UTC day before: "00:15" gives -195 minutes,
    // which is 20:45Z of the previous date.
    return (midnight + std::chrono::minutes(t.hour() * 60 + t.minute() - 210)).toIso();
}

// Builds a row that raises no mark by itself: confirmed, with a slot and no conflict, on Monday 21
// December (offset 2) unless told otherwise. Tests then change just the fields they are about.
AppointmentDemo weekRulesRow(const char *id,
                             const char *therapist,
                             const char *hm,
                             int minutes,
                             const char *rawStatus = "CONFIRMED",
                             int dayOffset = 2)
{
    AppointmentDemo a;
    a.id = QString::fromLatin1(id);
    a.therapistId = QString::fromLatin1(therapist);
    a.startAt = weekRulesAt(dayOffset, hm);
    a.durationMin = minutes;
    a.rawStatus = QString::fromLatin1(rawStatus);
    // Derived from the code, so the two agree. A test that needs a row without a code must set the
    // status itself after this call.
    a.status = appointmentStatusDemoOf(a.rawStatus);
    a.patientName = QStringLiteral("سارا احمدی");
    // A row without a slot id gets the off-schedule badge, so each row has one until a test clears
    // it.
    a.timeSlotId = QStringLiteral("slot-") + a.id;
    return a;
}

// Turns the flags, one per row in the order given, into the ids of the marked rows, so that a
// failure names rows instead of positions.
std::vector<std::string> rulesOverlapping(const std::vector<AppointmentDemo> &rows)
{
    const std::vector<bool> flags = markSiblingOverlaps(rows);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (flags[i])
            ids.push_back(rows[i].id.toStdString());
    return ids;
}

struct OverlapCase
{
    const char *title;
    std::vector<AppointmentDemo> rows;
    // The ids expected to be marked, in the order of the rows.
    std::vector<std::string> overlapping;
};

// An overlap needs the same therapist, shared time and two rows that are not cancelled; it then
// marks both of them.
TEST(WeekOverlapTest, MarksRowsThatShareTimeWithAnActiveSiblingOfTheirTherapist)
{
    // Has no code to read, so its workspace status alone says that it is cancelled. It is set by
    // hand because the helper derived it from the empty code.
    AppointmentDemo cancelledWithoutCode = weekRulesRow("c", "t-1", "10:30", 45, "");
    cancelledWithoutCode.status = AppointmentStatusDemo::cancelled;
    // Ends are exclusive: 10:00 plus 45 minutes is 10:45, so a row starting at 10:45 only touches.
    // Among the four rows near the end, b runs 10:00-11:00 and c starts at 10:59, so one shared
    // minute is enough; a has ended at 09:30 and d has another therapist. The zero-length row at
    // 10:15 lies inside 10:00-10:45 and marks both.
    const OverlapCase cases[] = {
        {"overlapping pair",
         {weekRulesRow("a", "t-1", "10:00", 45), weekRulesRow("b", "t-1", "10:30", 45)},
         {"a", "b"}},
        {"touching is not overlap",
         {weekRulesRow("a", "t-1", "10:00", 45), weekRulesRow("b", "t-1", "10:45", 45)},
         {}},
        {"a cancelled row marks neither",
         {weekRulesRow("a", "t-1", "10:00", 45),
          weekRulesRow("b", "t-1", "10:30", 45, "CANCELLED_BY_PATIENT")},
         {}},
        {"a row without a code but cancelled counts as cancelled",
         {weekRulesRow("a", "t-1", "10:00", 45), cancelledWithoutCode},
         {}},
        {"a completed row marks both",
         {weekRulesRow("a", "t-1", "10:00", 45),
          weekRulesRow("b", "t-1", "10:30", 45, "COMPLETED")},
         {"a", "b"}},
        {"rescheduled and no-show rows still take their time",
         {weekRulesRow("a", "t-1", "10:00", 45, "RESCHEDULED"),
          weekRulesRow("b", "t-1", "10:30", 45, "NO_SHOW")},
         {"a", "b"}},
        {"other therapists never overlap",
         {weekRulesRow("a", "t-1", "10:00", 45), weekRulesRow("b", "t-2", "10:15", 45)},
         {}},
        {"a zero-length row inside another overlaps it",
         {weekRulesRow("a", "t-1", "10:00", 45), weekRulesRow("z", "t-1", "10:15", 0)},
         {"a", "z"}},
        {"only the rows that meet are marked",
         {weekRulesRow("a", "t-1", "09:00", 30),
          weekRulesRow("b", "t-1", "10:00", 60),
          weekRulesRow("c", "t-1", "10:59", 30),
          weekRulesRow("d", "t-2", "10:00", 60)},
         {"b", "c"}},
        {"an unreadable start overlaps nothing",
         [] {
             // Same therapist and same 10:00 as its sibling, so the two would overlap if the start
             // could be read. The unreadable text must leave both unmarked.
             AppointmentDemo broken = weekRulesRow("x", "t-1", "10:00", 45);
             broken.startAt = QStringLiteral("not a time");
             return std::vector<AppointmentDemo>{weekRulesRow("a", "t-1", "10:00", 45), broken};
         }(),
         {}},
    };
    for (const OverlapCase &c : cases)
        EXPECT_EQ(rulesOverlapping(c.rows), c.overlapping) << c.title;
}

// Keeps an empty list for a day without rows, so the position in the result stays the day's offset
// from Saturday.
std::vector<std::vector<std::string>> rulesIdsByDay(
    const std::array<std::vector<AppointmentDemo>, kWeekDays> &days)
{
    std::vector<std::vector<std::string>> out;
    for (const auto &day : days) {
        out.emplace_back();
        for (const AppointmentDemo &a : day)
            out.back().push_back(a.id.toStdString());
    }
    return out;
}

TEST(WeekGroupingTest, PlacesEachAppointmentOnItsClinicDayUnderTheFilters)
{
    // 00:15 on Tuesday in Tehran is 20:45Z on Monday. Grouping by the UTC date would put this row
    // one day too early.
    AppointmentDemo early = weekRulesRow("early", "t-1", "00:15", 30, "CONFIRMED", 3);
    // The one row with a room, and the one completed row, so the room filter keeps it and the
    // status filter drops it.
    AppointmentDemo roomed = weekRulesRow("roomed", "t-2", "11:00", 30, "COMPLETED", 0);
    roomed.room = QStringLiteral("اتاق ۲");
    // The order is mixed on purpose of the check: roomed (11:00) comes before sat (09:00) and must
    // follow it in the result. Rows at offsets -1 and 7 lie one day outside the week at either
    // side and must vanish.
    const std::vector<AppointmentDemo> all = {
        weekRulesRow("before", "t-1", "09:00", 30, "CONFIRMED", -1),
        roomed,
        weekRulesRow("sat", "t-1", "09:00", 30, "CONFIRMED", 0),
        early,
        weekRulesRow("fri", "t-2", "18:00", 30, "NO_SHOW", 6),
        weekRulesRow("after", "t-1", "09:00", 30, "CONFIRMED", 7),
    };
    struct Case
    {
        const char *title;
        FrontDeskFilters filters;
        // The expected ids for each of the seven days, Saturday first.
        std::vector<std::vector<std::string>> days;
    };
    FrontDeskFilters therapist;
    therapist.therapistId = QStringLiteral("t-2");
    FrontDeskFilters room;
    room.roomLabel = QStringLiteral("اتاق ۲");
    FrontDeskFilters status;
    // A row passes when its code is any of the listed ones; the order of the list has no meaning
    // here.
    status.statuses = {QStringLiteral("NO_SHOW"), QStringLiteral("CONFIRMED")};
    // The therapist filter leaves roomed and fri, both of t-2. The status filter drops roomed,
    // which is completed, and keeps fri as a no-show. Default filters let all the rows of the week
    // through.
    const Case cases[] = {
        {"every day, sorted by start; 00:15 in Tehran is that clinic day",
         {},
         {{"sat", "roomed"}, {}, {}, {"early"}, {}, {}, {"fri"}}},
        {"the therapist filter", therapist, {{"roomed"}, {}, {}, {}, {}, {}, {"fri"}}},
        {"a room filter keeps only rows with that room of their own",
         room,
         {{"roomed"}, {}, {}, {}, {}, {}, {}}},
        {"the status filter", status, {{"sat"}, {}, {}, {"early"}, {}, {}, {"fri"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            rulesIdsByDay(groupWeekAppointments(all, kWeekRulesStart, c.filters, kWeekRulesZone)),
            c.days)
            << c.title;
}

TEST(WeekGroupingTest, TheSummaryCountsRowsAndDistinctTherapists)
{
    // A day without rows reads as a dash, not as zero appointments.
    EXPECT_EQ(weekDaySummary({}), QStringLiteral("—"));
    // t-1 has two of the three rows but counts once, so the line reads three appointments and two
    // therapists.
    EXPECT_EQ(weekDaySummary({weekRulesRow("a", "t-1", "09:00", 30),
                              weekRulesRow("b", "t-2", "10:00", 30),
                              weekRulesRow("c", "t-1", "11:00", 30)}),
              QStringLiteral("۳ نوبت، ۲ درمانگر"));
}

// Keeps the order of the badges, so the table below also checks the order in which they are shown.
std::vector<QString> rulesBadgeLabels(const ScheduleListRowModel &model)
{
    std::vector<QString> labels;
    for (const WeekRowBadge &badge : model.badges)
        labels.push_back(badge.label);
    return labels;
}

TEST(ScheduleListRowTest, ReadsTheMarksOfEachRow)
{
    // 10:12 in Tehran on the Monday (day 2) of the week.
    const Instant now = *Instant::parseIso(weekRulesAt(2, "10:12"));
    struct Case
    {
        const char *title;
        AppointmentDemo appointment;
        // An input, not an expectation: the row model is told about the overlap and does not look
        // for it among siblings.
        bool overlaps;
        bool overdue;
        // Expected when the row is overdue or overlaps, so it can be set while overdue is not.
        bool warned;
        bool cancelled;
        StatusColorRole stripe;
        std::vector<QString> badges;
        QString pill;
    };
    // Without a slot id the row lies off the published slots.
    AppointmentDemo offSlot = weekRulesRow("o", "t-1", "11:00", 45);
    offSlot.timeSlotId = std::nullopt;
    AppointmentDemo series = weekRulesRow("s", "t-1", "11:00", 45, "SCHEDULED");
    series.seriesId = QStringLiteral("series-1");
    // The index is printed in the badge, as session 4; without an index the row gets the plain
    // series badge.
    series.seriesIndex = 4;
    // Copied after the index is set, so it must be cleared again. The three marks set here appear
    // in the order series, family, evaluation.
    AppointmentDemo seriesNoIndex = series;
    seriesNoIndex.seriesIndex = std::nullopt;
    seriesNoIndex.linkGroupId = QStringLiteral("family-1");
    seriesNoIndex.isEvaluation = true;
    // Has a code, but not one the desk knows. The workspace status derived from it still makes the
    // row overdue, while the pill reads unknown and does not show the code.
    AppointmentDemo unknown = weekRulesRow("u", "t-1", "09:00", 45, "ON_HOLD");
    // Has no code at all, so stripe, pill and overdue all come from the workspace status. Done
    // means it is not overdue although its time is over.
    AppointmentDemo noCode = weekRulesRow("n", "t-1", "09:00", 45, "");
    noCode.status = AppointmentStatusDemo::done;
    // The end must lie strictly before the present: 09:27 plus 45 minutes is 10:12, which equals
    // it, so that row is not overdue. The overlap badge takes the place of the off-schedule one,
    // so a row with both shows one badge; a row with a slot that overlaps is warned without a
    // badge. Completed and cancelled rows are not overdue even when their time has passed.
    const Case cases[] = {
        {"confirmed and ended: overdue",
         weekRulesRow("late", "t-1", "09:00", 45),
         false,
         true,
         true,
         false,
         StatusColorRole::primary,
         {},
         domain_texts::kConfirmed},
        {"completed at the same time: not overdue",
         weekRulesRow("done", "t-1", "09:00", 45, "COMPLETED"),
         false,
         false,
         false,
         false,
         StatusColorRole::success,
         {},
         domain_texts::kCompleted},
        {"ends exactly now: not yet overdue",
         weekRulesRow("edge", "t-1", "09:27", 45, "SCHEDULED"),
         false,
         false,
         false,
         false,
         StatusColorRole::neutral,
         {},
         domain_texts::kScheduled},
        {"an overlap warns without being overdue",
         weekRulesRow("o1", "t-1", "11:00", 45, "NO_SHOW"),
         true,
         false,
         true,
         false,
         StatusColorRole::warning,
         {},
         domain_texts::kNoShow},
        {"off the published slots",
         offSlot,
         false,
         false,
         false,
         false,
         StatusColorRole::primary,
         {texts::kOffScheduleBadge},
         domain_texts::kConfirmed},
        {"off the slots and overlapping",
         offSlot,
         true,
         false,
         true,
         false,
         StatusColorRole::primary,
         {texts::kOverlapBadge},
         domain_texts::kConfirmed},
        {"a series session",
         series,
         false,
         false,
         false,
         false,
         StatusColorRole::neutral,
         {QStringLiteral("جلسهٔ ۴")},
         domain_texts::kScheduled},
        {"a series without index, a family visit and an evaluation",
         seriesNoIndex,
         false,
         false,
         false,
         false,
         StatusColorRole::neutral,
         {texts::kSeriesBadge, texts::kFamilyBadge, texts::kEvaluationBadge},
         domain_texts::kScheduled},
        {"cancelled",
         weekRulesRow("c", "t-1", "09:00", 45, "CANCELLED_BY_CLINIC"),
         false,
         false,
         false,
         true,
         StatusColorRole::neutral,
         {},
         domain_texts::kCancelledByClinic},
        {"an unknown code falls back to the workspace status; its pill reads unknown",
         unknown,
         false,
         true,
         true,
         false,
         StatusColorRole::neutral,
         {},
         QStringLiteral("نامشخص")},
        {"no code at all: the workspace status and its pill",
         noCode,
         false,
         false,
         false,
         false,
         StatusColorRole::success,
         {},
         domain_texts::kCompleted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // The overlap flag comes from the case, and the present is fixed, so each result depends
        // on the row alone.
        const ScheduleListRowModel model = scheduleListRowModel(c.appointment,
                                                                kWeekRulesZone,
                                                                c.overlaps,
                                                                now,
                                                                QStringLiteral("دکتر رضایی"),
                                                                0xFF3B82F6u);
        EXPECT_EQ(model.overdue, c.overdue);
        EXPECT_EQ(model.warned, c.warned);
        EXPECT_EQ(model.cancelled, c.cancelled);
        EXPECT_EQ(model.stripeRole, c.stripe);
        EXPECT_EQ(rulesBadgeLabels(model), c.badges);
        EXPECT_EQ(model.pill.label, c.pill);
        // The pill is read out with a lead-in before its label, because the label alone does not
        // say that it is a status.
        EXPECT_EQ(model.pill.accessibleName, texts::kStatusPillPrefix + c.pill);
    }
}

TEST(ScheduleListRowTest, ShowsTimesLengthConflictAndAccessibleName)
{
    AppointmentDemo a = weekRulesRow("a", "t-1", "10:00", 45);
    // No summary is set yet, so the tooltip must fall back to the default conflict text.
    a.hasActiveConflict = true;
    a.checkedInAt = *Instant::parseIso(weekRulesAt(2, "09:58"));
    a.payment = PaymentStateDemo::paid;
    a.sync = LocalSyncDemo::pending;
    a.sessionGoal = QStringLiteral("تمرین تعادل");
    a.isMinor = true;
    // Two hours before the start, so nothing here depends on the row being over.
    const Instant now = *Instant::parseIso(weekRulesAt(2, "08:00"));
    const ScheduleListRowModel model
        = scheduleListRowModel(a, kWeekRulesZone, false, now, QStringLiteral("x"), std::nullopt);
    EXPECT_EQ(model.startLabel, QStringLiteral("۱۰:۰۰"));
    // The end is computed from start and length: 10:00 plus 45 minutes.
    EXPECT_EQ(model.endLabel, QStringLiteral("۱۰:۴۵"));
    EXPECT_EQ(model.minutesLabel, QStringLiteral("۴۵ دقیقه"));
    EXPECT_EQ(model.goalLine, QStringLiteral("هدف: تمرین تعادل"));
    EXPECT_TRUE(model.minor);
    EXPECT_TRUE(model.conflict);
    EXPECT_EQ(model.conflictTooltip, texts::kConflictDefault);
    EXPECT_TRUE(model.checkedIn);
    EXPECT_TRUE(model.paid);
    EXPECT_EQ(model.sync.label, texts::kSyncPending);
    EXPECT_EQ(model.sync.tone, SyncBadgeTone::caution);
    EXPECT_EQ(model.accessibleName, QStringLiteral("نوبت سارا احمدی، ۱۰:۰۰ تا ۱۰:۴۵"));

    // A summary given with the conflict replaces the default text. From here on the same row is
    // changed step by step, so each model below also carries the earlier changes.
    a.conflictSummary = QStringLiteral("هم\u200Cزمان با نوبت دیگر");
    // In this list a length of 0 stays 0: the length line is empty and the end equals the start.
    // The day grid differs, where such a row counts as 45 minutes.
    a.durationMin = 0;
    const ScheduleListRowModel second
        = scheduleListRowModel(a, kWeekRulesZone, false, now, QStringLiteral("x"), {});
    EXPECT_EQ(second.conflictTooltip, *a.conflictSummary);
    EXPECT_TRUE(second.minutesLabel.isEmpty()) << "no length, no length line";
    EXPECT_EQ(second.endLabel, QStringLiteral("۱۰:۰۰"));

    // With no readable start there is no end to compute, so the end label is absent instead of a
    // second dash, and the accessible name holds one dash in place of the time span.
    a.startAt = QStringLiteral("garbage");
    const ScheduleListRowModel unreadable
        = scheduleListRowModel(a, kWeekRulesZone, false, now, QStringLiteral("x"), {});
    EXPECT_EQ(unreadable.startLabel, QStringLiteral("—"));
    EXPECT_FALSE(unreadable.endLabel);
    EXPECT_EQ(unreadable.accessibleName, QStringLiteral("نوبت سارا احمدی، —"));
}

TEST(StatusMarksTest, PillsAndSyncBadgesReadTheirStatus)
{
    // The workspace status does not say who cancelled, so its pill has a general wording, unlike
    // the pill of a code such as CANCELLED_BY_CLINIC.
    EXPECT_EQ(appointmentStatusPillMark(AppointmentStatusDemo::cancelled).label,
              QStringLiteral("لغو شده"));
    // This pill reads scheduled for a confirmed workspace status. The confirmed wording belongs to
    // the CONFIRMED code, as the row table above shows.
    EXPECT_EQ(appointmentStatusPillMark(AppointmentStatusDemo::confirmed).label,
              domain_texts::kScheduled);
    // Both kinds of status must give a no-show the same colour role, so a row looks alike whether
    // or not it has a code.
    EXPECT_EQ(appointmentStatusPillMark(AppointmentStatusDemo::noShow).role,
              colorRoleOf(AppointmentStatusUi::noShow));
    EXPECT_EQ(appointmentStatusUiPillMark(QStringLiteral("ODD")).role, StatusColorRole::neutral);
    // No pill shows a raw code: an older server's words have theirs, anything else is unknown.
    EXPECT_EQ(appointmentStatusUiPillMark(QStringLiteral("ODD")).label, QStringLiteral("نامشخص"));
    EXPECT_EQ(appointmentStatusUiPillMark(QStringLiteral("CHECKED_IN")).label,
              QStringLiteral("پذیرش\u200Cشده"));
    EXPECT_EQ(appointmentStatusUiPillMark(QStringLiteral("CANCELLED")).label,
              QStringLiteral("لغو\u200Cشده"));
    EXPECT_EQ(appointmentSyncBadgeMark(LocalSyncDemo::synced).label, QStringLiteral("همگام"));
    EXPECT_EQ(appointmentSyncBadgeMark(LocalSyncDemo::conflict).tone, SyncBadgeTone::danger);
    // The accessible name puts the subject, the sync status, before the badge's text.
    EXPECT_EQ(appointmentSyncBadgeMark(LocalSyncDemo::conflict).accessibleName,
              QStringLiteral("وضعیت همگام\u200Cسازی: نیاز به بررسی"));
}

// ---- the month ----

TEST(MonthRulesTest, FiguresCountOnlyTheShownMonth)
{
    // Dey 1405: 1 Dey is Tuesday 22 December 2026, so the grid opens on Saturday 19 December
    // (28..30 Azar outside) and its last Saturday row ends in Bahman.
    const std::vector<JalaliMonthCell> cells = jalaliMonthGrid(QDate(2026, 12, 22));
    // The figures are meant for a full grid of 42 cells; a wrong grid stops the test here, before
    // the figures could mislead.
    ASSERT_EQ(cells.size(), 42u);
    // Makes sure that 19 December, which carries the largest count below, really is a cell of the
    // month before.
    ASSERT_TRUE(cells.front().outside);
    // The total is 10 + 1 + 3 = 14 and the busiest day has 10. The 50 of 19 December would change
    // both if outside cells counted. 20 January is 30 Dey, the last day of the month, and must
    // still be included.
    const std::map<QDate, int> counts = {
        {QDate(2026, 12, 19), 50},  // outside: neither the total nor the busiest
        {QDate(2026, 12, 22), 10},
        {QDate(2026, 12, 23), 1},
        {QDate(2027, 1, 20), 3},
    };
    // One closure is expected: 20 December is outside the month, and the entry of 26 December is
    // not a full closure, since its first flag is false. That leaves 25 December.
    std::map<QDate, HolidayEntry> closures = {
        {QDate(2026, 12, 20), {true, QStringLiteral("تعطیل"), false}},  // outside
        {QDate(2026, 12, 25), {true, QStringLiteral("جمعه"), false}},
        {QDate(2026, 12, 26), {false, QStringLiteral("نیم\u200Cروز"), true}},
    };
    EXPECT_EQ(monthFigures(cells, counts, closures), (MonthFigures{14, 10, 1}));
    // Days missing from both maps are normal and leave the figures at their defaults.
    EXPECT_EQ(monthFigures(cells, {}, {}), (MonthFigures{}));
}

TEST(MonthRulesTest, TheBarIsTheRatioToTheBusiestDayHeldBetweenEightPercentAndFull)
{
    struct Case
    {
        int count;
        int busiest;
        // The plain quotient, which may be above 1; it is 0 when there is no busiest day, so
        // nothing is divided by zero.
        double ratio;
        // The ratio held between 0.08 and 1, which is what the bar may draw.
        double fill;
    };
    // 1 of 40 is 0.025 and is raised to 0.08, while 1 of 10 is 0.1 and stays. 50 against a busiest
    // of 10 gives 5.0 and is cut to 1.
    const Case cases[] = {
        {10, 10, 1.0, 1.0},
        {1, 10, 0.1, 0.1},
        {1, 40, 0.025, 0.08},  // a quiet day still shows
        {50, 10, 5.0, 1.0},    // a cell of the next month busier than this one
        {0, 0, 0.0, 0.08},     // no busiest day: no ratio (and no bar: nothing to count)
        {3, 0, 0.0, 0.08},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(monthBarRatio(c.count, c.busiest), c.ratio) << c.count << "/" << c.busiest;
        // The fill is taken from the ratio, not from the counts, so the two functions are checked
        // in the order they are used together.
        EXPECT_DOUBLE_EQ(monthBarFill(monthBarRatio(c.count, c.busiest)), c.fill);
    }
}

// The cursor is the month shown and the anchor the date last followed. Following moves the cursor
// only when the anchor differs, so browsing is not undone by the same date arriving again.
TEST(MonthRulesTest, TheCursorGoesBackToANewAnchorOnly)
{
    MonthCursor cursor;
    // A new cursor has no such anchor yet, so the first follow moves it and returns true.
    EXPECT_TRUE(cursor.follow(QDate(2026, 12, 22)));
    // Steps are Jalali months: 22 December is 1 Dey, and two months on is 1 Esfand, 20 February.
    // Gregorian steps would give 22 February.
    cursor.step(2);
    EXPECT_EQ(cursor.cursor(), QDate(2027, 2, 20)) << "1 Esfand 1405";
    EXPECT_FALSE(cursor.follow(QDate(2026, 12, 22))) << "the same anchor keeps the month shown";
    EXPECT_EQ(cursor.cursor(), QDate(2027, 2, 20));
    cursor.moveTo(QDate(2026, 6, 1));
    // One day later in the same month is already a new anchor, so the cursor leaves June, where
    // moveTo had put it.
    EXPECT_TRUE(cursor.follow(QDate(2026, 12, 23)));
    EXPECT_EQ(cursor.cursor(), QDate(2026, 12, 23));
    // The anchor is updated with the cursor; otherwise following this date once more would count
    // as new.
    EXPECT_EQ(cursor.anchor(), QDate(2026, 12, 23));
}

TEST(MonthRulesTest, ACellIsReadWithItsDayAndCount)
{
    // Day first, then the count, both in Persian digits; a count of 0 is put into words instead of
    // a digit.
    EXPECT_EQ(monthCellAccessibleName(5, 12), QStringLiteral("۵، ۱۲ نوبت"));
    EXPECT_EQ(monthCellAccessibleName(30, 0), QStringLiteral("۳۰، بدون نوبت"));
}

}  // namespace
}  // namespace navira
