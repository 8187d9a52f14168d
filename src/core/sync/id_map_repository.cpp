#include "core/sync/id_map_repository.h"

#include "core/db/table_registry.h"
#include "core/db/typed/column.h"
#include "core/db/typed/table_operations.h"
#include "core/sync/desktop_action_contract.h"
#include "core/sync/outbox_repository.h"

#include <QLoggingCategory>

#include <array>
#include <string_view>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcIdMaps, "navira.sync.idmaps")

using json::Json;

// The JSON texts of the sync tables that may name a record anywhere inside them, and which of
// their rows can still matter (empty: all of them).
struct IdMapJsonColumn
{
    std::string_view table;
    std::string_view column;
    std::string_view liveRows;
};
// A payload is read again only by a push: rows that can still be sent (queued, pushing, failed,
// and blocked or conflicted rows, which the requeue puts back in the queue). Settled rows
// (accepted, adjusted, rejected, discarded) are never sent again and the outbox keeps every one
// of them, so they are left as they were sent; their entity_id is still re-keyed. The status
// index reaches the live rows without reading the settled ones.
constexpr std::array<IdMapJsonColumn, 3> kIdMapJsonColumns{{
    {"sync_outbox",
     "payload_json",
     "status IN ('queued', 'pushing', 'failed', 'blocked', 'conflicted')"},
    {"sync_conflicts", "local_snapshot_json", ""},
    {"sync_conflicts", "server_snapshot_json", ""},
}};

QString idMapName(std::string_view name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

bool idMapSame(std::string_view declared, const QString &text)
{
    return !declared.empty() && text == QLatin1String(declared.data(), qsizetype(declared.size()));
}

bool rewriteIdMapJsonValue(Json &value, const std::string &localId, const std::string &serverId)
{
    bool changed = false;
    if (value.is_string()) {
        if (value.get_ref<const std::string &>() == localId) {
            value = serverId;
            changed = true;
        }
    } else if (value.is_object() || value.is_array()) {
        for (Json &element : value) {
            if (rewriteIdMapJsonValue(element, localId, serverId))
                changed = true;
        }
    }
    return changed;
}

void replaceIdMapValue(sql::Connection &connection,
                       const db::TableInfo &table,
                       const db::ColumnSpec &column,
                       const QString &localId,
                       const QString &serverId)
{
    connection.execute(
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
            .arg(db::quoteIdentifier(table.name), db::quoteIdentifier(column.sqlName)),
        serverId,
        localId);
}

void replaceIdMapPrimaryKey(sql::Connection &connection,
                            const db::TableInfo &table,
                            const QString &localId,
                            const QString &serverId)
{
    if (localId == serverId)
        return;
    const QString name = db::quoteIdentifier(table.name);
    const QString key = db::quoteIdentifier(table.primaryKeyColumn().sqlName);
    const QString exists = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(name, key);
    if (!connection.queryValue(exists, localId))
        return;
    // A delta brought the server's copy first: it stands, the local copy goes (the mapping was
    // checked to delete no row that another open action holds).
    if (connection.queryValue(exists, serverId)) {
        connection.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(name, key), localId);
        return;
    }
    replaceIdMapValue(connection, table, table.primaryKeyColumn(), localId, serverId);
}

void replaceIdMapJson(sql::Connection &connection,
                      const IdMapJsonColumn &target,
                      const QString &localId,
                      const QString &serverId)
{
    const QString table = idMapName(target.table);
    const QString column = idMapName(target.column);
    db::checkedColumn(table, column);
    std::vector<std::pair<qint64, QString>> changed;
    {
        // instr, not LIKE: an exact substring, whatever the identifier holds.
        auto statement = connection.query(
            IdMapRepository::jsonCandidatesSql(target.table, target.column, target.liveRows),
            localId);
        while (statement.step()) {
            const QString text = statement.text(1);
            const QString rewritten = IdMapRepository::rewriteJsonString(text, localId, serverId);
            if (rewritten != text)
                changed.emplace_back(statement.int64(0), rewritten);
        }
    }
    const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                               .arg(db::quoteIdentifier(table), db::quoteIdentifier(column));
    for (const auto &[rowid, text] : changed)
        connection.execute(update, text, rowid);
}

// Whether the desk row may give way to the server's copy: it is settled, or the only change it
// holds is the one of the action whose replayed verdict maps it (the create the server applied
// before, whose copy a pull brought first). A fresh acceptance cannot name a copy the mirror
// already holds: that is another record, and a row with changes is never merged into it. Another
// open action on the row keeps it in every case.
bool idMapRowMayGo(sql::Connection &connection,
                   const db::TableInfo &table,
                   const QString &id,
                   const QString &clientActionId,
                   bool replayed)
{
    // A table without the sync bookkeeping cannot show that its row is settled.
    if (!table.columnIndex(u"sync_state"))
        return false;
    const std::optional<sql::Value> state
        = connection.queryValue(QStringLiteral("SELECT sync_state FROM %1 WHERE %2 = ? LIMIT 1")
                                    .arg(db::quoteIdentifier(table.name),
                                         db::quoteIdentifier(table.primaryKeyColumn().sqlName)),
                                id);
    const QString text = state && !state->isNull() ? state->toText() : QString();
    if (text == u"clean" || text == u"deleted")
        return true;
    return replayed && !OutboxRepository::heldByAnotherOpenActionIn(connection, id, clientActionId);
}

// False when applying the mapping would delete a desk row that still holds a change of another
// open action: the server's identifier already names another row of the same table.
bool idMapDeletesOnlySettledRows(sql::Connection &connection,
                                 const SyncIdMapping &mapping,
                                 const QString &clientActionId,
                                 bool replayed)
{
    if (mapping.localId == mapping.serverId)
        return true;
    for (const IdMapRepository::Reference &reference :
         IdMapRepository::referencesTo(mapping.entityType)) {
        if (!reference.primaryKey)
            continue;
        const db::TableInfo &table = *reference.table;
        const QString exists = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                                   .arg(db::quoteIdentifier(table.name),
                                        db::quoteIdentifier(table.primaryKeyColumn().sqlName));
        if (connection.queryValue(exists, mapping.localId)
            && connection.queryValue(exists, mapping.serverId)
            && !idMapRowMayGo(connection, table, mapping.localId, clientActionId, replayed))
            return false;
    }
    return true;
}

void rewriteIdMapReferences(sql::Connection &connection, const SyncIdMapping &mapping)
{
    for (const db::TableInfo &table : db::allTables()) {
        for (const db::ColumnSpec &column : table.columns) {
            if (column.refersTo == db::kAnyEntity)
                replaceIdMapValue(connection, table, column, mapping.localId, mapping.serverId);
        }
    }
    for (const IdMapJsonColumn &target : kIdMapJsonColumns)
        replaceIdMapJson(connection, target, mapping.localId, mapping.serverId);
    for (const IdMapRepository::Reference &reference :
         IdMapRepository::referencesTo(mapping.entityType)) {
        if (reference.primaryKey)
            replaceIdMapPrimaryKey(connection, *reference.table, mapping.localId, mapping.serverId);
        else
            replaceIdMapValue(
                connection, *reference.table, *reference.column, mapping.localId, mapping.serverId);
    }
}

}  // namespace

IdMapRepository::IdMapRepository(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<> IdMapRepository::applyMappings(QString clientActionId,
                                             Instant mappedAt,
                                             QList<SyncIdMapping> mappings)
{
    return m_database->transaction(
        [=](sql::Connection &c) { applyMappingsIn(c, clientActionId, mappedAt, mappings); });
}

QCoro::Task<QString> IdMapRepository::canonicalize(QString localId)
{
    return m_database->read(
        [id = std::move(localId)](sql::Connection &c) { return canonicalizeIn(c, id); });
}

void IdMapRepository::applyMappingsIn(sql::Connection &connection,
                                      const QString &clientActionId,
                                      Instant mappedAt,
                                      const QList<SyncIdMapping> &mappings,
                                      bool replayed)
{
    if (mappings.isEmpty())
        return;
    connection.transaction([&](sql::Connection &c) {
        for (const SyncIdMapping &mapping : mappings) {
            if (!idMapDeletesOnlySettledRows(c, mapping, clientActionId, replayed)) {
                qCWarning(lcIdMaps) << "identifier map entry skipped: its server identifier is"
                                    << "taken and another open action holds the desk row";
                continue;
            }
            db::SyncIdMapsCompanion row;
            row.localId = mapping.localId;
            row.serverId = mapping.serverId;
            row.entityType = mapping.entityType;
            row.clientActionId = clientActionId;
            row.mappedAt = mappedAt;
            db::upsert<db::SyncIdMapsTable>(c, row);
            rewriteIdMapReferences(c, mapping);
        }
    });
}

QList<SyncIdMapping> IdMapRepository::mappingsCreatedBy(
    const std::optional<db::SyncOutboxData> &action, const SyncPushResult &result)
{
    QList<SyncIdMapping> taken;
    if (result.idMap.isEmpty())
        return taken;
    const bool settled = result.status == SyncPushStatus::accepted
                         || result.status == SyncPushStatus::adjusted
                         || result.status == SyncPushStatus::duplicateReplay;
    const bool creates = action && DesktopActionContract::createsItsEntity(action->actionType);
    const QString created = action ? action->entityId.value_or(QString()) : QString();
    const bool typeAgrees
        = action && (result.entityType == u"unknown" || result.entityType == action->entityType);
    for (const SyncIdMapping &mapping : result.idMap) {
        const char *reason = nullptr;
        if (!settled)
            reason = "the verdict is not an acceptance";
        else if (!creates || created.isEmpty())
            reason = "the action created no record";
        else if (mapping.localId != created)
            reason = "it names a record the action did not create";
        else if (!typeAgrees || mapping.entityType != action->entityType)
            reason = "its entity type is not the action's";
        if (reason) {
            qCWarning(lcIdMaps) << "identifier map entry ignored:" << reason;
            continue;
        }
        taken << mapping;
    }
    return taken;
}

QString IdMapRepository::canonicalizeIn(sql::Connection &connection, const QString &localId)
{
    const std::optional<sql::Value> serverId = connection.queryValue(
        "SELECT server_id FROM sync_id_maps WHERE local_id = ? LIMIT 1", localId);
    if (!serverId || serverId->isNull())
        return localId;
    return serverId->toText();
}

std::vector<IdMapRepository::Reference> IdMapRepository::referencesTo(const QString &entityType)
{
    std::vector<Reference> references;
    if (entityType.isEmpty())
        return references;
    for (const db::TableInfo &table : db::allTables()) {
        if (idMapSame(table.entityType, entityType))
            references.push_back({&table, &table.primaryKeyColumn(), true});
    }
    for (const db::TableInfo &table : db::allTables()) {
        for (const db::ColumnSpec &column : table.columns) {
            if (idMapSame(column.refersTo, entityType))
                references.push_back({&table, &column, false});
        }
    }
    return references;
}

QString IdMapRepository::jsonCandidatesSql(std::string_view table,
                                           std::string_view column,
                                           std::string_view liveRows)
{
    const QString name = db::quoteIdentifier(idMapName(table));
    const QString text = db::quoteIdentifier(idMapName(column));
    // instr, not LIKE: an exact substring, whatever the identifier holds.
    QString sql = QStringLiteral("SELECT rowid, %2 FROM %1 WHERE ").arg(name, text);
    if (!liveRows.empty())
        sql += idMapName(liveRows) + QLatin1String(" AND ");
    return sql + QStringLiteral("instr(%1, ?) > 0").arg(text);
}

QStringList IdMapRepository::jsonCandidateStatements()
{
    QStringList statements;
    for (const IdMapJsonColumn &target : kIdMapJsonColumns)
        statements << jsonCandidatesSql(target.table, target.column, target.liveRows);
    return statements;
}

QString IdMapRepository::rewriteJsonString(const QString &text,
                                           const QString &localId,
                                           const QString &serverId)
{
    std::optional<Json> decoded = json::tryParse(text.toUtf8());
    if (!decoded)
        return text == localId ? serverId : text;
    if (!rewriteIdMapJsonValue(*decoded, json::utf8(localId), json::utf8(serverId)))
        return text;
    return json::qstring(json::dump(*decoded));
}

}  // namespace navira
