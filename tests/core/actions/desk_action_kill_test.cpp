// A desk action and its undo stopped at every commit they make, and the mirror opened again from
// the files on disk: whatever the point, a changed row stands with its queued action and an action
// with its row, never one without the other.

#include "desk_action_fixture.h"

#include <string>

namespace navira {
namespace {

// The steps of one round: a booking, a confirmation of it, and the undo of both, newest first.
// Each step is one commit when it runs to its end.
constexpr int kSteps = 4;

class DeskActionKillTest : public DeskActionFixture, public ::testing::WithParamInterface<int>
{
public:
    // Runs the steps in order until one is stopped; returns how many ended.
    int runUntilStopped()
    {
        return budget->runUntilStopped({
            [this] { run(booking("apt-1")); },
            [this] { run(confirmation("apt-1")); },
            [this] { ASSERT_TRUE(await(coordinator->undo(tickets.at(1)))); },
            [this] { ASSERT_TRUE(await(coordinator->undo(tickets.at(0)))); },
        });
    }

    // Everything is dropped and the mirror opened again from its files, without a gate.
    void restart()
    {
        coordinator->dispose();
        pipeline.reset();
        await(database->close());
        database = openDatabase();
        remakeOutbox();
    }

    std::optional<db::SyncOutboxData> actionOf(const char *actionType)
    {
        for (const db::SyncOutboxData &action : rows()) {
            if (action.actionType == QString::fromLatin1(actionType))
                return action;
        }
        return std::nullopt;
    }
};

TEST_P(DeskActionKillTest, NoRowWithoutItsActionAndNoActionWithoutItsRow)
{
    const int allowed = GetParam();
    budget->allow(allowed);
    const int ended = runUntilStopped();
    EXPECT_EQ(ended, std::min(allowed, kSteps));
    restart();

    const std::optional<db::Appointment> booked = appointment("apt-1");
    const std::optional<db::SyncOutboxData> create = actionOf("CreateAppointment");
    const std::optional<db::SyncOutboxData> confirm = actionOf("ConfirmAppointment");
    EXPECT_EQ(booked.has_value(), create.has_value())
        << "the booked row and its action stand or fall together";
    const bool confirmed = booked && booked->status == QStringLiteral("CONFIRMED");
    EXPECT_EQ(confirmed, confirm.has_value())
        << "the confirmed row and its action stand or fall together";
    EXPECT_EQ(outboxCount(), qint64(create.has_value()) + qint64(confirm.has_value()));

    // And the state is exactly that of the steps that ended.
    const bool expectBooked = ended >= 1 && ended < 4;
    const bool expectConfirmed = ended == 2;
    EXPECT_EQ(booked.has_value(), expectBooked);
    EXPECT_EQ(confirmed, expectConfirmed);
    if (create) {
        EXPECT_EQ(DeskRevert::decode(create->revertJson),
                  DeskRevert::created<db::AppointmentsTable>(QStringLiteral("apt-1")));
    }
    if (confirm) {
        // Its stored revert puts the booked row back as it was before the confirmation.
        const std::optional<DeskRevert> revert = DeskRevert::decode(confirm->revertJson);
        ASSERT_TRUE(revert);
        ASSERT_EQ(revert->steps().size(), 1u);
        EXPECT_EQ(revert->steps()[0].row->at("status"), "SCHEDULED");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommit,
                         DeskActionKillTest,
                         ::testing::Range(0, kSteps + 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "after_" + std::to_string(info.param) + "_commits";
                         });

}  // namespace
}  // namespace navira
