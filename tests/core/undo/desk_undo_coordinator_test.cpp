#include "core/undo/desk_undo_coordinator.h"
#include "core/sync/desk_revert.h"
#include "core/undo/desk_undo_texts.h"
#include "foundation/time/manual_timer_source.h"
#include "support/database/row_builders.h"
#include "support/manual_gate.h"
#include "support/sync/outbox_fixture.h"

#include <QTest>

namespace navira {
namespace {

using namespace std::chrono_literals;

class DeskUndoCoordinatorTest : public OutboxFixture
{
public:
    DeskUndoCoordinatorTest()
    {
        coordinator = std::make_shared<DeskUndoCoordinator>(
            database,
            clock,
            timers,
            toasts,
            [this] { return runSync(); },
            [this] { return locked; });
    }

    // A run of sync as far as the outbox sees it: it claims the batch that stands ready. A
    // request that joins a run under way returns when that run ends and takes nothing.
    QCoro::Task<> runSync()
    {
        ++syncRequests;
        if (heldRun) {
            testing::ManualGate<bool> *held = heldRun;
            co_await *held;
            co_return;
        }
        if (joinedRuns > 0) {
            --joinedRuns;
            co_return;
        }
        co_await outbox->claimPushBatch();
    }

    // A booking as an action service makes it: the mirror row, then the held outbox row with
    // its revert.
    DeskUndoTicket book(const char *appointmentId)
    {
        await(database->write([appointmentId](sql::Connection &c) {
            testing::AppointmentRowBuilder{}.id(appointmentId).insertInto(c);
        }));
        const QString id = enqueue(
            draft("CreateAppointment",
                  "appointment",
                  appointmentId,
                  R"({"therapist_profile_id":"t","type":"IN_PERSON"})"),
            {DeskUndoOffers::enqueueWindow(),
             DeskRevert::created<db::AppointmentsTable>(QString::fromLatin1(appointmentId))});
        return DeskUndoTicket{id, QStringLiteral("ثبت نوبت"), {}};
    }
    qint64 appointmentCount()
    {
        return await(database->read([](sql::Connection &c) {
            return qint64(db::select<db::AppointmentsTable>(c).size());
        }));
    }
    const DeskToastData &lastToast() const { return toasts.state().back(); }
    // Presses a button of the offer's toast and lets the work it starts finish: the database
    // runs jobs in order, so a later round trip ends after the button's own.
    void press(const char *title, const char *label)
    {
        std::vector<DeskToastAction> actions;
        for (const DeskToastData &toast : toasts.state()) {
            if (toast.title == QString::fromUtf8(title))
                actions = toast.actions;
        }
        for (const DeskToastAction &action : actions) {
            if (action.label == QString::fromUtf8(label))
                action.onPressed();
        }
        await(database->read([](sql::Connection &) {}));
    }

    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    DeskToastController toasts;
    int syncRequests = 0;
    int joinedRuns = 0;
    // A run that ends when the test opens it.
    testing::ManualGate<bool> *heldRun = nullptr;
    // Whether the desk is locked, as the coordinator reads it.
    bool locked = false;
    std::shared_ptr<DeskUndoCoordinator> coordinator;
};

TEST_F(DeskUndoCoordinatorTest, AnOfferShowsItsToastAndTheWindowEndsWithASync)
{
    const DeskUndoTicket ticket = book("apt-1");
    coordinator->offer(ticket);
    ASSERT_EQ(toasts.state().size(), 1u);
    const DeskToastData &toast = lastToast();
    EXPECT_EQ(toast.message, undo_texts::kOfferMessage);
    EXPECT_EQ(toast.title, QStringLiteral("ثبت نوبت"));
    EXPECT_EQ(toast.variant, DeskToastVariant::success);
    EXPECT_EQ(toast.duration, 30000ms);
    ASSERT_EQ(toast.actions.size(), 2u);
    EXPECT_EQ(toast.actions[0].label, undo_texts::kUndoAction);
    EXPECT_EQ(toast.actions[1].label, undo_texts::kSendNowAction);

    // Offering again keeps one timer.
    coordinator->offer(ticket);
    EXPECT_EQ(timers->activeCount(), 1u);
    timers->advance(29s);
    EXPECT_TRUE(batchIds().empty());
    EXPECT_EQ(syncRequests, 0);
    timers->advance(1s);
    EXPECT_FALSE(coordinator->hasTimer(ticket.clientActionId));
    EXPECT_EQ(syncRequests, 1);
    EXPECT_EQ(toasts.state().size(), 1u);
    // The run that follows takes it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return row(ticket.clientActionId)->status == u"pushing"; }));
}

// Behind the lock nobody acts on an offer: the lock takes its toast away, its buttons pressed then
// neither undo nor send, and an action that ends after the lock offers nothing. Each keeps its
// window, and its end asks for the sync that sends it.
TEST_F(DeskUndoCoordinatorTest, BehindTheLockNothingIsUndoneSentNowOrOffered)
{
    const DeskUndoTicket before = book("apt-1");
    coordinator->offer(before);
    ASSERT_EQ(toasts.state().size(), 1u);
    const std::vector<DeskToastAction> buttons = lastToast().actions;
    locked = true;
    toasts.dismissForLock();
    EXPECT_TRUE(toasts.state().empty());

    for (const DeskToastAction &button : buttons)
        button.onPressed();
    await(database->read([](sql::Connection &) {}));
    EXPECT_FALSE(await(coordinator->undo(before)));
    ASSERT_TRUE(row(before.clientActionId));
    EXPECT_EQ(appointmentCount(), 1);
    EXPECT_TRUE(toasts.state().empty());
    EXPECT_EQ(syncRequests, 0);
    EXPECT_TRUE(coordinator->hasTimer(before.clientActionId));

    const DeskUndoTicket after = book("apt-2");
    coordinator->offer(after);
    EXPECT_TRUE(toasts.state().empty());
    EXPECT_TRUE(coordinator->hasTimer(after.clientActionId));

    // The windows end as usual.
    timers->advance(30s);
    EXPECT_FALSE(coordinator->hasTimer(before.clientActionId));
    EXPECT_FALSE(coordinator->hasTimer(after.clientActionId));
    EXPECT_EQ(syncRequests, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return row(before.clientActionId)->status == u"pushing"
               && row(after.clientActionId)->status == u"pushing";
    }));
}

TEST_F(DeskUndoCoordinatorTest, UndoWithinTheWindowKeepsTheActionOffTheWire)
{
    const DeskUndoTicket ticket = book("apt-1");
    coordinator->offer(ticket);
    timers->advance(10s);
    // A sync inside the hold sends nothing of it.
    EXPECT_TRUE(batchIds().empty());

    EXPECT_TRUE(await(coordinator->undo(ticket)));
    EXPECT_FALSE(row(ticket.clientActionId));
    EXPECT_EQ(appointmentCount(), 0);
    EXPECT_EQ(lastToast().title, undo_texts::kUndoneTitle);
    EXPECT_EQ(lastToast().message, QStringLiteral("ثبت نوبت"));
    EXPECT_EQ(lastToast().variant, DeskToastVariant::info);
    EXPECT_EQ(syncRequests, 1);
    EXPECT_EQ(timers->activeCount(), 0u);

    timers->advance(60s);
    EXPECT_TRUE(batchIds().empty());
    EXPECT_EQ(syncRequests, 1);
}

TEST_F(DeskUndoCoordinatorTest, UndoAfterTheActionWasSentIsRefused)
{
    const DeskUndoTicket ticket = book("apt-1");
    coordinator->offer(ticket);
    press("ثبت نوبت", "باشه، ارسال شود");
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(ticket.clientActionId)->status == u"pushing"; }));
    EXPECT_EQ(row(ticket.clientActionId)->notBeforeAt, std::nullopt);
    EXPECT_EQ(syncRequests, 1);

    EXPECT_FALSE(await(coordinator->undo(ticket)));
    EXPECT_TRUE(row(ticket.clientActionId));
    EXPECT_EQ(appointmentCount(), 1);
    EXPECT_EQ(lastToast().title, undo_texts::kRefusedTitle);
    EXPECT_EQ(lastToast().message, undo_texts::kRefusedMessage);
    EXPECT_EQ(lastToast().variant, DeskToastVariant::warning);
    EXPECT_EQ(syncRequests, 1);
}

// "Send now" pressed while a run is under way joins that run, which took its batch before the
// hold was released: a run of its own follows, and only then.
TEST_F(DeskUndoCoordinatorTest, SendNowDuringARunSendsInTheRunThatFollows)
{
    const DeskUndoTicket ticket = book("apt-1");
    coordinator->offer(ticket);
    joinedRuns = 1;
    press("ثبت نوبت", "باشه، ارسال شود");
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(ticket.clientActionId)->status == u"pushing"; }));
    EXPECT_EQ(syncRequests, 2);
    EXPECT_FALSE(coordinator->hasTimer(ticket.clientActionId));

    // Pressed with no run under way: the one run sends it, and no second follows.
    const DeskUndoTicket second = book("apt-2");
    coordinator->offer(second);
    press("ثبت نوبت", "باشه، ارسال شود");
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(second.clientActionId)->status == u"pushing"; }));
    QTest::qWait(50);
    EXPECT_EQ(syncRequests, 3);
}

// "Send now" waits for the run it asked for; the desk goes meanwhile (a quit), and with it the
// coordinator: the run's end resumes nothing of it.
TEST_F(DeskUndoCoordinatorTest, SendNowWhoseDeskWentDuringTheRunDoesNothingMore)
{
    const DeskUndoTicket ticket = book("apt-1");
    coordinator->offer(ticket);
    testing::ManualGate<bool> run;
    heldRun = &run;
    press("ثبت نوبت", "باشه، ارسال شود");
    ASSERT_TRUE(QTest::qWaitFor([&] { return syncRequests == 1; }));

    const std::weak_ptr<DeskUndoCoordinator> gone = coordinator;
    coordinator.reset();
    ASSERT_TRUE(gone.expired());
    // The run took nothing: a coordinator still there would ask for one more.
    run.open(true);
    await(database->read([](sql::Connection &) {}));
    EXPECT_EQ(syncRequests, 1);
    EXPECT_EQ(row(ticket.clientActionId)->status, QStringLiteral("queued"));
}

TEST_F(DeskUndoCoordinatorTest, TheUndoButtonWithdrawsAndABuiltUponActionStays)
{
    const DeskUndoTicket booking = book("apt-1");
    coordinator->offer(booking);
    const QString confirmation = enqueue(confirm("apt-1"), {30s, std::nullopt});
    const DeskUndoTicket confirmTicket{confirmation, QStringLiteral("تایید نوبت"), {}};
    coordinator->offer(confirmTicket);

    // The booking has a newer open action on its appointment.
    EXPECT_FALSE(await(coordinator->undo(booking)));
    press("تایید نوبت", "برگرداندن");
    EXPECT_FALSE(row(confirmation));
    EXPECT_TRUE(row(booking.clientActionId));
    EXPECT_EQ(appointmentCount(), 1);
    EXPECT_EQ(syncRequests, 1);
}

// The stored revert fails after its first step wrote: its last step (applied first) deletes the
// booked row, its first inserts a row the table refuses. Nothing of it, and no withdrawal, stays.
TEST_F(DeskUndoCoordinatorTest, AFailingRevertLeavesTheRowAndTheChange)
{
    const DeskUndoTicket ticket = book("apt-1");
    db::SyncOutboxCompanion failing;
    const DeskRevert refused({RevertStep{QStringLiteral("appointments"),
                                         QStringLiteral("apt-9"),
                                         json::Json{{"id", "apt-9"}},
                                         true}});
    failing.revertJson
        = (refused + DeskRevert::created<db::AppointmentsTable>(QStringLiteral("apt-1"))).encode();
    setRow(ticket.clientActionId, failing);
    coordinator->offer(ticket);
    const std::size_t shown = toasts.state().size();
    EXPECT_ANY_THROW(await(coordinator->undo(ticket)));
    EXPECT_TRUE(row(ticket.clientActionId));
    EXPECT_EQ(appointmentCount(), 1);
    EXPECT_EQ(toasts.state().size(), shown);
}

TEST_F(DeskUndoCoordinatorTest, DisposeCancelsEveryTimer)
{
    coordinator->offer(book("apt-1"));
    coordinator->offer(book("apt-2"));
    EXPECT_EQ(timers->activeCount(), 2u);
    coordinator->dispose();
    EXPECT_EQ(timers->activeCount(), 0u);
    timers->advance(60s);
    EXPECT_EQ(syncRequests, 0);
}

}  // namespace
}  // namespace navira
