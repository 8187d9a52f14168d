// The service stopped at every commit of a booking, a status change, a counter payment and the
// payment's undo, and the mirror opened again from its files: a changed row always stands with
// its queued action and an action with its row.

#include "appointment_actions_fixture.h"

#include <string>

namespace navira {
namespace {

constexpr int kSteps = 4;

class AppointmentActionsKillTest :
    public AppointmentActionsFixture,
    public ::testing::WithParamInterface<int>
{
public:
    int runUntilStopped()
    {
        AppointmentBooking booking;
        booking.patientId = "patient-1";
        booking.therapistId = "therapist-2";
        booking.startAt = testing::kRowBuilderInstant;
        booking.basePrice = 400'000;
        return budget->runUntilStopped({
            [&] { await(actions->createAppointment(booking)); },
            [&] { await(actions->markConfirmed("new-1")); },
            [&] { await(actions->recordPayment(400'000, "new-1", "CARD_TERMINAL")); },
            [&] { ASSERT_TRUE(await(coordinator->undo(tickets.at(2)))); },
        });
    }

    void restart()
    {
        coordinator->dispose();
        actions.reset();
        pipeline.reset();
        await(database->close());
        database = openDatabase();
        remakeOutbox();
    }

    bool queued(const char *actionType)
    {
        for (const db::SyncOutboxData &action : rows()) {
            if (action.actionType == QString::fromLatin1(actionType))
                return true;
        }
        return false;
    }
};

TEST_P(AppointmentActionsKillTest, NoChangedRowWithoutItsActionAndNoActionWithoutItsRow)
{
    budget->allow(GetParam());
    const int ended = runUntilStopped();
    EXPECT_EQ(ended, std::min(GetParam(), kSteps));
    restart();

    const std::optional<db::Appointment> row = appointment("new-1");
    const bool confirmed = row && row->status == "CONFIRMED";
    const bool paid = row && row->isPaid;
    EXPECT_EQ(row.has_value(), queued("CreateAppointment"));
    EXPECT_EQ(confirmed, queued("ConfirmAppointment"));
    EXPECT_EQ(paid, queued("RecordAppointmentCounterPayment"));
    if (row && !paid) {
        EXPECT_EQ(row->amountPaid, 0) << "an undone payment leaves nothing of itself";
        EXPECT_EQ(row->paymentMethod, std::nullopt);
        EXPECT_EQ(row->paidAt, std::nullopt);
    }
    // And exactly the steps that ended are there.
    EXPECT_EQ(row.has_value(), ended >= 1);
    EXPECT_EQ(confirmed, ended >= 2);
    EXPECT_EQ(paid, ended == 3);
}

INSTANTIATE_TEST_SUITE_P(EveryCommit,
                         AppointmentActionsKillTest,
                         ::testing::Range(0, kSteps + 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "after_" + std::to_string(info.param) + "_commits";
                         });

}  // namespace
}  // namespace navira
