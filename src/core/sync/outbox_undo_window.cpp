/*
 * Takes an outbox action back while it is still queued, or ends its undo window early. Each change
 * to a sync_outbox row is one conditional statement, and whether it touched a row tells the caller
 * if the action was still there to take. An undo joins the withdrawal and the revert of the local
 * change on the caller's connection, so both belong to one transaction.
 */
#include "core/db/typed/table_operations.h"
#include "core/sync/outbox_repository.h"

namespace navira {

namespace {

qint64 undoStoredSeconds(Instant instant)
{
    return db::detail::storedSeconds(instant);
}

}  // namespace

QCoro::Task<bool> OutboxRepository::releaseUndoWindow(QString clientActionId)
{
    const Instant now = m_clock->now();
    return m_database->write([id = std::move(clientActionId), now](sql::Connection &c) {
        // Clearing not_before_at also ends the chance to undo, since the withdrawal needs a value
        // there. A second call matches nothing and returns false.
        return c.execute(
                   "UPDATE sync_outbox SET not_before_at = NULL, updated_at_local = ?1 "
                   "WHERE client_action_id = ?2 AND status = 'queued' "
                   "AND first_attempted_at IS NULL AND not_before_at IS NOT NULL",
                   undoStoredSeconds(now),
                   id)
               > 0;
    });
}

QCoro::Task<bool> OutboxRepository::isUnsent(QString clientActionId)
{
    // Holds only for the moment of the read, and stays true after the undo window has passed; the
    // withdrawal therefore repeats these tests itself.
    return m_database->read([id = std::move(clientActionId)](sql::Connection &c) {
        sql::Statement row = c.query(
            "SELECT 1 FROM sync_outbox WHERE client_action_id = ?1 "
            "AND status = 'queued' AND first_attempted_at IS NULL",
            id);
        return row.step();
    });
}

// Refuses when a later, unfinished action builds on this one: same entity, a guarded entity, or
// this id among its dependencies. Creation time decides what is later, and rowid breaks a tie. The
// window is strict: at not_before_at itself it is already too late.
bool OutboxRepository::withdrawUndoableActionIn(sql::Connection &connection,
                                                const QString &clientActionId,
                                                const QStringList &guardEntityIds,
                                                Instant now)
{
    QStringList guards;
    for (const QString &id : guardEntityIds) {
        if (!guards.contains(id))
            guards << id;
    }
    QString guardTest;
    if (!guards.isEmpty()) {
        QStringList placeholders;
        // ?1 and ?2 are the action id and the time, so two guards become "?3, ?4". Only
        // placeholders enter the SQL text; the ids are bound below, in the same order.
        for (qsizetype i = 0; i < guards.size(); ++i)
            placeholders << QStringLiteral("?%1").arg(i + 3);
        guardTest = QStringLiteral(" OR n.entity_id IN (%1)").arg(placeholders.join(u", "));
    }
    // The test and the removal are one statement: the push claims a row by its own conditional
    // update, so a row is either withdrawn while unclaimed or claimed and kept.
    auto statement = connection.prepare(
        QStringLiteral(
            "DELETE FROM sync_outbox WHERE client_action_id = ?1 AND status = 'queued' "
            "AND first_attempted_at IS NULL AND not_before_at IS NOT NULL "
            "AND not_before_at > ?2 AND NOT EXISTS (SELECT 1 FROM sync_outbox AS n "
            "WHERE n.client_action_id <> sync_outbox.client_action_id "
            "AND (n.created_at_local > sync_outbox.created_at_local "
            "OR (n.created_at_local = sync_outbox.created_at_local "
            "AND n.rowid > sync_outbox.rowid)) "
            "AND n.status NOT IN ('accepted', 'adjusted', 'rejected', 'discarded') "
            "AND ((sync_outbox.entity_id IS NOT NULL AND n.entity_id = sync_outbox.entity_id) "
            "OR instr(n.depends_on_action_ids_json, sync_outbox.client_action_id) > 0%1))")
            .arg(guardTest));
    statement.bind(1, clientActionId);
    statement.bind(2, undoStoredSeconds(now));
    int index = 2;
    for (const QString &id : guards)
        statement.bind(++index, id);
    statement.run();
    return connection.changes() > 0;
}

QCoro::Task<bool> OutboxRepository::withdrawUndoableAction(QString clientActionId,
                                                           QStringList guardEntityIds)
{
    // Taken when the call is made, so waiting for the database does not use up the window.
    const Instant now = m_clock->now();
    return m_database->write(
        [id = std::move(clientActionId), guards = std::move(guardEntityIds), now](
            sql::Connection &c) { return withdrawUndoableActionIn(c, id, guards, now); });
}

bool OutboxRepository::undoActionIn(sql::Connection &connection,
                                    const QString &clientActionId,
                                    const QStringList &guardEntityIds,
                                    Instant now)
{
    // Read before the row goes, in the same transaction: no verdict's mapping can come between.
    const std::optional<sql::Value> stored = connection.queryValue(
        "SELECT revert_json FROM sync_outbox WHERE client_action_id = ?1", clientActionId);
    // A refusal must leave before the revert, or the local change would vanish while its action is
    // still sent.
    if (!withdrawUndoableActionIn(connection, clientActionId, guardEntityIds, now))
        return false;
    std::optional<QString> text;
    if (stored && !stored->isNull())
        text = stored->toText();
    // An action without a decodable revert is still withdrawn; the mirror is then not reverted
    // here.
    if (const std::optional<DeskRevert> revert = DeskRevert::decode(text))
        revert->apply(connection);
    // A server version held back while the action's change was unsent lands now.
    applyHeldServerVersions(connection, now);
    return true;
}

// Matches by entity rather than action id and ignores the undo window. Only the outbox row goes;
// no revert is applied.
QCoro::Task<bool> OutboxRepository::withdrawUnsentCreate(QString entityId)
{
    return m_database->write([id = std::move(entityId)](sql::Connection &c) {
        // GLOB, not LIKE: action types are matched with their case.
        return c.execute(
                   "DELETE FROM sync_outbox WHERE entity_type = 'waitlist_entry' "
                   "AND entity_id = ? AND action_type GLOB 'Create*' AND status = 'queued'",
                   id)
               > 0;
    });
}

}  // namespace navira
