#pragma once

// Every statement of the outbox review: the snapshot of the outbox it shows, and the writes of
// its operations (closing a rejected or stopped action, sending one again, recording and settling
// a conflict's resolution). It keeps no state; the database and the clock must outlive its calls.

#include "core/db/local_database.h"
#include "core/db/money_to_return.h"
#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/sync_tables.h"
#include "features/outbox_review/domain/outbox_review_model.h"
#include "foundation/sql/connection.h"
#include "foundation/time/clock.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace navira {

class OutboxReviewRepository
{
public:
    OutboxReviewRepository(std::shared_ptr<db::LocalDatabase> database,
                           std::shared_ptr<const Clock> clock);

    // The outbox of the active clinic as the review shows it, for the acting person.
    QCoro::Task<OutboxSnapshot> loadSnapshot(QDate today, QTimeZone zone);
    static OutboxSnapshot loadSnapshotIn(sql::Connection &connection,
                                         const std::optional<QString> &actorUserId,
                                         const std::optional<QString> &pushUserId,
                                         QDate today,
                                         const QTimeZone &zone);

    QCoro::Task<std::optional<db::SyncOutboxData>> action(QString clientActionId);
    QCoro::Task<std::optional<db::SyncConflict>> conflict(QString conflictId);
    QCoro::Task<std::optional<db::Appointment>> appointment(QString appointmentId);
    // The acting person's user, else none.
    QCoro::Task<std::optional<QString>> actingUserId();
    // The registered device of the active connection, none without one.
    QCoro::Task<std::optional<QString>> activeDeviceId();

    // In one transaction: a rejected or blocked row, or one held by a conflict whose options
    // cannot be read, becomes "discarded" with the discard record (such a conflict is closed with
    // it); its local change is taken back unless another open action stands on the record; an
    // unsent local counter payment of a payment row is deleted; a counter payment the server
    // never accepted is money to return. A counter payment that may be on the server stays open
    // unless `lookup` says the server was asked and does not hold it.
    struct Discarded
    {
        bool closed = false;       // such a row was closed
        bool reverted = false;     // and its local change taken back on the desk
        bool notLookedUp = false;  // a payment that may be on the server, kept open
    };
    QCoro::Task<Discarded> discardRejectedAction(QString clientActionId,
                                                 QString userId,
                                                 QString reason,
                                                 db::ServerLookup lookup
                                                 = db::ServerLookup::notAsked);
    // Whether an open conflict of the action offers options that cannot be read.
    static bool hasUnreadableConflict(sql::Connection &connection, const QString &clientActionId);
    QCoro::Task<bool> hasUnreadableConflict(QString clientActionId);
    // Whether another action not yet final stands on the same record.
    static bool hasOpenActionOn(sql::Connection &connection, const db::SyncOutboxData &row);
    // Takes back an action still in its undo window (never sent, nothing built on it) with its
    // local change, in one transaction; false when it can no longer be taken back.
    QCoro::Task<bool> withdrawUnsentAction(QString clientActionId);
    // A blocked or failed row is queued again from zero attempts; the number of rows changed.
    QCoro::Task<qint64> requeueAction(QString clientActionId);

    // The choice as submitted, before the server is asked.
    QCoro::Task<> recordConflictResolutionChoice(QString conflictId, QString record);
    // After an accepted resolution, in one transaction: the conflict is resolved with the final
    // record; for "keep_server" the action is discarded, and a local booking the server never
    // took is deleted, or a duplicate local patient replaced by the existing one.
    QCoro::Task<> markConflictResolution(QString conflictId,
                                         QString userId,
                                         QString record,
                                         bool keepServer);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<const Clock> m_clock;
};

}  // namespace navira
