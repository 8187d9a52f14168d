/*
 * Runs desk actions through the pipeline and checks what each leaves behind: rows, queued actions,
 * commits, notices, tickets, toasts and sync requests. The first tests cover a refused draft, a
 * write that throws and a plain success. The others undo an action through the coordinator,
 * including one with two joined reverts and one whose record got a server id in the meantime.
 * Where commits are counted, takeAdmitted() is called once beforehand to clear the count and again
 * afterwards to read it.
 */
#include "desk_action_fixture.h"

#include "core/sync/desktop_action_contract.h"
#include "core/undo/desk_undo_texts.h"

namespace navira {
namespace {

using namespace std::chrono_literals;
using Outbox = db::SyncOutboxTable;

class DeskActionPipelineTest : public DeskActionFixture
{};

TEST_F(DeskActionPipelineTest, ADraftTheContractRefusesWritesNothing)
{
    DeskAction refused = booking("apt-1");
    // Only the draft is spoiled; the row and the write stay valid. An empty table therefore shows
    // that the contract's refusal stopped the write, not a fault in the row itself.
    refused.draft.payload.erase("type");
    budget->takeAdmitted();
    try {
        run(refused);
        // FAIL() leaves the test at once, so the checks below run only after the expected error
        // was caught. An exception of another type is not caught here and fails the test.
        FAIL() << "the contract accepted a booking without a type";
    } catch (const DesktopActionContractError &error) {
        EXPECT_STREQ(error.what(), "missing CreateAppointment payload fields: type");
    }
    EXPECT_FALSE(appointment("apt-1"));
    EXPECT_EQ(outboxCount(), 0);
    EXPECT_EQ(budget->takeAdmitted(), 0) << "nothing was committed";
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(tickets.empty());
    EXPECT_TRUE(toasts.state().empty());
    EXPECT_EQ(syncRequests, 0);
}

TEST_F(DeskActionPipelineTest, AFailingWriteLeavesNeitherRowNorAction)
{
    DeskAction failing = booking("apt-1");
    // A copy is needed because the next statement replaces failing.write with a lambda that calls
    // the old one.
    const auto write = failing.write;
    failing.write = [write](sql::Connection &c) {
        // The row is really inserted before the throw, so only a rollback of the whole transaction
        // can make the checks below hold.
        write(c);
        throw std::runtime_error("the second row could not be written");
    };
    EXPECT_THROW(run(failing), std::runtime_error);
    EXPECT_FALSE(appointment("apt-1"));
    EXPECT_EQ(outboxCount(), 0);
    EXPECT_TRUE(tickets.empty());
    EXPECT_EQ(syncRequests, 0);
}

TEST_F(DeskActionPipelineTest, AnActionWritesRowActionAndRevertInOneCommitThenOffersAndSyncs)
{
    budget->takeAdmitted();
    // The manual clock stands still during run(), which lets notBeforeAt be compared exactly with
    // this instant plus 30 seconds.
    const Instant queuedAt = clock->now();
    const QString id = run(booking("apt-1"));
    EXPECT_EQ(budget->takeAdmitted(), 1) << "the row and the action share one transaction";

    ASSERT_TRUE(appointment("apt-1"));
    const auto action = row(id);
    ASSERT_TRUE(action);
    EXPECT_EQ(id, QStringLiteral("apt-1")) << "a created record names its action";
    EXPECT_EQ(action->actionType, QStringLiteral("CreateAppointment"));
    EXPECT_EQ(action->entityType, QStringLiteral("appointment"));
    EXPECT_EQ(action->localSummary, QStringLiteral("ثبت نوبت"));
    EXPECT_EQ(action->notBeforeAt, queuedAt + 30s);
    EXPECT_EQ(DeskRevert::decode(action->revertJson),
              DeskRevert::created<db::AppointmentsTable>(QStringLiteral("apt-1")));

    // One notice for the commit, naming the appointment and the day it falls on.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].touches<db::AppointmentsTable>());
    EXPECT_TRUE(notices[0].touches<db::SyncOutboxTable>());
    // The notice is precise to the row: it answers yes for apt-1 and no for apt-2, so a listener
    // on another appointment can ignore it.
    EXPECT_TRUE(notices[0].mayTouch<db::AppointmentsTable>(db::AppointmentsTable::id, "apt-1"));
    EXPECT_FALSE(notices[0].mayTouch<db::AppointmentsTable>(db::AppointmentsTable::id, "apt-2"));

    // The undo is offered, then a sync requested, both after the commit was announced.
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].clientActionId, id);
    EXPECT_EQ(tickets[0].label, QStringLiteral("ثبت نوبت"));
    // One entry with the value 1 means a single offer, made when one notice had arrived. An offer
    // made before the announcement would have recorded 0.
    EXPECT_EQ(noticesAtOffer, std::vector<int>{1});
    EXPECT_EQ(noticesAtSyncRequest, std::vector<int>{1});
    EXPECT_EQ(syncRequests, 1);
    ASSERT_EQ(toasts.state().size(), 1u);
    EXPECT_EQ(toasts.state().back().title, QStringLiteral("ثبت نوبت"));
    EXPECT_EQ(toasts.state().back().message, undo_texts::kOfferMessage);
    EXPECT_TRUE(coordinator->hasTimer(id));
}

TEST_F(DeskActionPipelineTest, UndoRestoresTheRowExactlyAndWithdrawsTheActionInOneCommit)
{
    run(booking("apt-1"));
    timers->advance(30s);  // the booking's window ends; it stays
    const db::Appointment before = *appointment("apt-1");
    // With the clock five minutes on, a column stamped during the confirmation and not put back
    // would differ from the saved row.
    clock->advance(5min);
    const QString confirmId = run(confirmation("apt-1"));
    EXPECT_EQ(appointment("apt-1")->status, QStringLiteral("CONFIRMED"));
    ASSERT_TRUE(row(confirmId));

    budget->takeAdmitted();
    // Notices pile up from the start of the test, so the undo's single notice is counted from this
    // mark.
    const std::size_t heard = notices.size();
    EXPECT_TRUE(await(coordinator->undo(tickets.back())));
    EXPECT_EQ(budget->takeAdmitted(), 1) << "the withdrawal and the revert share one transaction";
    // The whole row is compared, so confirmedAt and syncState must return to their old values as
    // well as the status.
    const db::Appointment after = *appointment("apt-1");
    EXPECT_TRUE(after == before) << db::toText<db::AppointmentsTable>(after).toStdString();
    EXPECT_FALSE(row(confirmId));
    EXPECT_EQ(outboxCount(), 1) << "the booking stays queued";
    ASSERT_EQ(notices.size(), heard + 1);
    EXPECT_TRUE(notices.back().touches<db::AppointmentsTable>());
    EXPECT_TRUE(notices.back().touches<db::SyncOutboxTable>());
}

TEST_F(DeskActionPipelineTest, JoinedRevertsPutBackEveryRowAnActionTouches)
{
    run(booking("apt-1"));
    timers->advance(30s);
    const db::Appointment first = *appointment("apt-1");
    // A second booking that also confirms the first: two tables' worth of rows in one action.
    DeskAction both = booking("apt-2");
    const DeskAction confirm = confirmation("apt-1");
    // One action is queued and one ticket offered for both changes, so its revert has to hold the
    // steps of both; with the booking's alone, apt-1 would stay confirmed.
    both.revert = both.revert + confirm.revert;
    // The captures copy both writes before the assignment takes effect, so book still refers to
    // the booking's original write and not to this lambda.
    both.write = [book = both.write, confirm = confirm.write](sql::Connection &c) {
        book(c);
        confirm(c);
    };
    run(both);
    EXPECT_TRUE(await(coordinator->undo(tickets.back())));
    EXPECT_FALSE(appointment("apt-2"));
    EXPECT_TRUE(*appointment("apt-1") == first);
}

// The booking is accepted under the server's id while a later change of its appointment is in
// its own window: the identifier map re-keys the row and the change's stored revert. The undo
// puts the server-named row back, its whole row or the columns the change took, and it is clean
// (nothing is left to send); nothing comes back under the desk's id.
TEST_F(DeskActionPipelineTest, AnUndoAfterTheServerNamedTheRecordPutsBackTheServersRow)
{
    using Column = Appointments::Column;
    const struct
    {
        const char *local;
        const char *server;
        std::vector<Column> columns;  // none: the whole row
    } cases[] = {
        {"apt-1", "srv-1", {}},
        {"apt-2",
         "srv-2",
         {Appointments::status, Appointments::confirmedAt, Appointments::syncState}},
    };
    // Both cases run on the same database, so the first case's row is still there during the
    // second.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.local);
        const QString local = QString::fromLatin1(c.local);
        const QString server = QString::fromLatin1(c.server);
        const QString bookingId = run(booking(c.local));
        const db::Appointment before = *appointment(c.local);
        DeskAction change = confirmation(c.local);
        // Replaces the revert that confirmation() made, so that the same change is undone once
        // from a whole captured row and once from three named columns.
        change.revert = revertCaptured<Appointments>({local}, c.columns);
        run(change);

        SyncPushResult verdict;
        // A hand-built answer to the booking only; the confirmation stays queued, and its ticket
        // can still be undone.
        verdict.clientActionId = bookingId;
        verdict.status = SyncPushStatus::accepted;
        verdict.entityType = QStringLiteral("appointment");
        verdict.entityId = server;
        verdict.idMap = {SyncIdMapping{local, server, QStringLiteral("appointment")}};
        verdict.rawJson = QStringLiteral("{}");
        await(outbox->applyPushResult(verdict));
        // The re-keying is confirmed first: the row has left the local id and keeps the confirmed
        // status under the server's. Without that, the undo below would prove nothing.
        ASSERT_FALSE(appointment(c.local));
        ASSERT_EQ(appointment(c.server)->status, QStringLiteral("CONFIRMED"));

        EXPECT_TRUE(await(coordinator->undo(tickets.back())));
        EXPECT_FALSE(appointment(c.local)) << "the local id came back";
        const std::optional<db::Appointment> after = appointment(c.server);
        ASSERT_TRUE(after);
        // Fields are compared one by one because the rows differ by design: the id is now the
        // server's, and syncState goes from dirty to clean.
        EXPECT_EQ(after->status, before.status);
        EXPECT_EQ(after->confirmedAt, before.confirmedAt);
        EXPECT_EQ(after->startAt, before.startAt);
        EXPECT_EQ(after->syncState, QStringLiteral("clean"));
        EXPECT_FALSE(row(tickets.back().clientActionId));
    }
    // Each of the two cases leaves one row; a third would be a copy brought back under a local id.
    EXPECT_EQ(await(database->read(
                  [](sql::Connection &c) { return qint64(db::select<Appointments>(c).size()); })),
              2);
}

}  // namespace
}  // namespace navira
