// The review's reads and writes over a real mirror: the snapshot of the active clinic's outbox,
// closing a rejected or stopped action (with and without another open action on its record, and
// an older file's counter payment), sending one again, and what a new time needs.

#include "support/sync/outbox_fixture.h"

#include "core/db/mirror_wipe_losses.h"
#include "core/db/money_to_return.h"
#include "core/db/server_rows/server_row_mappers.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/tables/all_tables.h"
#include "core/errors/desk_exception.h"
#include "core/sync/desk_revert.h"
#include "features/outbox_review/application/outbox_action_service.h"
#include "features/outbox_review/data/outbox_review_repository.h"
#include "features/outbox_review/outbox_review_texts.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace t = outbox_texts;
using Appointments = db::AppointmentsTable;
using Payments = db::LocalPaymentRecordsTable;

// Joins the review repository, the outbox repository and the action service over one real database
// and one test clock. Tests insert rows through write(), act through the service or the
// repository, and read back what was stored. Only the server is imitated: serverHolds and
// unreachable decide its answer for each action, and askedServer records whom the service asked
// about.
class OutboxReviewRepositoryTest : public OutboxFixture
{
public:
    // The service calls take no user, so who closed an action comes from this connection. That is
    // why the tests expect user-1 in the closing record and on the marks for money to return.
    OutboxReviewRepositoryTest()
    {
        addConnection(QStringLiteral("device-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot());
    }

    void write(std::function<void(sql::Connection &)> change)
    {
        // Waits for the write to finish, so the rows are in place before the next statement of the
        // test runs. The change is moved into the task, which therefore does not depend on the
        // caller's copy.
        await(database->write([change = std::move(change)](sql::Connection &c) { change(c); }));
    }

    // Returns the builder unfinished so that a test can override any field before it inserts the
    // row. The idempotency key is derived from the id, which keeps it distinct for distinct
    // actions, and both times start at the test clock.
    testing::OutboxRowBuilder action(const char *id, const char *status)
    {
        testing::OutboxRowBuilder row;
        row.clientActionId(QString::fromLatin1(id))
            .idempotencyKey(QStringLiteral("key-") + QString::fromLatin1(id))
            .status(QString::fromLatin1(status))
            .createdAtLocal(clock->now())
            .updatedAtLocal(clock->now());
        return row;
    }

    OutboxSnapshot load()
    {
        // Day and zone are fixed here, so what counts as synced today does not depend on when the
        // tests run.
        return await(review->loadSnapshot(QDate(2026, 3, 1), QTimeZone("Asia/Tehran")));
    }

    template<class D>
    bool exists(const QString &id)
    {
        // The id is captured by value because the read runs as a task of its own.
        return await(database->read([id](sql::Connection &c) {
            return db::selectOne<D>(c, db::Where<D>::eq(D::id, id)).has_value();
        }));
    }

    std::shared_ptr<OutboxReviewRepository> review
        = std::make_shared<OutboxReviewRepository>(database, clock);
    // The server as the review asks it about an action: the verdicts it holds, the actions it
    // cannot be asked about (the link down), and every action it was asked about.
    std::map<QString, SyncPushResult> serverHolds;
    QStringList unreachable;
    QStringList askedServer;
    std::shared_ptr<OutboxRepository> outbox = std::make_shared<OutboxRepository>(database, clock);
    // Members are initialised in the order they are declared. This one uses review and outbox, so
    // it has to stay below them.
    OutboxActionService service{review, outbox, nullptr, clock, serverLookup()};

private:
    OutboxServerLookup serverLookup()
    {
        OutboxServerLookup lookup;
        lookup.verdictOf = [this](db::SyncOutboxData row) {
            // The question is noted before the link is checked, so an action the server could not
            // be asked about still appears in askedServer.
            askedServer << row.clientActionId;
            // This lambda is not a coroutine, so the exception leaves the call itself instead of
            // waiting inside a returned task.
            if (unreachable.contains(row.clientActionId))
                throw std::runtime_error("the server cannot be reached");
            // Finding nothing is an answer too: an empty verdict says that the server was reached
            // and does not hold the action. That is different from the exception above.
            const auto held = serverHolds.find(row.clientActionId);
            std::optional<SyncPushResult> verdict;
            if (held != serverHolds.end())
                verdict = held->second;
            return answered(std::move(verdict));
        };
        // A verdict that was found goes through the real outbox repository, so the row is settled
        // by the same code as after an ordinary push.
        lookup.store = [this](SyncPushResult verdict) {
            return outbox->applyPushResult(std::move(verdict));
        };
        return lookup;
    }

    // The verdict is taken by value and so lives in the coroutine's own frame. A reference to the
    // local variable of verdictOf would be gone by the time the task is awaited.
    static QCoro::Task<std::optional<SyncPushResult>> answered(
        std::optional<SyncPushResult> verdict)
    {
        co_return verdict;
    }
};

TEST_F(OutboxReviewRepositoryTest, SnapshotGroupsTheActiveClinicsRowsWithTheirPatients)
{
    write([this](sql::Connection &c) {
        testing::PatientRowBuilder{}
            .id(QStringLiteral("patient-1"))
            .displayName(QStringLiteral(" زهرا احمدی "))
            .insertInto(c);
        testing::AppointmentRowBuilder{}
            .id(QStringLiteral("apt-1"))
            .patientId(QStringLiteral("patient-1"))
            .insertInto(c);
        // The plain case: written by the signed-in user, queued and without a conflict, so it
        // waits without being held.
        action("queued-1", "queued").insertInto(c);
        // The status is queued, not conflicted. The conflict row inserted below for the same
        // action id is what moves it to the conflicts group.
        action("conflicted-1", "queued")
            .actionType(QStringLiteral("CreateAppointment"))
            .insertInto(c);
        testing::SyncConflictRowBuilder{}
            .id(QStringLiteral("conflict-1"))
            .clientActionId(QStringLiteral("conflicted-1"))
            .entityType(QStringLiteral("appointment"))
            .conflictType(QStringLiteral("appointment_slot_taken"))
            .severity(QStringLiteral("blocking"))
            .resolutionOptionsJson(
                QStringLiteral("[{\"key\":\"keep_server\",\"label_fa\":\"سرور\"}]"))
            .insertInto(c);
        // Written by user-7 while user-1 is signed in, so it has to wait for its author. It also
        // names no record, which shows that a row without an entity does not break the loading.
        action("held-1", "failed")
            .actorUserId(QStringLiteral("user-7"))
            .entityId(std::nullopt)
            .insertInto(c);
        action("note-1", "queued")
            .actorUserId(QStringLiteral("user-7"))
            .entityType(QStringLiteral("day_note"))
            .payloadJson(QStringLiteral("{\"body\":\"خصوصی\"}"))
            .insertInto(c);
        // A discarded action is finished and belongs to no group. The counts below would be off if
        // it appeared anywhere.
        action("gone-1", "discarded").insertInto(c);
        // This is the one rejected row in the test, so an empty rejected group proves the filter
        // by clinic.
        action("other-clinic", "rejected").clinicId(QStringLiteral("clinic-2")).insertInto(c);
        // Thirty hours back lies outside the day being viewed, so this accepted row must be
        // missing from the rows synced today.
        action("old-1", "accepted")
            .updatedAtLocal(clock->now() - std::chrono::hours(30))
            .insertInto(c);
        // The stored grant supplies the author's display name for the held row. The outbox row
        // itself carries just the user id.
        testing::DeskActorGrantRowBuilder{}
            .userId(QStringLiteral("user-7"))
            .displayName(QStringLiteral("مریم"))
            .clinicId(QStringLiteral("clinic-1"))
            .insertInto(c);
    });
    const OutboxSnapshot snapshot = load();
    ASSERT_EQ(snapshot.conflicts.size(), 1u);
    const OutboxItemModel &conflicted = snapshot.conflicts.front();
    // The patient's name is reached through the appointment and trimmed: it was stored with a
    // blank on each side.
    EXPECT_EQ(conflicted.entityLabel, QStringLiteral("زهرا احمدی"));
    ASSERT_TRUE(conflicted.conflict);
    // The appointment's present values stand beside the snapshots.
    EXPECT_EQ(conflicted.conflict->currentMirror["therapist_profile_id"], "therapist-1");
    EXPECT_TRUE(conflicted.recordedByActor);

    // The three are queued-1, held-1 and note-1. The ASSERT stops the test early if a row landed
    // in the wrong group.
    ASSERT_EQ(snapshot.waiting.size(), 3u);
    // Keyed by action id, so the checks below do not depend on the order of the list.
    std::map<QString, OutboxItemModel> waiting;
    for (const OutboxItemModel &item : snapshot.waiting)
        waiting[item.actionId] = item;
    EXPECT_TRUE(waiting["held-1"].heldForAuthor);
    EXPECT_EQ(waiting["held-1"].authorName, QStringLiteral("مریم"));
    EXPECT_TRUE(waiting["note-1"].payload.empty());  // another author's day note
    EXPECT_FALSE(waiting["queued-1"].heldForAuthor);
    EXPECT_TRUE(snapshot.rejected.empty());  // another clinic's row
    EXPECT_TRUE(snapshot.syncedToday.empty());
}

TEST_F(OutboxReviewRepositoryTest,
       ClosingARejectedBookingTakesItsAppointmentBackUnlessAnotherActionStandsOnIt)
{
    for (bool laterAction : {false, true}) {
        SCOPED_TRACE(laterAction);
        // Both passes run against the same database, so each uses its own appointment and action
        // ids. Otherwise the first pass could hold back or hide the result of the second.
        const QString apt = laterAction ? QStringLiteral("apt-kept") : QStringLiteral("apt-gone");
        const QString id = laterAction ? QStringLiteral("book-2") : QStringLiteral("book-1");
        write([&](sql::Connection &c) {
            testing::AppointmentRowBuilder{}.id(apt).insertInto(c);
            // toLatin1() makes a temporary that lives until the end of the full statement. That is
            // long enough, because action() copies the text into a QString at once.
            action(id.toLatin1().constData(), "rejected")
                .actionType(QStringLiteral("CreateAppointment"))
                .entityId(apt)
                .revertJson(DeskRevert::created<Appointments>(apt).encode())
                .insertInto(c);
            if (laterAction) {
                // An open action on the same appointment. Removing the appointment would leave
                // this confirmation pointing at nothing.
                action("confirm-2", "queued").entityId(apt).insertInto(c);
            }
        });
        // The answer says whether the desk took the change back.
        EXPECT_EQ(await(service.discardRejectedAction(id, QStringLiteral("  دستی ثبت شد "))),
                  !laterAction);
        const auto row = await(review->action(id));
        // The action is closed in both passes. What the later action holds back is the change to
        // the mirror, not the closing.
        EXPECT_EQ(row->status, u"discarded");
        // The closing record is kept in the response column, with who closed the action and the
        // note trimmed of its blanks.
        const json::Json record = json::parse(*row->serverResponseJson);
        EXPECT_EQ(record["discarded_by_user_id"], "user-1");
        EXPECT_EQ(record["reason"], "دستی ثبت شد");
        EXPECT_EQ(exists<Appointments>(apt), laterAction);
    }
}

// A booking and the counter payment taken on it, both refused (the payment stopped behind the
// booking). Whichever is closed first stays in place while the other is open; closing the last
// takes back both, newest first. A booking the server never had is gone then, whichever order;
// one the server has is as it was before either change, clean, and is read again from the
// server, which may have taken changes of its own meanwhile. The cash is money to return once.
TEST_F(OutboxReviewRepositoryTest, ClosingTheLastRefusalOnARecordTakesBackEveryChangeClosedBefore)
{
    struct Case
    {
        const char *label;
        bool serverHasIt;
        bool bookingClosedFirst;
    };
    // Two questions crossed: does the server know the booking, and which refusal is closed first.
    // The end state must depend on the first question alone.
    const Case cases[] = {
        {"new booking, booking closed first", false, true},
        {"new booking, payment closed first", false, false},
        {"server's booking, its change closed first", true, true},
        {"server's booking, payment closed first", true, false},
    };
    // This reason says that the payment was stopped because the booking ahead of it ended badly.
    // It was never sent, so closing it needs no question to the server.
    const QString heldBehind
        = QStringLiteral(R"({"reason":"dependency_terminal_state","dependency_statuses":{}})");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A prefix for each case keeps the four sets of rows apart in the shared database.
        const QString prefix = QStringLiteral("case-%1").arg(++n);
        const QString apt = prefix + QStringLiteral("-apt");
        const QString booking = prefix + QStringLiteral("-book");
        const QString payment = prefix + QStringLiteral("-pay");
        write([&](sql::Connection &connection) {
            auto appointment = testing::AppointmentRowBuilder{}.id(apt);
            // The revision is what marks this appointment as known to the server. The new booking
            // is left without one.
            if (c.serverHasIt)
                appointment.serverRevision(7);
            appointment.insertInto(connection);
            auto bookingRow = action(booking.toLatin1().constData(), "rejected").entityId(apt);
            if (c.serverHasIt) {
                // The undo has to be captured before the update below. Taken afterwards it would
                // hold CONFIRMED, and closing would put back the very change it should remove.
                bookingRow.revertJson(
                    DeskRevert::capture<Appointments>(connection, {apt}, {Appointments::status})
                        .encode());
                connection.execute("UPDATE appointments SET status = 'CONFIRMED' WHERE id = ?",
                                   apt);
            } else {
                // The undo of a creation is the removal of the row, so there is no earlier state
                // to capture.
                bookingRow.actionType(QStringLiteral("CreateAppointment"))
                    .revertJson(DeskRevert::created<Appointments>(apt).encode());
            }
            bookingRow.insertInto(connection);
            // The payment's undo is captured after the booking's change, so for the server's
            // booking it holds the confirmed state. That is why undoing runs newest first: the
            // payment's undo brings back CONFIRMED, then the booking's brings back SCHEDULED. The
            // other way round would end at CONFIRMED.
            action(payment.toLatin1().constData(), "blocked")
                .actionType(QString::fromLatin1(db::kCounterPaymentAction))
                .entityId(apt)
                .payloadJson(QStringLiteral(R"({"amount":500000,"method":"CASH"})"))
                .serverResponseJson(heldBehind)
                .revertJson(DeskRevert::capture<Appointments>(connection, {apt}).encode())
                .insertInto(connection);
            // What the desk shows after taking the cash: paid in full, with the sync state already
            // marked as rejected.
            connection.execute(
                "UPDATE appointments SET is_paid = 1, amount_paid = final_amount, "
                "sync_state = 'rejected' WHERE id = ?",
                apt);
        });
        const QString first = c.bookingClosedFirst ? booking : payment;
        const QString last = c.bookingClosedFirst ? payment : booking;

        // False means that the change was not taken back, not that closing failed. Its undo is
        // kept until the last refusal on the record is closed.
        EXPECT_FALSE(await(service.discardRejectedAction(first, QStringLiteral("x"))))
            << "the other refusal still stands on the record";
        EXPECT_TRUE(exists<Appointments>(apt));
        // Closing the last refusal runs its own undo and the one held back before, and the answer
        // turns true.
        EXPECT_TRUE(await(service.discardRejectedAction(last, QStringLiteral("x"))));

        const auto stored = await(database->read([apt](sql::Connection &connection) {
            return db::selectOne<Appointments>(connection,
                                               db::Where<Appointments>::eq(Appointments::id, apt));
        }));
        const QStringList reread = await(database->read(
            [](sql::Connection &connection) { return db::serverRereadMarks(connection); }));
        // Stops here if the row is missing although the server has it, because the block below
        // dereferences it.
        ASSERT_EQ(stored.has_value(), c.serverHasIt);
        if (c.serverHasIt) {
            // SCHEDULED is the state the appointment was built with, before the confirmation and
            // the payment. Clean replaces the rejected sync state, so no trace of either refusal
            // remains.
            EXPECT_EQ(stored->status, u"SCHEDULED");
            EXPECT_FALSE(stored->isPaid);
            EXPECT_EQ(stored->syncState, u"clean");
            // The mark asks for a fresh read of the appointment, because the values put back are
            // just as recent as the undo.
            EXPECT_TRUE(reread.contains(apt));
        } else {
            EXPECT_FALSE(reread.contains(apt)) << "nothing to read of a booking never sent";
        }
        // group_concat joins all marks of this payment into one text, so a single comparison
        // checks amount and count together. One mark reads 500000, two would read 500000,500000,
        // and none gives an empty text.
        const auto owed = await(database->read([payment](sql::Connection &connection) {
            return connection
                .queryValue(
                    "SELECT group_concat(amount) FROM money_to_return "
                    "WHERE client_action_id = ?",
                    payment)
                .value_or(sql::Value())
                .toText();
        }));
        EXPECT_EQ(owed, u"500000");
    }
}

// A walk-in registered offline and corrected: the registration was accepted under the server's
// id (its copy held back behind the correction), the correction refused. Closing the correction
// puts the name back and leaves the patient clean, whatever sync state its undo captured: the
// copy held back lands, and so does a colleague's later change.
TEST_F(OutboxReviewRepositoryTest, AClosedCorrectionLeavesThePatientAsTheServerHasIt)
{
    using Patients = db::PatientsTable;
    const QString patient = QStringLiteral("server-patient-1");
    // Builds a patient as the server would send it. The display name follows the first name, so a
    // rename changes both fields.
    const auto serverRecord = [&](const char *firstName, qint64 revision) {
        return json::Json{{"id", patient.toStdString()},
                          {"first_name", firstName},
                          {"last_name", "Karimi"},
                          {"display_name", std::string(firstName) + " Karimi"},
                          {"server_revision", revision}};
    };
    write([&](sql::Connection &c) {
        testing::PatientRowBuilder{}
            .id(patient)
            .firstName(QStringLiteral("Sara"))
            .displayName(QStringLiteral("Sara Karimi"))
            .insertInto(c);
        // The correction's undo as the desk captured it, while the registration was unsent.
        json::Json captured = DeskRevert::capture<Patients>(
                                  c, {patient}, {Patients::firstName, Patients::displayName})
                                  .steps()
                                  .front()
                                  .row.value();
        // Set by hand to the state the patient had while its registration was unsent. Put back
        // literally, it would leave the patient marked as having unsent work although no open
        // action is left.
        captured["sync_state"] = "dirty";
        // The correction as it stands on the desk after the refusal: the new name is still shown
        // and the row is marked rejected.
        c.execute(
            "UPDATE patients SET first_name = 'Sarah', display_name = 'Sarah Karimi', "
            "sync_state = 'rejected' WHERE id = ?",
            patient);
        // The registration's undo would remove the patient. Since the server accepted it, closing
        // the correction must not run this undo, and the check that the patient is still stored
        // covers that.
        action("register", "accepted")
            .actionType(QStringLiteral("CreatePatient"))
            .entityType(QStringLiteral("patient"))
            .entityId(patient)
            .revertJson(DeskRevert::created<Patients>(patient).encode())
            .insertInto(c);
        // The undo is assembled by hand so that it can carry the altered sync state. It puts back
        // first name and display name as they were before the correction.
        action("correct", "rejected")
            .actionType(QStringLiteral("UpdatePatient"))
            .entityType(QStringLiteral("patient"))
            .entityId(patient)
            .revertJson(
                DeskRevert({RevertStep{QStringLiteral("patients"), patient, captured, false}})
                    .encode())
            .insertInto(c);
        db::ServerRowContext context;
        context.clinicId = QStringLiteral("clinic-1");
        context.appliedAt = clock->now();
        // Stores the server's copy at revision 3 as one that had to wait, since the desk had a
        // change of its own on the patient.
        db::rememberSkippedServerRecord(
            c, "patients", patient, "patients", serverRecord("Sara", 3), context);
    });

    EXPECT_TRUE(
        await(service.discardRejectedAction(QStringLiteral("correct"), QStringLiteral("x"))));

    // Reads the row anew on each call, so the checks before and after the second write both see
    // the current state.
    const auto stored = [&] {
        return await(database->read([patient](sql::Connection &c) {
            return db::selectOne<Patients>(c, db::Where<Patients>::eq(Patients::id, patient));
        }));
    };
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->syncState, u"clean");
    EXPECT_EQ(stored()->firstName, u"Sara");
    // The test gives the patient row no revision itself, so the 3 can have come just from the
    // stored copy.
    EXPECT_EQ(stored()->serverRevision, 3) << "the copy held back landed";

    write([&](sql::Connection &c) {
        db::ServerRowContext context;
        context.clinicId = QStringLiteral("clinic-1");
        context.appliedAt = clock->now();
        json::Json page = json::Json::object();
        page["patients"] = json::Json::array({serverRecord("Zahra", 4)});
        // The later change takes the usual path for rows from the server, at revision 4 above the
        // stored 3. The new name arrives only if closing the correction left the patient open to
        // such updates.
        db::upsertServerReadModels(c, page, context);
    });
    EXPECT_EQ(stored()->firstName, u"Zahra") << "a colleague's rename reaches the desk";
    EXPECT_EQ(stored()->displayName, u"Zahra Karimi");
}

// A refused booking closed while the payment stopped behind it still stands on it is kept for
// the payment; closing the payment then leaves nothing holding a booking the server never had,
// and it leaves the mirror. One the server holds under its own id stays.
TEST_F(OutboxReviewRepositoryTest, ABookingKeptForAStoppedPaymentLeavesWithThePayment)
{
    // The two passes differ in a single row, the id mapping, so the different outcome can be
    // traced to it.
    for (bool mapped : {false, true}) {
        SCOPED_TRACE(mapped);
        const QString apt = mapped ? QStringLiteral("apt-mapped") : QStringLiteral("apt-refused");
        const QString booking = apt + QStringLiteral("-book");
        const QString payment = apt + QStringLiteral("-pay");
        write([&](sql::Connection &c) {
            testing::AppointmentRowBuilder{}.id(apt).insertInto(c);
            action(booking.toLatin1().constData(), "rejected")
                .actionType(QStringLiteral("CreateAppointment"))
                .entityId(apt)
                .revertJson(DeskRevert::created<Appointments>(apt).encode())
                .insertInto(c);
            // The test gives this payment no undo, so taking the appointment away cannot come from
            // reverting the payment itself. Its reason shows that it stopped behind the booking,
            // and no question to the server is needed.
            action(payment.toLatin1().constData(), "blocked")
                .actionType(QString::fromLatin1(db::kCounterPaymentAction))
                .entityType(QStringLiteral("appointment"))
                .entityId(apt)
                .payloadJson(QStringLiteral(R"({"amount":450000,"method":"CASH"})"))
                .serverResponseJson(QStringLiteral(R"({"reason":"dependency_terminal_state"})"))
                .insertInto(c);
            // The mapping says that the server knows this appointment under the id apt-server. It
            // belongs to another action, so it counts even though the booking closed here was
            // refused.
            if (mapped)
                c.execute(
                    "INSERT INTO sync_id_maps (local_id, server_id, entity_type, "
                    "client_action_id, mapped_at) VALUES (?1, 'apt-server', "
                    "'appointment', 'other', 0)",
                    apt);
        });
        EXPECT_FALSE(await(service.discardRejectedAction(booking, QStringLiteral("x"))))
            << "kept for the payment";
        // The appointment is still there in both passes, because the open payment stands on it.
        EXPECT_TRUE(exists<Appointments>(apt));
        // The answer is not checked here. What matters is whether the appointment is left in the
        // mirror afterwards.
        await(service.discardRejectedAction(payment, QStringLiteral("x")));
        EXPECT_EQ(exists<Appointments>(apt), mapped);
    }
}

TEST_F(OutboxReviewRepositoryTest, ClosingAnOlderFilesPaymentRowDropsOnlyItsUnsentRecord)
{
    write([this](sql::Connection &c) {
        // Without a payment request id from the server, this record exists on the desk alone and
        // can go together with its action.
        testing::LocalPaymentRecordRowBuilder{}.id(QStringLiteral("pay-unsent")).insertInto(c);
        // The request id shows that the server knows this payment. Dropping the local record would
        // lose sight of a payment that exists there.
        testing::LocalPaymentRecordRowBuilder{}
            .id(QStringLiteral("pay-sent"))
            .serverPaymentRequestId(QStringLiteral("req-1"))
            .insertInto(c);
        // These rows point at the payment record itself, whereas the counter payments in the other
        // tests point at the appointment. Both closable statuses are covered, rejected here and
        // blocked below.
        action("pay-1", "rejected")
            .entityType(QStringLiteral("payment"))
            .entityId(QStringLiteral("pay-unsent"))
            .insertInto(c);
        action("pay-2", "blocked")
            .entityType(QStringLiteral("payment"))
            .entityId(QStringLiteral("pay-sent"))
            .insertInto(c);
    });
    await(service.discardRejectedAction(QStringLiteral("pay-1"), QStringLiteral("x")));
    await(service.discardRejectedAction(QStringLiteral("pay-2"), QStringLiteral("x")));
    EXPECT_FALSE(exists<Payments>(QStringLiteral("pay-unsent")));
    EXPECT_TRUE(exists<Payments>(QStringLiteral("pay-sent")));
}

// Cash taken for a counter payment the server never accepted is still in the drawer, whatever
// closes it: a refusal or a block behind a refused visit closed from the review, or a conflict
// settled with the server's version. Each becomes money to return, with who closed it and its
// amount, once; any other action closed is no money. A payment stopped after its answers were
// lost may be on the server: it is looked up by its client action id first, and marked only
// when the server does not have it; one the server holds is stored as taken and stays no money
// to return, and one the server cannot be asked about stays open, unmarked.
TEST_F(OutboxReviewRepositoryTest, ACounterPaymentClosedWithoutTheServersAcceptanceIsMoneyToReturn)
{
    // Each payment stands on an appointment of its own, named after the action, so none of them
    // holds back another when it is closed. The amount is written into the payload, where the
    // marking has to find it.
    const auto counterPayment = [this](const char *id, const char *status, qint64 amount) {
        return action(id, status)
            .actionType(QString::fromLatin1(db::kCounterPaymentAction))
            .entityType(QStringLiteral("appointment"))
            .entityId(QStringLiteral("apt-") + QString::fromLatin1(id))
            .payloadJson(QStringLiteral(R"({"amount":%1,"method":"CASH"})").arg(amount));
    };
    const QString heldBehind
        = QStringLiteral(R"({"reason":"dependency_terminal_state","dependency_statuses":{}})");
    // Here the attempts ran out, so a request may have reached the server with its answer lost.
    // That is what sets these payments apart from the one held behind a visit.
    const QString attemptsSpent = QStringLiteral(R"({"reason":"retry_attempt_limit_exceeded"})");
    write([&](sql::Connection &c) {
        counterPayment("pay-rejected", "rejected", 300'000).insertInto(c);
        counterPayment("pay-held", "blocked", 200'000).serverResponseJson(heldBehind).insertInto(c);
        // The test gives no reason for this block and enters the action in neither serverHolds nor
        // unreachable. It is still looked up, the server does not hold it, and so it is closed and
        // marked.
        counterPayment("pay-lost", "blocked", 150'000).insertInto(c);
        counterPayment("pay-received", "blocked", 520'000)
            .serverResponseJson(attemptsSpent)
            .insertInto(c);
        counterPayment("pay-unknown", "blocked", 90'000)
            .serverResponseJson(attemptsSpent)
            .insertInto(c);
        counterPayment("pay-conflicted", "conflicted", 500'000).insertInto(c);
        // Closed together with the payments to show that an action without cash leaves no mark.
        action("note-rejected", "rejected")
            .actionType(QStringLiteral("CreateDayNote"))
            .entityType(QStringLiteral("day_note"))
            .insertInto(c);
        testing::SyncConflictRowBuilder{}
            .id(QStringLiteral("conflict-1"))
            .clientActionId(QStringLiteral("pay-conflicted"))
            .status(QStringLiteral("open"))
            .insertInto(c);
    });
    SyncPushResult received;
    received.clientActionId = QStringLiteral("pay-received");
    received.status = SyncPushStatus::accepted;
    received.entityType = QStringLiteral("appointment");
    received.rawJson = QStringLiteral(R"({"status":"accepted"})");
    // Only this action gets a verdict, so a lookup of pay-received finds an acceptance that the
    // desk had not heard of.
    serverHolds.emplace(received.clientActionId, received);
    unreachable << QStringLiteral("pay-unknown");

    for (const char *id : {"pay-rejected", "pay-held", "pay-lost", "note-rejected"})
        await(service.discardRejectedAction(QString::fromLatin1(id), QStringLiteral("x")));
    // The two payments that must not be closed, each with the message the user sees and the status
    // the row has afterwards.
    const struct
    {
        const char *id;
        QString refusal;
        const char *status;
    } kept[] = {
        {"pay-received", outbox_texts::kPaymentOnServer, "accepted"},
        {"pay-unknown", outbox_texts::kPaymentNotLookedUp, "blocked"},
    };
    for (const auto &k : kept) {
        SCOPED_TRACE(k.id);
        try {
            await(service.discardRejectedAction(QString::fromLatin1(k.id), QStringLiteral("x")));
            // Reached if closing went through without an exception, which would mean that cash was
            // written off as owed too early.
            ADD_FAILURE() << "closed";
        } catch (const OutboxActionException &refused) {
            EXPECT_EQ(refused.message(), k.refusal);
        }
        // Refusing to close has a different effect on each. The verdict found for pay-received is
        // stored, so the row turns accepted; nothing was learned about pay-unknown, so it stays
        // blocked and can be tried again later.
        EXPECT_EQ(await(review->action(QString::fromLatin1(k.id)))->status,
                  QString::fromLatin1(k.status));
    }
    // The list also fixes who is not asked about: the refused payment, since the server has
    // already answered, the one held behind a visit, and the day note.
    EXPECT_EQ(askedServer,
              (QStringList{QStringLiteral("pay-lost"),
                           QStringLiteral("pay-received"),
                           QStringLiteral("pay-unknown")}))
        << "one held behind a refused visit never left the desk";
    // Settling the conflict closes the payment behind it without going through the service, and
    // this path has to leave a mark as well.
    await(review->markConflictResolution(
        QStringLiteral("conflict-1"), QStringLiteral("user-1"), QStringLiteral("{}"), true));
    // Closing again closes nothing and marks nothing more.
    EXPECT_FALSE(
        await(review->discardRejectedAction(
                  QStringLiteral("pay-rejected"), QStringLiteral("user-2"), QStringLiteral("x")))
            .closed);

    // Reads the marks still open. The map holds one entry for each action, so a second mark for
    // the same payment would not show here; the count checked further down covers that.
    const auto marks = await(database->read([](sql::Connection &c) {
        std::map<QString, std::pair<qint64, QString>> found;
        auto rows = c.query(
            "SELECT client_action_id, amount, marked_by_user_id FROM money_to_return "
            "WHERE given_back_at IS NULL");
        while (rows.step())
            found[rows.text(0)] = {rows.value(1).toInt64(), rows.text(2)};
        return found;
    }));
    // pay-rejected stays with user-1 although user-2 tried to close it again. The two payments
    // that were refused and the day note are absent.
    const std::map<QString, std::pair<qint64, QString>> expected{
        {QStringLiteral("pay-rejected"), {300'000, QStringLiteral("user-1")}},
        {QStringLiteral("pay-held"), {200'000, QStringLiteral("user-1")}},
        {QStringLiteral("pay-lost"), {150'000, QStringLiteral("user-1")}},
        {QStringLiteral("pay-conflicted"), {500'000, QStringLiteral("user-1")}},
    };
    EXPECT_EQ(marks, expected);
    // 300,000 + 200,000 + 150,000 + 500,000 makes 1,150,000 over four payments. A doubled mark
    // would raise both numbers.
    EXPECT_EQ(
        await(database->read([](sql::Connection &c) { return db::MoneyToReturn::openIn(c); })),
        (db::MoneyToReturnTotal{4, 1'150'000}));
    // The losses listed for a wipe of the mirror must give the same total, because the marks are
    // stored in that mirror.
    EXPECT_EQ(await(database->read([](sql::Connection &c) {
                  return db::MirrorWipeLosses::readIn(c).moneyToReturn;
              })),
              (db::MoneyToReturnTotal{4, 1'150'000}));
}

// Whoever closes a payment whose answers were lost, the mark is written only once the server
// was asked and does not hold it: closed without that, the cash would be counted both as taken
// (once the server's copy comes) and as owed back. A payment the server refused needs no asking.
TEST_F(OutboxReviewRepositoryTest, APaymentThatMayBeOnTheServerIsNoMoneyToReturnUntilLookedUp)
{
    write([this](sql::Connection &c) {
        // The two payments differ in status alone. The string_view is needed for the comparison,
        // as comparing two char pointers would compare addresses and not text.
        for (const char *id : {"pay-lost", "pay-refused"})
            action(id, std::string_view(id) == "pay-lost" ? "blocked" : "rejected")
                .actionType(QString::fromLatin1(db::kCounterPaymentAction))
                .entityType(QStringLiteral("appointment"))
                .entityId(QStringLiteral("apt-") + QString::fromLatin1(id))
                .payloadJson(QStringLiteral(R"({"amount":150000,"method":"CASH"})"))
                .insertInto(c);
    });
    const QString lost = QStringLiteral("pay-lost");
    const auto marks = [this] {
        return await(database->read([](sql::Connection &c) {
            QStringList found;
            // Sorted by id, so the list can be compared without regard to the order in which the
            // marks were made.
            auto rows = c.query("SELECT client_action_id FROM money_to_return ORDER BY 1");
            while (rows.step())
                found << rows.text(0);
            return found;
        }));
    };

    const db::SyncOutboxData row = *await(review->action(lost));
    // Marking directly, without the result of a lookup, must be turned down as well. The rule
    // therefore holds below the repository too, for whoever calls it.
    EXPECT_FALSE(await(database->write([row, this](sql::Connection &c) {
        return db::MoneyToReturn::markIn(c, row, QStringLiteral("user-1"), clock->now());
    })));
    // Called without the lookup argument, the repository has to treat the server as not yet asked.
    // It says so through notLookedUp, so the caller can tell this from an action that is not
    // closable.
    const OutboxReviewRepository::Discarded unasked
        = await(review->discardRejectedAction(lost, QStringLiteral("user-1"), QStringLiteral("x")));
    EXPECT_FALSE(unasked.closed);
    EXPECT_TRUE(unasked.notLookedUp);
    // Neither the row nor the marks may have changed. The attempt can then be repeated once the
    // server has been asked.
    EXPECT_EQ(await(review->action(lost))->status, u"blocked");
    EXPECT_TRUE(marks().isEmpty());

    EXPECT_TRUE(
        await(review->discardRejectedAction(
                  QStringLiteral("pay-refused"), QStringLiteral("user-1"), QStringLiteral("x")))
            .closed);
    // The same call with the answer that the server does not hold the payment. This alone changes
    // the outcome from left open to closed and marked.
    const OutboxReviewRepository::Discarded asked = await(review->discardRejectedAction(
        lost, QStringLiteral("user-1"), QStringLiteral("x"), db::ServerLookup::notHeld));
    EXPECT_TRUE(asked.closed);
    EXPECT_FALSE(asked.notLookedUp);
    // pay-lost was marked last but comes first, because the query sorts by id. Each payment
    // appears once.
    EXPECT_EQ(marks(), (QStringList{lost, QStringLiteral("pay-refused")}));
}

// A bulk shift holds every appointment it moved through its undo, though it names no record of
// its own: a refused edit of one of them closed while the shift is still open keeps its change
// for now, rather than putting back the row as it stood before the shift moved it. Once the shift
// is refused and closed too, nothing holds the appointment: both changes are taken back.
TEST_F(OutboxReviewRepositoryTest, AnOpenBulkShiftHoldsBackTheRevertOfARefusedEditOnItsAppointment)
{
    const QString apt = QStringLiteral("apt-shifted");
    // A start a day after the test clock, kept in a variable because the later checks compare
    // against it exactly.
    const Instant nine = clock->now() + std::chrono::hours(24);
    write([&](sql::Connection &c) {
        testing::AppointmentRowBuilder{}
            .id(apt)
            .startAt(nine)
            .endAt(nine + std::chrono::minutes(45))
            .notes(QStringLiteral("as booked"))
            .insertInto(c);
        // The order of these steps matters. The edit's undo is captured first and holds the notes
        // as booked and the original time; only then are the notes changed.
        action("edit-1", "rejected")
            .actionType(QStringLiteral("RescheduleAppointment"))
            .entityId(apt)
            .revertJson(DeskRevert::capture<Appointments>(c, {apt}).encode())
            .insertInto(c);
        c.execute("UPDATE appointments SET notes = 'edited' WHERE id = ?", apt);
        // The shift's undo is captured after the edit, so it holds the edited notes and the
        // original time. The action names no entity, which leaves the undo and the payload as its
        // links to the appointment.
        action("shift-1", "queued")
            .actionType(QStringLiteral("BulkShiftAppointments"))
            .entityId(std::nullopt)
            .payloadJson(
                QStringLiteral(R"({"appointment_ids":["%1"],"shift_minutes":60})").arg(apt))
            .revertJson(DeskRevert::capture<Appointments>(c, {apt}).encode())
            .insertInto(c);
        // Moves start and end by 3600 seconds, the 60 minutes of the payload, so the length of the
        // appointment stays 45 minutes.
        c.execute(
            "UPDATE appointments SET start_at = start_at + 3600, end_at = end_at + 3600 "
            "WHERE id = ?",
            apt);
    });

    EXPECT_FALSE(
        await(service.discardRejectedAction(QStringLiteral("edit-1"), QStringLiteral("x"))))
        << "the open shift holds the appointment";
    const auto stored = [&] {
        return await(database->read([apt](sql::Connection &c) {
            return db::selectOne<Appointments>(c,
                                               db::Where<Appointments>::eq(Appointments::id, apt));
        }));
    };
    ASSERT_TRUE(stored());
    // Running the edit's undo now would put back the original time along with the old notes and so
    // wipe out the shift, which is still on its way to the server.
    EXPECT_EQ(stored()->startAt, nine + std::chrono::hours(1)) << "the shift's move stays";
    EXPECT_EQ(stored()->notes, QStringLiteral("edited"));
    // The edit counts as closed even though its change is still in place. The undo it left behind
    // waits for the shift.
    EXPECT_EQ(await(review->action(QStringLiteral("edit-1")))->status, u"discarded");

    write([](sql::Connection &c) {
        // Stands in for the server's refusal by setting the status directly, so the shift can be
        // closed like any rejected action.
        c.execute("UPDATE sync_outbox SET status = 'rejected' WHERE client_action_id = 'shift-1'");
    });
    EXPECT_TRUE(
        await(service.discardRejectedAction(QStringLiteral("shift-1"), QStringLiteral("x"))));
    ASSERT_TRUE(stored());
    // The shift's undo runs first and brings back the original time with the edited notes. The
    // edit's undo follows and restores the notes as booked.
    EXPECT_EQ(stored()->startAt, nine);
    EXPECT_EQ(stored()->notes, QStringLiteral("as booked")) << "the edit closed before went too";
    const json::Json edit
        = json::parse(*await(review->action(QStringLiteral("edit-1")))->serverResponseJson);
    // The note that an undo was held back is gone from the closing record once that undo has run.
    EXPECT_FALSE(edit.contains("revert_held_back"));
}

TEST_F(OutboxReviewRepositoryTest, RefusalsNameWhatIsWrong)
{
    write([this](sql::Connection &c) {
        action("failed-1", "failed").insertInto(c);
        action("rejected-1", "rejected").insertInto(c);
        // The attempt count and the retry time are set so that the checks after the requeue can
        // see both being cleared.
        action("blocked-1", "blocked").attemptCount(32).nextRetryAt(clock->now()).insertInto(c);
    });
    // Awaits the task and returns the message of the refusal. If nothing was refused it returns an
    // empty text, which fails the comparison with the expected message. Other exceptions pass
    // through.
    const auto refusal = [this](auto task) {
        try {
            await(std::move(task));
        } catch (const OutboxActionException &e) {
            return e.message();
        }
        return QString();
    };
    // A rejected row may be closed, so what is refused here is the note, which is empty once its
    // blanks are trimmed.
    EXPECT_EQ(
        refusal(service.discardRejectedAction(QStringLiteral("rejected-1"), QStringLiteral("   "))),
        t::kNeedShortNote);
    // A failed action is still going to be sent again. Closing it now could discard work that is
    // about to reach the server.
    EXPECT_EQ(
        refusal(service.discardRejectedAction(QStringLiteral("failed-1"), QStringLiteral("x"))),
        t::kCannotClose);
    // A rejection is the server's final answer, so the row cannot simply be sent again. A blocked
    // row can, as shown below.
    EXPECT_EQ(refusal(service.requeueAction(QStringLiteral("rejected-1"))), t::kCannotRequeue);
    // An unknown id raises a different exception type, so it is not mistaken for a refusal with a
    // message for the user.
    EXPECT_THROW(
        await(service.discardRejectedAction(QStringLiteral("missing"), QStringLiteral("x"))),
        std::out_of_range);

    // The clock moves on, otherwise the new update time would equal the one from insertion and the
    // check below would show nothing.
    clock->advance(std::chrono::seconds(5));
    await(service.requeueAction(QStringLiteral("blocked-1")));
    const auto requeued = await(review->action(QStringLiteral("blocked-1")));
    EXPECT_EQ(requeued->status, u"queued");
    // The count goes from 32 back to 0 and the retry time is cleared. If they were kept, the row
    // could be stopped again at once or wait for an old retry time.
    EXPECT_EQ(requeued->attemptCount, 0);
    EXPECT_FALSE(requeued->nextRetryAt);
    EXPECT_EQ(requeued->updatedAtLocal, clock->now());
    // A second press before the list was read again.
    EXPECT_EQ(refusal(service.requeueAction(QStringLiteral("blocked-1"))), t::kCannotRequeue);
}

TEST_F(OutboxReviewRepositoryTest, ANewTimeKeepsTheBookingsPrice)
{
    write([](sql::Connection &c) {
        testing::AppointmentRowBuilder{}
            .id(QStringLiteral("apt-9"))
            .basePrice(500'000)
            .patientDisplayName(QStringLiteral("زهرا احمدی"))
            .insertInto(c);
    });
    // Builds the item by hand instead of loading it from the outbox. All cases point at the
    // appointment apt-9, which is stored at a price of 500,000.
    const auto itemWith = [](const char *actionType, const char *conflictType, json::Json payload) {
        OutboxItemModel item;
        item.actionType = QString::fromLatin1(actionType);
        item.entityId = QStringLiteral("apt-9");
        item.payload = std::move(payload);
        item.conflict = OutboxConflictModel{};
        item.conflict->conflictType = QString::fromLatin1(conflictType);
        return item;
    };
    struct Case
    {
        const char *actionType;
        const char *conflictType;
        json::Json payload;
        std::optional<qint64> price;  // none: no rebook
        bool priceUnknown;
    };
    // A booking's own price wins over the stored 500,000, whether given as the number 420000 or as
    // the text "380000" inside "price". Without one the stored price is used and flagged as
    // unknown. A reschedule ignores the 1 in its payload. A stale status, or a confirmation,
    // offers no new time.
    const Case cases[] = {
        {"CreateAppointment",
         "appointment_slot_taken",
         json::Json{{"base_price", 420000}},
         420000,
         false},
        {"CreateAppointment",
         "appointment_time_overlap",
         json::Json{{"price", {{"amount", "380000"}}}},
         380000,
         false},
        {"CreateAppointment", "appointment_slot_regenerated", json::Json::object(), 500000, true},
        {"RescheduleAppointment",
         "appointment_resource_overlap",
         json::Json{{"base_price", 1}},
         500000,
         true},
        {"CreateAppointment",
         "appointment_stale_status",
         json::Json::object(),
         std::nullopt,
         false},
        {"ConfirmAppointment", "appointment_slot_taken", json::Json::object(), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.actionType) + " " + c.conflictType);
        const auto rebook
            = await(service.loadRebook(itemWith(c.actionType, c.conflictType, c.payload)));
        // Checked first because the lines below dereference both optionals.
        ASSERT_EQ(rebook.has_value(), c.price.has_value());
        if (!rebook)
            continue;
        EXPECT_EQ(rebook->basePrice, *c.price);
        EXPECT_EQ(rebook->priceUnknown, c.priceUnknown);
        // The name is not in the payload, so it has to come from the stored appointment.
        EXPECT_EQ(rebook->patientDisplayName, u"زهرا احمدی");
        // Tells moving an existing appointment apart from booking a new one. The string_view makes
        // this a comparison of text and not of pointers.
        EXPECT_EQ(rebook->reschedule, std::string_view(c.actionType) == "RescheduleAppointment");
    }
}

}  // namespace
}  // namespace navira
