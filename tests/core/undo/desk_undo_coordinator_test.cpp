#include "core/undo/desk_undo_coordinator.h"
#include "core/sync/desk_revert.h"
#include "core/undo/desk_undo_texts.h"
#include "foundation/time/manual_timer_source.h"
#include "support/database/row_builders.h"
#include "support/sync/outbox_fixture.h"

namespace navira {
namespace {

using namespace std::chrono_literals;

QCoro::Task<> countUndoSync(int *count)
{
    ++*count;
    co_return;
}

class DeskUndoCoordinatorTest : public OutboxFixture
{
public:
    DeskUndoCoordinatorTest()
    {
        coordinator = std::make_shared<DeskUndoCoordinator>(
            database, clock, timers, toasts, [this] { return countUndoSync(&syncRequests); });
    }

    // A booking as an action service makes it: the mirror row, then the held outbox row.
    DeskUndoTicket book(const char *appointmentId)
    {
        await(database->write([appointmentId](sql::Connection &c) {
            testing::AppointmentRowBuilder{}.id(appointmentId).insertInto(c);
        }));
        const QString id = enqueue(draft("CreateAppointment",
                                         "appointment",
                                         appointmentId,
                                         R"({"therapist_profile_id":"t","type":"IN_PERSON"})"),
                                   {DeskUndoOffers::enqueueWindow(), std::nullopt});
        const DeskRevert recipe
            = DeskRevert::created<db::AppointmentsTable>(QString::fromLatin1(appointmentId));
        return DeskUndoTicket{
            id, QStringLiteral("ثبت نوبت"), [recipe](sql::Connection &c) { recipe.apply(c); }, {}};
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
    EXPECT_EQ(batchIds(), std::vector<QString>{ticket.clientActionId});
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
    EXPECT_EQ(syncRequests, 1);
    EXPECT_EQ(row(ticket.clientActionId)->notBeforeAt, std::nullopt);
    ASSERT_TRUE(await(outbox->markPushing(ticket.clientActionId)));

    EXPECT_FALSE(await(coordinator->undo(ticket)));
    EXPECT_TRUE(row(ticket.clientActionId));
    EXPECT_EQ(appointmentCount(), 1);
    EXPECT_EQ(lastToast().title, undo_texts::kRefusedTitle);
    EXPECT_EQ(lastToast().message, undo_texts::kRefusedMessage);
    EXPECT_EQ(lastToast().variant, DeskToastVariant::warning);
    EXPECT_EQ(syncRequests, 1);
}

TEST_F(DeskUndoCoordinatorTest, TheUndoButtonWithdrawsAndABuiltUponActionStays)
{
    const DeskUndoTicket booking = book("apt-1");
    coordinator->offer(booking);
    const QString confirmation = enqueue(confirm("apt-1"), {30s, std::nullopt});
    const DeskUndoTicket confirmTicket{confirmation, QStringLiteral("تایید نوبت"), {}, {}};
    coordinator->offer(confirmTicket);

    // The booking has a newer open action on its appointment.
    EXPECT_FALSE(await(coordinator->undo(booking)));
    press("تایید نوبت", "برگرداندن");
    EXPECT_FALSE(row(confirmation));
    EXPECT_TRUE(row(booking.clientActionId));
    EXPECT_EQ(appointmentCount(), 1);
    EXPECT_EQ(syncRequests, 1);
}

TEST_F(DeskUndoCoordinatorTest, AFailingRevertLeavesTheRowAndTheChange)
{
    DeskUndoTicket ticket = book("apt-1");
    ticket.revert = [](sql::Connection &c) {
        c.execute("DELETE FROM appointments");
        throw std::runtime_error("revert failed");
    };
    coordinator->offer(ticket);
    const std::size_t shown = toasts.state().size();
    EXPECT_THROW(await(coordinator->undo(ticket)), std::runtime_error);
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
