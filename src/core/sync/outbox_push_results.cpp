#include "core/bootstrap/bootstrap_privacy_guard.h"
#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/typed/table_operations.h"
#include "core/sync/id_map_repository.h"
#include "core/sync/outbox_repository.h"

#include <QLoggingCategory>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcPushResults, "navira.sync.results")

using json::Json;

const QString kBulkShiftActionType = QStringLiteral("BulkShiftAppointments");

qint64 resultStoredSeconds(Instant instant)
{
    return db::detail::storedSeconds(instant);
}

bool isRejection(SyncPushStatus status)
{
    return status == SyncPushStatus::rejectedValidation
           || status == SyncPushStatus::rejectedPermission
           || status == SyncPushStatus::rejectedDeviceRevoked;
}

// The trimmed non-blank text elements of a bulk shift's "appointment_ids".
QStringList bulkShiftAppointmentIds(const db::SyncOutboxData &row)
{
    QStringList ids;
    if (row.actionType != kBulkShiftActionType)
        return ids;
    const std::optional<Json> payload = json::tryParse(row.payloadJson.toUtf8());
    if (!payload || !payload->is_object())
        return ids;
    const auto list = payload->find("appointment_ids");
    if (list == payload->end() || !list->is_array())
        return ids;
    for (const Json &element : *list) {
        if (!element.is_string())
            continue;
        const QString id = json::qstring(element.get<std::string>()).trimmed();
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

std::optional<QString> nonBlankResultText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const QString text = json::qstring(it->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The server accepted the desk's change of the record `id`: a version of it held back while the
// change was unsent came before that change, and written now it would undo the change here. The
// verdict's copy of the record stands in for it; without one, the record is read again from the
// server, which holds both.
void settleHeldVersion(sql::Connection &connection, const QString &id, bool verdictCarriesRecord)
{
    if (db::dropSkippedServerRecordsOf(connection, id) && !verdictCarriesRecord)
        db::markServerRecordForReread(connection, id);
}

// The verdict is about the action's own record (`entityId`, of the row's entity type): whatever
// else the verdict names is left alone.
void applyEntityOutcome(sql::Connection &connection,
                        const db::SyncOutboxData &row,
                        const std::optional<QString> &entityId,
                        Instant now,
                        const SyncPushResult &result)
{
    const QString entityType = row.entityType;
    if (entityType.isEmpty())
        return;
    const QStringList bulkIds = bulkShiftAppointmentIds(row);

    std::optional<QString> state;
    std::optional<QString> message;
    if (result.status == SyncPushStatus::conflict) {
        state = QStringLiteral("conflicted");
        if (result.conflict)
            message = result.conflict->type;
    } else if (isRejection(result.status)) {
        state = QStringLiteral("rejected");
        message = result.rawJson;
    } else if (result.status == SyncPushStatus::retryLater) {
        state = QStringLiteral("failed");
        message = result.rawJson;
    }
    if (state) {
        if (!bulkIds.isEmpty()) {
            for (const QString &id : bulkIds)
                DesktopBootstrapRepository::markEntitySyncStateIn(connection,
                                                                  id,
                                                                  QStringLiteral("appointment"),
                                                                  now,
                                                                  *state,
                                                                  std::nullopt,
                                                                  message);
        } else if (entityId) {
            DesktopBootstrapRepository::markEntitySyncStateIn(
                connection, *entityId, entityType, now, *state, result.serverRevision, message);
        }
        return;
    }

    // Accepted, adjusted or replayed.
    if (row.actionType == kBulkShiftActionType) {
        if (!result.resultData)
            return;
        QStringList movable;
        for (const QString &id : bulkIds) {
            settleHeldVersion(connection, id, false);
            if (!OutboxRepository::heldByAnotherOpenActionIn(connection, id, row.clientActionId))
                movable << id;
        }
        DesktopBootstrapRepository::applyBulkShiftOutcomeIn(
            connection, now, *result.resultData, movable, row.clinicId);
        return;
    }
    if (entityType == u"file") {
        if (entityId)
            DesktopBootstrapRepository::markLocalFileUploadedIn(
                connection, *entityId, OutboxRepository::serverObjectKey(result.serverSnapshot));
        return;
    }
    if (entityId)
        settleHeldVersion(connection,
                          *entityId,
                          result.serverSnapshot.is_object() && !result.serverSnapshot.empty());
    const bool held
        = entityId
          && OutboxRepository::heldByAnotherOpenActionIn(connection, *entityId, row.clientActionId);
    DesktopBootstrapRepository::applyPushSnapshotIn(connection,
                                                    row.clinicId,
                                                    entityId,
                                                    entityType,
                                                    row.locationId,
                                                    now,
                                                    result.serverRevision,
                                                    result.serverSnapshot,
                                                    !held);
}

// Stores the conflict as open; a conflict seen again is opened again and keeps the resolution
// someone already chose.
// The conflict names the action's own record and entity type, as the rest of the verdict does.
void upsertResultConflict(sql::Connection &connection,
                          const std::optional<db::SyncOutboxData> &row,
                          const std::optional<QString> &entityId,
                          const SyncPushResult &result)
{
    if (!row)
        throw SyncResultError("sync_conflicts: no sync_outbox row holds the client_action_id");
    const SyncConflictDraft &conflict = *result.conflict;
    connection.execute(
        "INSERT INTO sync_conflicts (id, clinic_id, location_id, client_action_id, entity_type, "
        "entity_id, conflict_type, severity, local_snapshot_json, server_snapshot_json, "
        "resolution_options_json, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
        "'open') ON CONFLICT (id) DO UPDATE SET clinic_id = ?2, location_id = ?3, "
        "client_action_id = ?4, entity_type = ?5, entity_id = ?6, conflict_type = ?7, "
        "severity = ?8, local_snapshot_json = ?9, server_snapshot_json = ?10, "
        "resolution_options_json = ?11, status = 'open'",
        conflict.conflictId,
        row->clinicId,
        row->locationId,
        result.clientActionId,
        row->entityType.isEmpty() ? result.entityType : row->entityType,
        entityId,
        conflict.type,
        conflict.severity,
        conflict.localSnapshotJson,
        conflict.serverSnapshotJson,
        conflict.resolutionOptionsJson);
}

}  // namespace

QString OutboxRepository::outboxStatusFor(SyncPushStatus status)
{
    switch (status) {
        case SyncPushStatus::accepted:
        case SyncPushStatus::duplicateReplay:
            return QStringLiteral("accepted");
        case SyncPushStatus::adjusted:
            return QStringLiteral("adjusted");
        case SyncPushStatus::conflict:
            return QStringLiteral("conflicted");
        case SyncPushStatus::rejectedValidation:
        case SyncPushStatus::rejectedPermission:
        case SyncPushStatus::rejectedDeviceRevoked:
            return QStringLiteral("rejected");
        case SyncPushStatus::retryLater:
            break;
    }
    return QStringLiteral("failed");
}

std::optional<QString> OutboxRepository::serverObjectKey(const Json &snapshot)
{
    if (!snapshot.is_object())
        return std::nullopt;
    for (const char *key : {"server_object_key", "object_key"}) {
        if (auto text = nonBlankResultText(snapshot, key))
            return text;
    }
    const auto file = snapshot.find("file");
    if (file == snapshot.end() || !file->is_object())
        return std::nullopt;
    const char *key = file->contains("server_object_key") ? "server_object_key" : "object_key";
    return nonBlankResultText(*file, key);
}

QCoro::Task<> OutboxRepository::applyPushBatch(SyncPushBatchOutcome outcome)
{
    const Instant now = m_clock->now();
    return m_database->transaction([outcome = std::move(outcome), now](sql::Connection &c) {
        applyPushBatchIn(c, outcome, now);
    });
}

void OutboxRepository::applyPushBatchIn(sql::Connection &connection,
                                        const SyncPushBatchOutcome &outcome,
                                        Instant now)
{
    connection.transaction([&](sql::Connection &c) {
        for (const SyncPushRetry &retry : outcome.retries)
            markRetryIn(c, retry, now);
        DeferredIdRewrite payloads;
        for (const SyncPushResult &verdict : outcome.verdicts)
            applyPushResultIn(c, verdict, now, &payloads);
        payloads.finish(c);
    });
}

std::optional<db::SyncOutboxData> OutboxRepository::actionOrNull(sql::Connection &connection,
                                                                 const QString &clientActionId)
{
    return db::selectOne<db::SyncOutboxTable>(
        connection,
        db::Where<db::SyncOutboxTable>::eq(db::SyncOutboxTable::clientActionId, clientActionId));
}

QCoro::Task<> OutboxRepository::applyPushResult(SyncPushResult result)
{
    const Instant now = m_clock->now();
    return m_database->transaction([result = std::move(result), now](sql::Connection &c) {
        applyPushResultIn(c, result, now);
    });
}

void OutboxRepository::applyPushResultIn(sql::Connection &connection,
                                         const SyncPushResult &result,
                                         Instant now,
                                         DeferredIdRewrite *batch)
{
    connection.transaction([&](sql::Connection &c) {
        DeferredIdRewrite own;
        DeferredIdRewrite &payloads = batch ? *batch : own;
        const std::optional<db::SyncOutboxData> before = actionOrNull(c, result.clientActionId);
        // Nothing of a verdict that carries clinical records is written, the raw verdict on the
        // outbox row included.
        DesktopBootstrapPrivacyGuard::validatePushResult(
            result,
            before ? json::tryParse(before->payloadJson.toUtf8()).value_or(Json()) : Json());
        // Only an acceptance of the action's own create yields mappings. Whatever word the server
        // accepted it with, and however many times it was sent, a pull may have brought the
        // server's copy first: a server may answer a repeated send with its first verdict as
        // given, not as a replay, and then nothing tells this answer from the first.
        const QList<SyncIdMapping> mappings = IdMapRepository::mappingsCreatedBy(before, result);
        if (!mappings.isEmpty())
            IdMapRepository::applyMappingsIn(
                c, result.clientActionId, now, mappings, true, &payloads);
        std::optional<db::SyncOutboxData> after = actionOrNull(c, result.clientActionId);
        // Settled below, the row would be passed over by the rewrite at the batch's end: it takes
        // the batch's mappings so far now, as every row that could still be sent does.
        payloads.bringUpToDate(c, after);
        const std::optional<db::SyncOutboxData> &row = after ? after : before;

        // The verdict is about the action's own record: the row's entity (a create's identifier
        // already mapped through its own identifier map above). A verdict that names another
        // record neither re-points the row nor touches that record.
        std::optional<QString> entityId;
        if (row && row->entityId && !row->entityId->isEmpty())
            entityId = row->entityId;
        if (result.entityId && result.entityId != entityId)
            qCWarning(lcPushResults).noquote()
                << QStringLiteral("verdict of action %1 names another record; its own is kept")
                       .arg(result.clientActionId);
        if (row && result.entityType != u"unknown" && result.entityType != row->entityType)
            qCWarning(lcPushResults).noquote()
                << QStringLiteral("verdict of action %1 names another entity type; its own is kept")
                       .arg(result.clientActionId);

        QString status = outboxStatusFor(result.status);
        if (status == u"rejected" && row && row->entityType == u"ui_preferences")
            status = QStringLiteral("discarded");

        c.execute(
            "UPDATE sync_outbox SET status = ?1, updated_at_local = ?2, next_retry_at = NULL, "
            "server_response_json = ?3 WHERE client_action_id = ?4",
            status,
            resultStoredSeconds(now),
            result.rawJson,
            result.clientActionId);

        if (row)
            applyEntityOutcome(c, *row, entityId, now, result);
        else
            qCWarning(lcPushResults).noquote()
                << QStringLiteral("verdict for action %1, which the outbox does not hold, dropped")
                       .arg(result.clientActionId);
        if (result.conflict)
            upsertResultConflict(c, row, entityId, result);
        // No version held back is written here: an accepted change outdates it, and a refused
        // one leaves the record for the outbox review, whose undo or discard writes it.
        if (!batch)
            own.finish(c);
    });
}

bool OutboxRepository::heldByAnotherOpenActionIn(sql::Connection &connection,
                                                 const QString &entityId,
                                                 const QString &clientActionId)
{
    // Two lookups, each answered from its own index (the record's actions by entity, the bulk
    // shifts by their partial index): asked as one test with OR, they read the whole outbox at
    // every verdict.
    return connection
        .queryValue(
            "SELECT 1 FROM sync_outbox WHERE entity_id = ?2 "
            "AND client_action_id <> ?1 AND status NOT IN ('accepted', 'adjusted', 'discarded') "
            "UNION ALL "
            "SELECT 1 FROM sync_outbox "
            "WHERE action_type = 'BulkShiftAppointments' AND client_action_id <> ?1 "
            "AND status NOT IN ('accepted', 'adjusted', 'discarded') "
            "AND instr(payload_json, '\"' || ?2 || '\"') > 0 "
            "LIMIT 1",
            clientActionId,
            entityId)
        .has_value();
}

}  // namespace navira
