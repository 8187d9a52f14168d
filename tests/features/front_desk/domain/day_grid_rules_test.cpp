#include "features/front_desk/domain/day_grid_rules.h"

#include "core/l10n/persian_numerals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navira {
namespace {

// 2026-12-22 in Tehran (UTC+3:30): 10:00 wall time is 06:30Z.
const QString kRulesZone = QStringLiteral("Asia/Tehran");

AppointmentDemo appointmentAt(const char *id, const char *startUtc, int minutes, const char *status)
{
    AppointmentDemo a;
    a.id = QString::fromLatin1(id);
    a.therapistId = QStringLiteral("t-1");
    a.startAt = QString::fromLatin1(startUtc);
    a.durationMin = minutes;
    a.rawStatus = QString::fromLatin1(status);
    a.patientName = QStringLiteral("سارا احمدی");
    return a;
}

QString fa(const char *text)
{
    return PersianNumerals::toPersian(QString::fromLatin1(text));
}

TEST(DayGridRules, SnapsPointerToQuarterHours)
{
    struct Case
    {
        double y;
        double ppm;
        int minute;
    };
    const Case cases[] = {
        {100, 1.2, 90},         // 83.3 -> 83 -> 5.53 -> 6 quarters
        {1728, 1.2, 1425},      // the very bottom: 23:45, never 24:00
        {5000, 1.2, 1425},      // below the day
        {-40, 1.2, 0},          // above the day
        {607 * 1.2, 1.2, 600},  // a block top at 10:07 moves to 10:00
        {608 * 1.2, 1.2, 615},  // at 10:08 to 10:15
        {7.5 * 0.8, 0.8, 15},   // half a quarter rounds away from zero
        {100, 0, 0},            // no pixels per minute
        {100, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(snapGridMinute(c.y, c.ppm), c.minute);
    }
}

// The ids of the columns, in order.
QStringList columnIds(const std::vector<TherapistDemo> &columns)
{
    QStringList out;
    for (const TherapistDemo &t : columns)
        out << t.id;
    return out;
}

TEST(DayGridRules, OrdersColumnsBySavedOrderThenByName)
{
    const std::vector<TherapistDemo> therapists
        = {{QStringLiteral("A"), QStringLiteral("بهاره"), {}, 0},
           {QStringLiteral("B"), QStringLiteral("آرش"), {}, 0},
           {QStringLiteral("C"), QStringLiteral("پریسا"), {}, 0}};
    // No saved order: collation order of the names (آ before ب before پ).
    EXPECT_EQ(columnIds(orderTherapistColumns(therapists, {})), QStringList({"B", "A", "C"}));
    // Saved B, A, X (unknown) and B again: B, A, then the rest by name.
    const auto columns = orderTherapistColumns(therapists, {"B", "A", "X", "B"});
    EXPECT_EQ(columnIds(columns), QStringList({"B", "A", "C"}));
    EXPECT_EQ(columnIds(orderTherapistColumns(therapists, {"C"})), QStringList({"C", "B", "A"}));

    // A reorder saves exactly the ids shown: X leaves the saved order.
    const QStringList shown = columnIds(columns);
    EXPECT_EQ(reorderTherapistIds(shown, "C", "B"), QStringList({"C", "B", "A"}));
    EXPECT_EQ(reorderTherapistIds(shown, "B", "C"), QStringList({"A", "C", "B"}));
    EXPECT_EQ(reorderTherapistIds(shown, "A", "A"), shown);
    EXPECT_EQ(reorderTherapistIds(shown, "X", "A"), shown);
    EXPECT_EQ(reorderTherapistIds(shown, "A", "X"), shown);
}

// Columns shown keep their places; the others follow in the order given; a column gone leaves.
TEST(DayGridRules, ColumnsShownKeepTheirPlaces)
{
    const auto named = [](const QStringList &list) {
        std::vector<TherapistDemo> out;
        for (const QString &id : list)
            out.push_back({id, id, {}, 0});
        return out;
    };
    EXPECT_EQ(columnIds(keepShownColumns(named({"N1", "B", "N2", "A"}), {"A", "B"})),
              QStringList({"A", "B", "N1", "N2"}));
    EXPECT_EQ(columnIds(keepShownColumns(named({"B", "N1"}), {"A", "B"})),
              QStringList({"B", "N1"}));
    EXPECT_EQ(columnIds(keepShownColumns(named({"B", "A"}), {})), QStringList({"B", "A"}));
}

TEST(DayGridRules, BlockGeometryFollowsLanesAndDensity)
{
    // Three overlapping: 102 px wide at 4, 108 and 212.
    for (int lane = 0; lane < 3; ++lane) {
        const GridBlockGeometry g = gridBlockGeometry(lane, 3, 600, 45, 1.2);
        EXPECT_DOUBLE_EQ(g.width, 102);
        EXPECT_DOUBLE_EQ(g.left, std::vector<double>({4, 108, 212})[std::size_t(lane)]);
        EXPECT_DOUBLE_EQ(g.top, 720);
    }
    struct Case
    {
        int minutes;
        double ppm;
        double height;
        bool full;
    };
    const Case cases[] = {
        {45, 1.2, 52, true},   // cozy 45 min: full
        {30, 1.2, 34, false},  // cozy 30 min: compact
        {45, 0.8, 34, false},  // compact 45 min: compact
        {10, 0.8, 22, false},  // 6 px would be computed: raised to 22
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minutes);
        const GridBlockGeometry g = gridBlockGeometry(0, 1, 0, c.minutes, c.ppm);
        EXPECT_DOUBLE_EQ(g.height, c.height);
        EXPECT_EQ(g.full, c.full);
        EXPECT_DOUBLE_EQ(g.width, 310);
    }
}

TEST(DayGridRules, ZeroLengthIsDrawnAs45MinutesButTakesAQuarterOfLane)
{
    // 10:00 with length 0, and 10:15 for 30 minutes: the lanes see 10:00-10:15, so no overlap.
    const std::vector<AppointmentDemo> day
        = {appointmentAt("zero", "2026-12-22T06:30:00.000Z", 0, "CONFIRMED"),
           appointmentAt("next", "2026-12-22T06:45:00.000Z", 30, "CONFIRMED")};
    const auto lanes = layoutColumnLanes(day, kRulesZone);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].laneCount, 1);
    EXPECT_EQ(lanes[1].laneCount, 1);
    const GridBlockFlags flags = gridBlockFlagsOf(day[0], Instant::fromUnixSeconds(0));
    EXPECT_EQ(flags.minutes, 45);
    EXPECT_TRUE(
        gridBlockTooltip(day[0], flags, kRulesZone)
            .startsWith(fa("10:00") + QStringLiteral("، ") + fa("45") + QStringLiteral("د")));
    // Its block is drawn 45 minutes high although the next one starts 15 minutes later.
    EXPECT_DOUBLE_EQ(gridBlockGeometry(0, 1, 600, flags.minutes, 1.2).height, 52);
}

TEST(DayGridRules, FlagsFollowStatusPaymentCheckInAndThePresent)
{
    const Instant afterEnd = Instant::parseIso(QStringLiteral("2026-12-22T08:00:00Z")).value();
    // Each row names the flags that must be set; every other flag must be clear.
    struct Case
    {
        const char *name;
        const char *status;
        PaymentStateDemo payment;
        bool checkedIn;
        bool conflict;
        const char *flags;
        StatusColorRole tone;
    };
    using P = PaymentStateDemo;
    using R = StatusColorRole;
    // clang-format off
    const Case cases[] = {
        {"scheduled unpaid",        "SCHEDULED",   P::unpaid, false, false, "movable dashed overdue unpaid", R::neutral},
        {"confirmed checked in",    "CONFIRMED",   P::paid,   true,  false, "movable overdue checkedIn",     R::primary},
        {"overdue with conflict",   "CONFIRMED",   P::unpaid, false, true,  "movable unpaid",                R::primary},
        {"completed keeps its bar", "COMPLETED",   P::cash,   false, false, "terminal unpaid",               R::success},
        {"cancelled has no bar",    "CANCELLED_BY_PATIENT", P::unpaid, false, false, "voided terminal",      R::neutral},
        {"rescheduled is voided",   "RESCHEDULED", P::unpaid, false, false, "voided terminal",               R::neutral},
        {"no-show",                 "NO_SHOW",     P::unpaid, false, false, "terminal",                      R::warning},
        // A code the desk does not know reads as confirmed, or as cancelled when it says so.
        {"unknown code",            "ON_HOLD",     P::unpaid, true,  false, "movable overdue unpaid checkedIn", R::neutral},
        {"older cancelled code",    "CANCELLED",   P::unpaid, false, false, "voided terminal",               R::neutral},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppointmentDemo a = appointmentAt("a", "2026-12-22T06:30:00.000Z", 45, c.status);
        a.payment = c.payment;
        a.hasActiveConflict = c.conflict;
        if (c.checkedIn)
            a.checkedInAt = Instant::parseIso(QStringLiteral("2026-12-22T06:25:00Z"));
        const GridBlockFlags f = gridBlockFlagsOf(a, afterEnd);
        const QStringList expected = QString::fromLatin1(c.flags).split(u' ', Qt::SkipEmptyParts);
        const auto set = [&expected](const char *flag) {
            return expected.contains(QLatin1String(flag));
        };
        EXPECT_EQ(f.movable, set("movable"));
        EXPECT_EQ(f.dashedOutline, set("dashed"));
        EXPECT_EQ(f.voided, set("voided"));
        EXPECT_EQ(f.terminal, set("terminal"));
        EXPECT_EQ(f.overdue, set("overdue"));
        EXPECT_EQ(f.unpaidBar, set("unpaid"));
        EXPECT_EQ(f.checkedIn, set("checkedIn"));
        EXPECT_EQ(f.toneRole, c.tone);
        const QString tooltip = gridBlockTooltip(a, f, kRulesZone);
        EXPECT_EQ(tooltip.contains(QStringLiteral("در انتظار تعیین وضعیت")), set("overdue"));
        EXPECT_EQ(tooltip.contains(QStringLiteral("پذیرش شده")), set("checkedIn"));
    }
    // An unknown code is never shown as the code, in the tooltip or the accessible name.
    AppointmentDemo odd = appointmentAt("odd", "2026-12-22T06:30:00.000Z", 45, "ON_HOLD");
    const GridBlockFlags f = gridBlockFlagsOf(odd, afterEnd);
    EXPECT_FALSE(f.status.has_value());
    EXPECT_EQ(gridBlockAccessibleName(odd, f, kRulesZone),
              QStringLiteral("نوبت سارا احمدی، ") + fa("10:00") + QStringLiteral("، نامشخص"));
    EXPECT_FALSE(gridBlockTooltip(odd, f, kRulesZone).contains(QStringLiteral("ON_HOLD")));
    EXPECT_TRUE(gridBlockTooltip(odd, f, kRulesZone).contains(QStringLiteral("نامشخص")));
    // A conflict without a summary reads "تداخل".
    odd.hasActiveConflict = true;
    EXPECT_TRUE(gridBlockTooltip(odd, f, kRulesZone).endsWith(QStringLiteral("تداخل")));
}

TEST(DayGridRules, ColumnLoadAndInSession)
{
    const AppointmentDemo confirmed
        = appointmentAt("c", "2026-12-22T06:30:00.000Z", 45, "CONFIRMED");
    const AppointmentDemo cancelled
        = appointmentAt("x", "2026-12-22T06:30:00.000Z", 45, "CANCELLED_BY_CLINIC");
    const AppointmentDemo noShow = appointmentAt("n", "2026-12-22T06:30:00.000Z", 45, "NO_SHOW");
    EXPECT_EQ(columnActiveCount({confirmed, cancelled, noShow}), 1);
    EXPECT_EQ(columnActiveCount({cancelled, noShow}), 0);
    EXPECT_TRUE(columnInSession({confirmed}, 10 * 60 + 44, kRulesZone));
    EXPECT_FALSE(columnInSession({confirmed}, 10 * 60 + 45, kRulesZone));
    EXPECT_FALSE(columnInSession({confirmed}, 9 * 60 + 59, kRulesZone));
    EXPECT_FALSE(columnInSession({confirmed}, std::nullopt, kRulesZone));
    EXPECT_FALSE(columnInSession({cancelled, noShow}, 10 * 60 + 10, kRulesZone));
    // Length 0 counts as 45 minutes here too.
    const AppointmentDemo zero = appointmentAt("z", "2026-12-22T06:30:00.000Z", 0, "SCHEDULED");
    EXPECT_TRUE(columnInSession({zero}, 10 * 60 + 44, kRulesZone));
    EXPECT_EQ(columnHeaderAccessibleName(QStringLiteral("دکتر رضایی"), 3, true),
              QStringLiteral("دکتر رضایی، ") + fa("3") + QStringLiteral(" نوبت، در جلسه"));
    EXPECT_EQ(columnHeaderAccessibleName(QStringLiteral("دکتر رضایی"), 0, false),
              QStringLiteral("دکتر رضایی، ") + fa("0") + QStringLiteral(" نوبت"));
}

TEST(DayGridRules, TimeAxisLabelsAndChips)
{
    const auto count = [](const std::vector<TimeAxisLabel> &labels, bool half) {
        return std::count_if(
            labels.begin(), labels.end(), [half](const auto &l) { return l.halfHour == half; });
    };
    const auto compact = timeAxisLabels(0.8);
    EXPECT_EQ(count(compact, false), 25);
    EXPECT_EQ(count(compact, true), 0);
    const auto cozy = timeAxisLabels(1.2);
    EXPECT_EQ(count(cozy, false), 25);
    EXPECT_EQ(count(cozy, true), 24);
    EXPECT_EQ(cozy.front().text, fa("00:00"));
    EXPECT_EQ(cozy[24].text, fa("00:00"));  // the day's end reads like its start
    EXPECT_DOUBLE_EQ(cozy[1].y, 60 * 1.2 - 7);
    EXPECT_EQ(cozy[25].text, fa("00:30"));
    EXPECT_DOUBLE_EQ(cozy[25].y, 30 * 1.2 - 6);
    EXPECT_EQ(timeAxisLabels(1.7).size(), 49u);
    EXPECT_EQ(gridTimeText(9 * 60 + 5), fa("09:05"));
    // A hover 10 px from the present shows only the present chip.
    EXPECT_FALSE(hoverChipShown(600 + 8, 600, 1.2));
    EXPECT_TRUE(hoverChipShown(600 + 15, 600, 1.2));
    EXPECT_TRUE(hoverChipShown(600, std::nullopt, 1.2));
    EXPECT_FALSE(hoverChipShown(std::nullopt, 600, 1.2));
}

TEST(DayGridRules, PagerButtonsFollowTheOffsetFromTheStartEdge)
{
    // Five columns (1600 px) behind a 940-px body: maximum extent 660.
    struct Case
    {
        double offset;
        ColumnPagerButtons rtl;
        ColumnPagerButtons ltr;
    };
    const Case cases[] = {
        {0, {true, false}, {false, true}},
        {320, {true, true}, {true, true}},
        {660, {false, true}, {true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(columnPagerButtons(c.offset, 660, true), c.rtl);
        EXPECT_EQ(columnPagerButtons(c.offset, 660, false), c.ltr);
    }
    // Two columns fit: no button.
    EXPECT_EQ(columnPagerButtons(0, 0, true), ColumnPagerButtons{});
    EXPECT_DOUBLE_EQ(columnPagerTarget(0, 660, true), 320);
    EXPECT_DOUBLE_EQ(columnPagerTarget(320, 660, true), 640);
    EXPECT_DOUBLE_EQ(columnPagerTarget(640, 660, true), 660);
    EXPECT_DOUBLE_EQ(columnPagerTarget(100, 660, false), 0);
}

}  // namespace
}  // namespace navira
