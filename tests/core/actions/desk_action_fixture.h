/*
 * Runs desk actions against a real mirror database whose commits must pass a budget. run() sends
 * an action through the pipeline, whose two callbacks hand the undo ticket to the coordinator and
 * count the sync request. Both callbacks first note how many change notices have arrived, so a
 * test can tell whether the commit was announced before them. The pipeline, the coordinator and
 * the notice connection are bound to one database object, so makePipeline() has to follow any
 * replacement of it.
 */
#pragma once

#include "core/actions/desk_action_pipeline.h"
#include "core/db/schema/schema_migrator.h"
#include "foundation/time/manual_timer_source.h"
#include "support/database/commit_budget.h"
#include "support/database/row_builders.h"
#include "support/sync/outbox_fixture.h"

#include <chrono>
#include <memory>
#include <vector>

namespace navira {

// QCoro starts a task when it is called, so the count rises even if the returned task is never
// awaited. The integer must outlive the call.
inline QCoro::Task<> countPipelineSync(int *count)
{
    ++*count;
    co_return;
}

// A mirror whose commits pass a budget, with the pipeline, the undo coordinator and its toasts
// over it; the sync request only counts. Two actions a feature would write: a booking (a new
// appointment row) and a confirmation (a changed one).
class DeskActionFixture : public OutboxFixture
{
public:
    using Appointments = db::AppointmentsTable;

    DeskActionFixture()
    {
        // The base fixture's database object was never opened; the gated one replaces it.
        await(database->close());
        database = openGatedDatabase();
        remakeOutbox();
        makePipeline();
    }
    // Runs while the timers, toasts and database given to the coordinator still exist. A test may
    // have disposed it already, as the kill test's restart() does, so dispose() has to bear a
    // second call.
    ~DeskActionFixture() override { coordinator->dispose(); }

    std::shared_ptr<db::LocalDatabase> openGatedDatabase()
    {
        // The pointer is copied, so the gate keeps the budget alive even when this class's members
        // are destroyed before the inherited database.
        return openDatabase([budget = budget](sql::Connection &connection) {
            // Migration comes before the gate, so its own commits are neither counted nor refused.
            db::migrateSchema(connection);
            connection.setCommitGate([budget] { return budget->admit(); });
        });
    }

    void makePipeline()
    {
        // Sync requests from the coordinator raise the same counter as the pipeline's but add
        // nothing to noticesAtSyncRequest.
        coordinator = std::make_shared<DeskUndoCoordinator>(
            database, clock, timers, toasts, [this] { return countPipelineSync(&syncRequests); });
        DeskUndoOffers offers([this](DeskUndoTicket ticket) {
            // The ticket is copied into tickets before it is moved on, so a test can undo any
            // earlier action by its index.
            noticesAtOffer.push_back(int(notices.size()));
            tickets.push_back(ticket);
            coordinator->offer(std::move(ticket));
        });
        pipeline = std::make_shared<DeskActionPipeline>(
            database,
            std::make_shared<OutboxRepository>(database, clock),
            std::move(offers),
            [this] {
                noticesAtSyncRequest.push_back(int(notices.size()));
                return countPipelineSync(&syncRequests);
            });
        // With the database as both sender and context, the connection ends with it; a database
        // opened later is heard only after another makePipeline().
        QObject::connect(database.get(),
                         &db::LocalDatabase::changesCommitted,
                         database.get(),
                         [this](const db::DeskChangeSet &change) { notices.push_back(change); });
    }

    // Days count from 1: nineOn(1) is kRowBuilderInstant itself, nineOn(3) is 48 hours later.
    static Instant nineOn(int day)
    {
        return testing::kRowBuilderInstant + std::chrono::hours(24 * (day - 1));
    }

    // Draft and write both take their values from one built row, so the queued payload and the
    // stored appointment agree.
    DeskAction booking(const char *appointmentId, Instant startAt = nineOn(1))
    {
        const QString id = QString::fromLatin1(appointmentId);
        const db::Appointment row = testing::AppointmentRowBuilder{}
                                        .id(id)
                                        .startAt(startAt)
                                        .endAt(startAt + std::chrono::minutes(45))
                                        .syncState(QStringLiteral("dirty"))
                                        .build();
        DeskAction action;
        action.draft = OutboxDraftBuilder(scope(), "CreateAppointment", QStringLiteral("ثبت نوبت"))
                           .recordId(id)
                           .text("therapist_profile_id", row.therapistProfileId)
                           .text("type", row.type)
                           .instant("start_at", row.startAt)
                           .instant("end_at", row.endAt)
                           .build();
        action.revert = revertCreated<Appointments>(id);
        action.write = [row](sql::Connection &c) {
            db::insert<Appointments>(c, row);
        };
        return action;
    }

    DeskAction confirmation(const char *appointmentId)
    {
        const QString id = QString::fromLatin1(appointmentId);
        DeskAction action;
        action.draft
            = OutboxDraftBuilder(scope(), "ConfirmAppointment", QStringLiteral("تایید نوبت"))
                  .entity(id)
                  .build();
        action.revert = revertCaptured<Appointments>({id});
        // The time is fixed when the action is built, so moving the clock before run() does not
        // change confirmedAt.
        action.write = [id, at = clock->now()](sql::Connection &c) {
            db::AppointmentsCompanion change;
            change.status = QStringLiteral("CONFIRMED");
            change.confirmedAt = at;
            change.syncState = QStringLiteral("dirty");
            db::update<Appointments>(c, change, db::Where<Appointments>::eq(Appointments::id, id));
        };
        return action;
    }

    // Waits for the pipeline to end and returns the client action id; an exception from the
    // contract or the write comes out of this call.
    QString run(DeskAction action) { return await(pipeline->run(std::move(action))); }

    std::optional<db::Appointment> appointment(const char *id)
    {
        return await(database->read([id = QString::fromLatin1(id)](sql::Connection &c) {
            return db::selectOne<Appointments>(c,
                                               db::Where<Appointments>::eq(Appointments::id, id));
        }));
    }

    // Initialised here because the constructor body already needs the budget for the gate and the
    // timers for the coordinator.
    std::shared_ptr<testing::CommitBudget> budget = std::make_shared<testing::CommitBudget>();
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    DeskToastController toasts;
    std::shared_ptr<DeskUndoCoordinator> coordinator;
    std::shared_ptr<DeskActionPipeline> pipeline;
    std::vector<DeskUndoTicket> tickets;
    std::vector<db::DeskChangeSet> notices;
    int syncRequests = 0;
    // How many change notices had arrived when each offer was made and each sync requested.
    std::vector<int> noticesAtOffer;
    std::vector<int> noticesAtSyncRequest;
};

}  // namespace navira
