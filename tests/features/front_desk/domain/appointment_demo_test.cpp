/*
 * Checks the appointment model without a database: how stored codes, JSON and colour text become
 * model values, and what is then derived from them. The mapping tests are tables of input and
 * expected result, including unknown and malformed input, which must give a fallback or an empty
 * optional. The later tests build appointments with one helper and check end times, clinic-zone
 * dates, counts by day and the lists of a day that need attention. Those results build on each
 * other: whether an appointment is overdue depends on its status and on the end time, which may
 * itself be a fallback.
 */
#include "features/appointments/domain/appointment_demo.h"
#include "features/appointments/domain/day_attention.h"

#include <gtest/gtest.h>

#include <string>

namespace navira {
namespace {

// Codes are matched exactly. "BOOKED" is unknown and lower-case "completed" does not match
// "COMPLETED", so both end up as confirmed, the fallback.
TEST(AppointmentDemoMappingTest, StatusTable)
{
    const std::pair<const char *, AppointmentStatusDemo> cases[] = {
        {"SCHEDULED", AppointmentStatusDemo::confirmed},
        {"CONFIRMED", AppointmentStatusDemo::confirmed},
        {"COMPLETED", AppointmentStatusDemo::done},
        {"NO_SHOW", AppointmentStatusDemo::noShow},
        {"CANCELLED", AppointmentStatusDemo::cancelled},
        {"CANCELLED_BY_CLINIC", AppointmentStatusDemo::cancelled},
        {"RESCHEDULED", AppointmentStatusDemo::cancelled},
        {"REFUNDED", AppointmentStatusDemo::cancelled},
        {"BOOKED", AppointmentStatusDemo::confirmed},
        {"completed", AppointmentStatusDemo::confirmed},
    };
    for (const auto &[code, expected] : cases)
        EXPECT_EQ(appointmentStatusDemoOf(QString::fromLatin1(code)), expected) << code;
}

// The first argument is the row's sync state, the second its conflict level. A level other than
// NONE outweighs a clean state, as the SOFT case shows.
TEST(AppointmentDemoMappingTest, SyncAndPaymentMarks)
{
    EXPECT_EQ(localSyncDemoOf("clean", "NONE"), LocalSyncDemo::synced);
    EXPECT_EQ(localSyncDemoOf("pushing", "NONE"), LocalSyncDemo::pending);
    EXPECT_EQ(localSyncDemoOf("rejected", "NONE"), LocalSyncDemo::conflict);
    EXPECT_EQ(localSyncDemoOf("deleted", "NONE"), LocalSyncDemo::synced);
    EXPECT_EQ(localSyncDemoOf("clean", "SOFT"), LocalSyncDemo::conflict);
    // The paid flag is looked at first, so the method does not matter once it is set. Only an
    // unpaid row is told apart by method: cash, or unpaid when there is none.
    EXPECT_EQ(paymentStateDemoOf(true, QStringLiteral("CARD_TERMINAL")), PaymentStateDemo::paid);
    EXPECT_EQ(paymentStateDemoOf(false, QStringLiteral("CASH")), PaymentStateDemo::cash);
    EXPECT_EQ(paymentStateDemoOf(false, std::nullopt), PaymentStateDemo::unpaid);
}

// A summary may be one object or an array of them. In an array, elements that give nothing are
// passed over, so {"x":1} is skipped and "B" is taken before "C". Text that is not JSON, or has no
// usable object, gives no room and no error.
TEST(AppointmentDemoMappingTest, RoomOfResourceSummary)
{
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {R"({"room_label":"  Room 2 "})", QStringLiteral("Room 2")},
        {R"([{"x":1},{"label":"B"},{"name":"C"}])", QStringLiteral("B")},
        {R"({"room_label":null,"resource_label":"R"})", QStringLiteral("R")},
        // The first non-null key decides, even when it gives nothing.
        {R"({"room_label":"  ","label":"L"})", std::nullopt},
        {R"({"room_label":7,"label":"L"})", std::nullopt},
        {R"([1,"x"])", std::nullopt},
        {"not json", std::nullopt},
        {"[]", std::nullopt},
        {"\"text\"", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(roomOfResourceSummary(QString::fromUtf8(text)), expected) << text;
    EXPECT_EQ(roomOfResourceSummary(std::nullopt), std::nullopt);
}

// Six digits get full opacity, so a1b2c3 becomes FFA1B2C3, while eight digits bring their own
// alpha. The hash sign and outer spaces are optional. "0x1234" has the right length of six but is
// refused because x is not a hex digit.
TEST(AppointmentDemoMappingTest, ColorHexAndPalette)
{
    EXPECT_EQ(parseColorHex(QStringLiteral(" #a1b2c3 ")), 0xFFA1B2C3u);
    EXPECT_EQ(parseColorHex(QStringLiteral("80A1B2C3")), 0x80A1B2C3u);
    EXPECT_EQ(parseColorHex(QStringLiteral("#a1b2c")), std::nullopt);
    EXPECT_EQ(parseColorHex(QStringLiteral("0x1234")), std::nullopt);
    EXPECT_EQ(parseColorHex(QStringLiteral("#zzzzzz")), std::nullopt);
    // Stable across runs: a fixed hash, not the process-seeded one.
    EXPECT_EQ(therapistPaletteColor(QStringLiteral("t-1")), therapistPaletteColor("t-1"));
    // An empty id has nothing to hash and lands on the first palette entry.
    EXPECT_EQ(therapistPaletteColor(QString()), kTherapistPalette[0]);
    // The hash of a single character is its code: "a" is 97, and 97 % 5 is 2, the third entry.
    EXPECT_EQ(therapistPaletteColor(QStringLiteral("a")), kTherapistPalette[97 % 5]);
}

// Raw code and status are passed separately and may disagree, which the status tests use. Start
// and end are copied as plain text without checking, so a test can pass an unreadable time.
AppointmentDemo appointment(const char *rawStatus,
                            AppointmentStatusDemo status,
                            const char *start,
                            const char *end,
                            int durationMin = 45,
                            PaymentStateDemo payment = PaymentStateDemo::unpaid)
{
    AppointmentDemo a;
    a.id = QString::fromLatin1(rawStatus) + QLatin1Char('@') + QString::fromLatin1(start);
    a.rawStatus = QString::fromLatin1(rawStatus);
    a.status = status;
    a.startAt = QString::fromLatin1(start);
    a.endAt = QString::fromLatin1(end);
    a.durationMin = durationMin;
    a.payment = payment;
    return a;
}

TEST(AppointmentDemoTest, EndFallsBackToStartPlusLength)
{
    auto a = appointment(
        "SCHEDULED", AppointmentStatusDemo::confirmed, "2026-03-01T08:00:00.000Z", "broken", 0);
    // The end is unreadable and the length is 0, so the default of 45 minutes applies: 08:00
    // becomes 08:45.
    EXPECT_EQ(a.endInstant(), Instant::parseIso(u"2026-03-01T08:45:00Z"));
    // A positive length is used as it is, giving 08:30.
    a.durationMin = 30;
    EXPECT_EQ(a.endInstant(), Instant::parseIso(u"2026-03-01T08:30:00Z"));
    // With neither end nor start readable there is nothing to count from, so the result is empty
    // and callers must check it.
    a.startAt = QStringLiteral("also broken");
    EXPECT_EQ(a.endInstant(), std::nullopt);
}

TEST(AppointmentDemoTest, ClinicWallParts)
{
    // 20:45 UTC on 28 February is 00:15 on 1 March in Tehran (+03:30).
    const auto a = appointment("SCHEDULED",
                               AppointmentStatusDemo::confirmed,
                               "2026-02-28T20:45:00.000Z",
                               "2026-02-28T21:30:00.000Z");
    // Date, time and minute of day all come from the start converted to the given zone. The last
    // check reads the same appointment in UTC, where it belongs to the day before.
    EXPECT_EQ(a.clinicDateIso("Asia/Tehran"), QStringLiteral("2026-03-01"));
    EXPECT_EQ(a.clinicStartHm("Asia/Tehran"), QStringLiteral("00:15"));
    EXPECT_EQ(a.clinicMinuteOfDay("Asia/Tehran"), 15);
    EXPECT_EQ(a.clinicDateIso("UTC"), QStringLiteral("2026-02-28"));
}

TEST(ScheduleRangeSnapshotTest, CountByDayInTheClinicZone)
{
    ScheduleRangeSnapshot range;
    // The ends are empty because counting uses the start alone. The first start is 00:15 on 1
    // March in Tehran, so it joins the second row there.
    range.appointments = {
        appointment("SCHEDULED", AppointmentStatusDemo::confirmed, "2026-02-28T20:45:00.000Z", ""),
        appointment("COMPLETED", AppointmentStatusDemo::done, "2026-03-01T06:00:00.000Z", ""),
        appointment("SCHEDULED", AppointmentStatusDemo::confirmed, "2026-03-02T06:00:00.000Z", ""),
    };
    const std::map<QDate, int> all = range.countByDay("Asia/Tehran");
    EXPECT_EQ(all, (std::map<QDate, int>{{QDate(2026, 3, 1), 2}, {QDate(2026, 3, 2), 1}}));
    // The filter runs per appointment, and a day whose rows are all rejected disappears from the
    // map: 2 March is gone here.
    const auto done = range.countByDay("Asia/Tehran", [](const AppointmentDemo &a) {
        return a.status == AppointmentStatusDemo::done;
    });
    EXPECT_EQ(done, (std::map<QDate, int>{{QDate(2026, 3, 1), 1}}));
    // Read in UTC, the first appointment moves back to 28 February.
    EXPECT_EQ(range.countByDay("UTC").at(QDate(2026, 2, 28)), 1);
    EXPECT_TRUE(ScheduleRangeSnapshot::empty()->appointments.empty());
    EXPECT_EQ(ScheduleRangeSnapshot::empty(), ScheduleRangeSnapshot::empty());
}

TEST(DayAttentionTest, StatusTests)
{
    // Active and decided are not opposites: a rescheduled or refunded appointment is neither, so
    // one cannot be computed by negating the other.
    struct Case
    {
        const char *raw;
        AppointmentStatusDemo status;
        bool active;
        bool decided;
    };
    const Case cases[] = {
        {"SCHEDULED", AppointmentStatusDemo::confirmed, true, false},
        {"CONFIRMED", AppointmentStatusDemo::confirmed, true, false},
        {"COMPLETED", AppointmentStatusDemo::done, false, true},
        {"NO_SHOW", AppointmentStatusDemo::noShow, false, true},
        {"CANCELLED_BY_PATIENT", AppointmentStatusDemo::cancelled, false, true},
        {"RESCHEDULED", AppointmentStatusDemo::cancelled, false, false},
        {"REFUNDED", AppointmentStatusDemo::cancelled, false, false},
        // Unknown or empty codes fall back to the workspace status.
        {"", AppointmentStatusDemo::confirmed, true, false},
        {"CANCELLED", AppointmentStatusDemo::cancelled, false, true},
        {"BOOKED", AppointmentStatusDemo::done, false, true},
    };
    // The last rows show which value leads. "BOOKED" is unknown, so its status of done makes it
    // decided, whereas "RESCHEDULED" is a known code and stays undecided although its status is
    // cancelled.
    for (const Case &c : cases) {
        const auto a = appointment(c.raw, c.status, "2026-03-01T08:00:00.000Z", "");
        EXPECT_EQ(appointmentIsActive(a), c.active) << c.raw;
        EXPECT_EQ(appointmentIsDecided(a), c.decided) << c.raw;
    }
}

TEST(DayAttentionTest, CountsOverdueUnpaidAndDecided)
{
    // Fixed, so the ends below lie just before, exactly on and just after it.
    const Instant now = *Instant::parseIso(u"2026-03-01T10:00:00Z");
    const std::vector<AppointmentDemo> day = {
        // Ended a minute ago: overdue.
        appointment("SCHEDULED",
                    AppointmentStatusDemo::confirmed,
                    "2026-03-01T09:14:00.000Z",
                    "2026-03-01T09:59:00.000Z"),
        // Ends exactly now: not yet.
        appointment("CONFIRMED",
                    AppointmentStatusDemo::confirmed,
                    "2026-03-01T09:15:00.000Z",
                    "2026-03-01T10:00:00.000Z"),
        // No readable end and no length: 45 minutes after a start at 09:20.
        appointment(
            "SCHEDULED", AppointmentStatusDemo::confirmed, "2026-03-01T09:20:00.000Z", "x", 0),
        appointment("COMPLETED",
                    AppointmentStatusDemo::done,
                    "2026-03-01T08:00:00.000Z",
                    "2026-03-01T08:45:00.000Z",
                    45,
                    PaymentStateDemo::cash),
        appointment("COMPLETED",
                    AppointmentStatusDemo::done,
                    "2026-03-01T07:00:00.000Z",
                    "2026-03-01T07:45:00.000Z",
                    45,
                    PaymentStateDemo::paid),
        appointment("RESCHEDULED",
                    AppointmentStatusDemo::cancelled,
                    "2026-03-01T06:00:00.000Z",
                    "2026-03-01T06:45:00.000Z"),
        appointment("NO_SHOW",
                    AppointmentStatusDemo::noShow,
                    "2026-03-01T05:00:00.000Z",
                    "2026-03-01T05:45:00.000Z"),
    };
    // Takes the time as an argument instead of reading a clock, which lets the test ask again for
    // a later moment.
    const DayAttention attention = DayAttention::of(day, now);
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(attention.overdue.size(), 1u);
    EXPECT_EQ(attention.overdue[0], day[0]);
    // Only the completed appointment marked as cash is listed. The paid one is left out, and so
    // are the open, rescheduled and missed ones, although their payment is unpaid.
    ASSERT_EQ(attention.unpaid.size(), 1u);
    EXPECT_EQ(attention.unpaid[0], day[3]);
    // Two completed and one missed appointment make three. The rescheduled one is not decided but
    // still counts in the total of seven.
    EXPECT_EQ(attention.decided, 3);
    EXPECT_EQ(attention.total, 7);

    // At 10:06 the ends at 10:00 and 10:05 have passed too. The second of these is the fallback,
    // 09:20 plus 45 minutes, so an unreadable end does not keep an appointment from becoming
    // overdue.
    const DayAttention later = DayAttention::of(day, now + std::chrono::minutes(6));
    EXPECT_EQ(later.overdue.size(), 3u);
}

}  // namespace
}  // namespace navira
