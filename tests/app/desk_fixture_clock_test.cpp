// The composed-desk fixture itself, on the days and moments a run once failed on: the clinic's
// Friday (its weekly holiday), the first second of a clinic day (still the day before in UTC),
// and a sign-in during which the clinic's day turns. Each reaches the front desk of the clinic's
// today, on the world's clock, with that day's appointments from the fake clinic.
#include "app/composed_desk_fixture.h"
#include "core/time/zoned_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "core/undo/desk_undo_coordinator.h"
#include "features/appointments/application/appointment_actions.h"

#include <chrono>
#include <ostream>

namespace navira::app {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

struct WorldStart
{
    const char *name;
    int weekday;      // Monday-based, of the clinic date the world starts on
    int minuteOfDay;  // on the clinic's wall clock
    int second;
    // Moved to the day's last tenth of a second once the fake clinic is seeded, so the desk
    // signs in on the next day.
    bool turnDuringSignIn = false;
};

void PrintTo(const WorldStart &start, std::ostream *out)
{
    *out << start.name;
}

class DeskFixtureClockTest :
    public ComposedDeskTest,
    public ::testing::WithParamInterface<WorldStart>
{
protected:
    DeskFixtureClockTest()
    {
        const sys_days today = test::clinicDayOf(test::systemServerNow());
        m_startDate = today + days((GetParam().weekday - test::mondayBasedWeekday(today) + 7) % 7);
        placeWorldAt(startInstant(m_startDate, GetParam().minuteOfDay, GetParam().second));
    }

    static Instant startInstant(sys_days date, int minuteOfDay, int second)
    {
        return Instant::fromMillis(
                   test::clinicWallTime(date, minuteOfDay).time_since_epoch().count())
               + std::chrono::seconds(second);
    }
    static QDate qDateOf(sys_days day)
    {
        const std::chrono::year_month_day ymd(day);
        return QDate(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
    }

    sys_days m_startDate;
};

TEST_P(DeskFixtureClockTest, SignsInToTheClinicsTodayWithItsAppointments)
{
    const WorldStart &start = GetParam();
    const sys_days seeded = clinicDateNow();
    ASSERT_EQ(seeded, m_startDate);
    ASSERT_EQ(test::mondayBasedWeekday(seeded), start.weekday);
    if (start.turnDuringSignIn)
        placeWorldAt(startInstant(m_startDate + days(1), 0, 0) - std::chrono::milliseconds(100));

    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const QDate today = qDateOf(clinicDateNow());
    EXPECT_EQ(today, qDateOf(start.turnDuringSignIn ? seeded + days(1) : seeded));
    EXPECT_EQ(container().read(clinicTodayProvider), today.toString(Qt::ISODate));
    ASSERT_TRUE(reaches([&] {
        const FrontDeskScreenView &view = frontDesk()->view();
        return view.today == today && view.anchor == today
               && view.load == FrontDeskScreenView::Load::ready
               && !view.visibleAppointments().empty();
    })) << "the front desk is on the clinic's today with its appointments";

    // What the desk shows is the fake clinic's own day at the desk's location.
    const QTimeZone tehran = lookupTimeZone(QStringLiteral("Asia/Tehran"));
    for (const FrontDeskDayGrid::Block &block : frontDesk()->dayGrid()->blocks()) {
        EXPECT_EQ(ZonedDateTime(*block.appointment.startInstant(), tehran).date(), today);
        EXPECT_TRUE(m_clinic->record("appointments", block.appointment.id.toStdString()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ClinicDays,
    DeskFixtureClockTest,
    ::testing::Values(WorldStart{"FridayMorning", 4, 11 * 60, 0},
                      // 20:30:01 UTC on Thursday.
                      WorldStart{"FridaysFirstSecond", 4, 0, 1},
                      WorldStart{"ThursdayTurningToFriday", 3, 23 * 60 + 59, 0, true},
                      WorldStart{"SaturdayMorning", 5, 11 * 60, 0}),
    [](const ::testing::TestParamInfo<WorldStart> &info) { return info.param.name; });

// Sending an action waits on the outbox and the server, never on the machine's clock: the undo
// offer's toast lives on the machine's time and may go before the test presses it (its window,
// on the test's clock, then stays open), and a push refused on the way leaves the action to a
// retry that falls due on the world's clock.
struct SendingCase
{
    const char *name;
    bool offerGoesFirst;
    bool firstPushRefused;
    std::size_t pushes;
};

void PrintTo(const SendingCase &sending, std::ostream *out)
{
    *out << sending.name;
}

class DeskFixtureSendingTest :
    public ComposedDeskTest,
    public ::testing::WithParamInterface<SendingCase>
{};

TEST_P(DeskFixtureSendingTest, AnActionIsSentWhateverTheMachinesClockDid)
{
    const SendingCase &sending = GetParam();
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const QString appointment
        = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT id FROM appointments WHERE status IN"
                                     " ('SCHEDULED', 'CONFIRMED') AND checked_in_at IS NULL AND"
                                     " server_revision IS NOT NULL ORDER BY start_at LIMIT 1),"
                                     " '')"))
              .toText();
    ASSERT_FALSE(appointment.isEmpty()) << "the demo clinic books appointments around today";
    if (sending.firstPushRefused)
        m_clinic->failNextPush(test::PushFault::ServiceUnavailable);

    // Held here: the container drops its own when the front desk's data changes.
    const std::shared_ptr<AppointmentActions> actions
        = container().read(appointmentActionsProvider);
    const std::optional<QString> arrival = testing::waitForTask(actions->markArrived(appointment));
    ASSERT_TRUE(arrival);
    ASSERT_TRUE(reaches([&] { return shownButton(undo_texts::kSendNowAction) != nullptr; }));
    if (sending.offerGoesFirst) {
        // As on a machine slow enough for the toast's life to run out: its window has passed on
        // the world's clock, and the window's timer (on the test's clock) has not fired.
        toasts().dismiss(DeskToastController::lastId());
        m_world->advance(DeskUndoCoordinator::kWindow);
    }

    ASSERT_TRUE(sent({*arrival}));
    EXPECT_EQ(pushesOf(*arrival), sending.pushes);
    const auto onServer = m_clinic->record("appointments", appointment.toStdString());
    ASSERT_TRUE(onServer);
    EXPECT_TRUE(onServer->value("checked_in_at", nlohmann::ordered_json()).is_string());
}

INSTANTIATE_TEST_SUITE_P(
    Sending,
    DeskFixtureSendingTest,
    ::testing::Values(SendingCase{"OfferPressed", false, false, 1},
                      SendingCase{"OfferGoneBeforeItWasPressed", true, false, 1},
                      SendingCase{"FirstPushRefused", false, true, 2}),
    [](const ::testing::TestParamInfo<SendingCase> &info) { return info.param.name; });

}  // namespace
}  // namespace navira::app
