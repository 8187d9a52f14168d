#include "core/sync/id_map_repository.h"

#include "core/db/table_registry.h"
#include "core/db/typed/column.h"
#include "core/db/typed/table_operations.h"
#include "core/sync/desk_revert.h"
#include "core/sync/desktop_action_contract.h"
#include "core/sync/outbox_repository.h"

#include <QLoggingCategory>

#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcIdMaps, "navira.sync.idmaps")

using json::Json;

// A payload is read again only by a push: rows that can still be sent (queued, pushing, failed,
// and blocked or conflicted rows, which the requeue puts back in the queue). Settled rows
// (accepted, adjusted, rejected, discarded) are never sent again and the outbox keeps every one
// of them, so they are left as they were sent; their entity_id is still re-keyed. The status
// index reaches the live rows without reading the settled ones.
constexpr std::array<std::string_view, 5> kSendableStatuses{
    "queued", "pushing", "failed", "blocked", "conflicted"};

// A bulk shift's payload names the appointments it moves, and a verdict asks the open ones
// whether they hold its record: within a batch they are rewritten with each mapping, not at the
// batch's end.
constexpr std::string_view kBulkShiftAction = "BulkShiftAppointments";

// The JSON texts of the sync tables that may name a record anywhere inside them, and whether
// only the rows that can still be sent matter (else all of them).
struct IdMapJsonColumn
{
    std::string_view table;
    std::string_view column;
    bool sendableOnly;
};
constexpr IdMapJsonColumn kOutboxPayloads{"sync_outbox", "payload_json", true};
// An open action's undo recipe names the rows it puts back: after a re-key, the server's.
constexpr std::array<IdMapJsonColumn, 4> kIdMapJsonColumns{{
    kOutboxPayloads,
    {"sync_outbox", "revert_json", true},
    {"sync_conflicts", "local_snapshot_json", false},
    {"sync_conflicts", "server_snapshot_json", false},
}};

QString idMapName(std::string_view name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

bool idMapSame(std::string_view declared, const QString &text)
{
    return !declared.empty() && text == QLatin1String(declared.data(), qsizetype(declared.size()));
}

// Each string value (not key) at any depth that a mapping names becomes the server's identifier;
// the mappings apply in order, so a value one produces is mapped on by a later one.
bool rewriteIdMapJsonValue(Json &value,
                           const std::vector<std::pair<std::string, std::string>> &chain)
{
    bool changed = false;
    if (value.is_string()) {
        for (const auto &[localId, serverId] : chain) {
            if (value.get_ref<const std::string &>() == localId) {
                value = serverId;
                changed = true;
            }
        }
    } else if (value.is_object() || value.is_array()) {
        for (Json &element : value) {
            if (rewriteIdMapJsonValue(element, chain))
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

QString sendableRowsSql()
{
    QStringList quoted;
    for (std::string_view name : kSendableStatuses)
        quoted << QLatin1Char('\'') + idMapName(name) + QLatin1Char('\'');
    return QStringLiteral("status IN (%1)").arg(quoted.join(QLatin1String(", ")));
}

bool idMapSendable(const QString &status)
{
    for (std::string_view name : kSendableStatuses) {
        if (idMapSame(name, status))
            return true;
    }
    return false;
}

// The sync bookkeeping of a row: never carried from the desk's copy onto the server's.
constexpr std::array<std::string_view, 12> kIdMapBookkeepingColumns{"id",
                                                                    "clinic_id",
                                                                    "location_id",
                                                                    "server_revision",
                                                                    "server_updated_at",
                                                                    "server_deleted_at",
                                                                    "local_created_at",
                                                                    "local_updated_at",
                                                                    "sync_state",
                                                                    "created_by_user_id",
                                                                    "last_error_code",
                                                                    "last_error_message"};

bool idMapBookkeeping(const QString &column)
{
    return std::any_of(kIdMapBookkeepingColumns.begin(),
                       kIdMapBookkeepingColumns.end(),
                       [&](std::string_view name) { return idMapSame(name, column); });
}

// The desk's copy of a record gives way to the server's copy, which a pull brought before the
// accepting verdict of its create: the changes of the actions still open on the desk's copy are
// not on the server yet, so the columns they changed (those whose value differs from the one each
// action captured for its undo) move onto the server's copy, which then shows them as unsent.
void carryUnsyncedColumns(sql::Connection &connection,
                          const db::TableInfo &table,
                          const QString &localId,
                          const QString &serverId)
{
    const QString name = db::quoteIdentifier(table.name);
    const QString tableName = idMapName(table.name);
    QStringList columns;
    bool held = false;
    auto open = connection.query(
        QStringLiteral("SELECT revert_json FROM sync_outbox WHERE %1 AND revert_json IS NOT NULL "
                       "AND instr(revert_json, ?) > 0")
            .arg(sendableRowsSql()),
        QString(QLatin1Char('"') + localId + QLatin1Char('"')));
    while (open.step()) {
        std::optional<DeskRevert> revert;
        try {
            revert = DeskRevert::decode(open.text(0));
        } catch (const json::JsonError &) {
            continue;
        }
        if (!revert)
            continue;
        for (const RevertStep &step : revert->steps()) {
            if (step.table != tableName || step.id != localId || !step.row
                || !step.row->is_object())
                continue;
            held = true;
            for (auto it = step.row->begin(); it != step.row->end(); ++it) {
                const QString column = json::qstring(it.key());
                const std::optional<int> index = table.columnIndex(column);
                if (!index || idMapBookkeeping(column) || columns.contains(column))
                    continue;
                const QString quoted
                    = db::quoteIdentifier(table.columns[std::size_t(*index)].sqlName);
                const std::optional<sql::Value> same = connection.queryValue(
                    QStringLiteral("SELECT %1 IS ? FROM %2 WHERE id = ?").arg(quoted, name),
                    revertVariable(it.value()),
                    localId);
                if (same && same->toInt64() == 0)
                    columns << column;
            }
        }
    }
    if (!held)
        return;
    for (const char *column : {"sync_state", "local_updated_at"}) {
        if (table.columnIndex(QString::fromLatin1(column)))
            columns << QString::fromLatin1(column);
    }
    QStringList targets;
    QStringList sources;
    for (const QString &column : columns) {
        targets << db::quoteIdentifier(column);
        sources << QStringLiteral("desk.") + db::quoteIdentifier(column);
    }
    connection.execute(
        QStringLiteral(
            "UPDATE %1 SET (%2) = (SELECT %3 FROM %1 AS desk WHERE desk.id = ?1) WHERE id = ?2")
            .arg(name, targets.join(u", "), sources.join(u", ")),
        localId,
        serverId);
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
    // A delta brought the server's copy first: it stands, with the desk's unsent changes carried
    // onto it, and the local copy goes (the mapping was checked to merge no two records).
    if (connection.queryValue(exists, serverId)) {
        carryUnsyncedColumns(connection, table, localId, serverId);
        connection.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(name, key), localId);
        return;
    }
    replaceIdMapValue(connection, table, table.primaryKeyColumn(), localId, serverId);
}

// The texts of one JSON column a rewrite may change: of the outbox, the rows that can still be
// sent, either its bulk shifts (through their own index) or all the others.
QString idMapCandidatesSql(const IdMapJsonColumn &target, bool bulkShifts = false)
{
    QString sql = QStringLiteral("SELECT rowid, %2 FROM %1")
                      .arg(db::quoteIdentifier(idMapName(target.table)),
                           db::quoteIdentifier(idMapName(target.column)));
    if (!target.sendableOnly)
        return sql;
    const QString bulkShift = idMapName(kBulkShiftAction);
    if (bulkShifts)
        return sql
               + QStringLiteral(
                     " INDEXED BY sync_outbox_bulk_shift_idx "
                     "WHERE action_type = '%1' AND %2")
                     .arg(bulkShift, sendableRowsSql());
    return sql
           + QStringLiteral(" WHERE %1 AND action_type <> '%2'").arg(sendableRowsSql(), bulkShift);
}

bool idMapIsOneOf(std::string_view text, const std::vector<std::string> &ids)
{
    return std::find(ids.begin(), ids.end(), text) != ids.end();
}

// Whether the UTF-8 `text` holds one of `ids` as a whole JSON string (keys included), or is one:
// only such a text can be changed by a rewrite. One pass over the text, whatever the number of
// identifiers; a string written with escapes is decoded before it is compared.
bool idMapNamesAnyOf(std::string_view text, const std::vector<std::string> &ids)
{
    if (idMapIsOneOf(text, ids))
        return true;
    for (std::size_t open = text.find('"'); open != std::string_view::npos;
         open = text.find('"', open + 1)) {
        std::size_t close = open + 1;
        bool escaped = false;
        while (close < text.size() && text[close] != '"') {
            if (text[close] == '\\') {
                escaped = true;
                ++close;
            }
            ++close;
        }
        if (close >= text.size())
            return false;
        if (!escaped) {
            if (idMapIsOneOf(text.substr(open + 1, close - open - 1), ids))
                return true;
        } else {
            const std::optional<Json> decoded = json::tryParse(text.substr(open, close - open + 1));
            if (decoded && decoded->is_string()
                && idMapIsOneOf(decoded->get_ref<const std::string &>(), ids))
                return true;
        }
        open = close;
    }
    return false;
}

// The UTF-8 local identifiers the mappings change.
std::vector<std::string> idMapLocalIds(const QList<SyncIdMapping> &mappings)
{
    std::vector<std::string> ids;
    for (const SyncIdMapping &mapping : mappings) {
        if (mapping.localId != mapping.serverId)
            ids.push_back(json::utf8(mapping.localId));
    }
    return ids;
}

// `text` rewritten for the mappings, or nothing when it does not change.
std::optional<QString> idMapRewritten(const QByteArray &text,
                                      const QList<SyncIdMapping> &mappings,
                                      const std::vector<std::string> &localIds)
{
    if (!idMapNamesAnyOf(std::string_view(text.constData(), std::size_t(text.size())), localIds))
        return std::nullopt;
    const QString before = QString::fromUtf8(text);
    QString after = IdMapRepository::rewriteJsonString(before, mappings);
    if (after == before)
        return std::nullopt;
    return after;
}

// Rewrites the texts of one column that name any of the mappings' local identifiers: one read of
// the column's candidate rows for all the mappings, one write per row that changes.
void rewriteIdMapJson(sql::Connection &connection,
                      const IdMapJsonColumn &target,
                      const QList<SyncIdMapping> &mappings,
                      bool bulkShifts = false)
{
    const QString table = idMapName(target.table);
    const QString column = idMapName(target.column);
    db::checkedColumn(table, column);
    const std::vector<std::string> localIds = idMapLocalIds(mappings);
    if (localIds.empty())
        return;
    std::vector<std::pair<qint64, QString>> changed;
    {
        auto statement = connection.query(idMapCandidatesSql(target, bulkShifts));
        while (statement.step()) {
            if (statement.isNull(1))
                continue;
            if (std::optional<QString> rewritten
                = idMapRewritten(statement.get<QByteArray>(1), mappings, localIds))
                changed.emplace_back(statement.int64(0), std::move(*rewritten));
        }
    }
    const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                               .arg(db::quoteIdentifier(table), db::quoteIdentifier(column));
    for (const auto &[rowid, text] : changed)
        connection.execute(update, text, rowid);
}

// Whether the desk row may give way to the server's copy: it is settled, or the mapping comes
// from the server's acceptance of the create that made it (a pull may bring the server's copy of
// the new record before that answer, whatever word the server accepted it with and however many
// times it was sent) and the server's copy holds no change of the desk's own. The actions still
// open on the desk row do not keep it: their changes move onto the server's copy, and they are
// re-keyed with everything else. A desk row with changes is never merged into a copy the desk is
// changing too.
bool idMapRowMayGo(sql::Connection &connection,
                   const db::TableInfo &table,
                   const QString &id,
                   const QString &serverId,
                   bool createAccepted)
{
    // A table without the sync bookkeeping cannot show that its row is settled.
    if (!table.columnIndex(u"sync_state"))
        return false;
    const QString stateSql = QStringLiteral("SELECT sync_state FROM %1 WHERE %2 = ? LIMIT 1")
                                 .arg(db::quoteIdentifier(table.name),
                                      db::quoteIdentifier(table.primaryKeyColumn().sqlName));
    const auto stateOf = [&](const QString &row) {
        const std::optional<sql::Value> state = connection.queryValue(stateSql, row);
        return state && !state->isNull() ? state->toText() : QString();
    };
    const auto settled = [](const QString &state) {
        return state == u"clean" || state == u"deleted";
    };
    if (settled(stateOf(id)))
        return true;
    return createAccepted && settled(stateOf(serverId));
}

// False when applying the mapping would merge a desk row that still holds unsent changes into
// another record: the server's identifier already names another row of the same table.
bool idMapMergesNoTwoRecords(sql::Connection &connection,
                             const SyncIdMapping &mapping,
                             bool createAccepted)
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
            && !idMapRowMayGo(connection, table, mapping.localId, mapping.serverId, createAccepted))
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
                                      bool createAccepted,
                                      DeferredIdRewrite *batch)
{
    if (mappings.isEmpty())
        return;
    DeferredIdRewrite applied;
    connection.transaction([&](sql::Connection &c) {
        for (const SyncIdMapping &mapping : mappings) {
            if (!idMapMergesNoTwoRecords(c, mapping, createAccepted)) {
                qCWarning(lcIdMaps) << "identifier map entry skipped: its server identifier names"
                                    << "another record and the desk row holds unsent changes";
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
            rewriteIdMapJson(c, kOutboxPayloads, {mapping}, true);
            applied.m_mappings << mapping;
        }
        if (!batch)
            applied.finish(c);
    });
    // Only once they are all written: mappings rolled back here must not reach the batch's end.
    if (batch)
        batch->m_mappings << applied.m_mappings;
}

void DeferredIdRewrite::bringUpToDate(sql::Connection &connection,
                                      std::optional<db::SyncOutboxData> &row) const
{
    if (!row || m_mappings.isEmpty() || !idMapSendable(row->status)
        || idMapSame(kBulkShiftAction, row->actionType))
        return;
    std::optional<QString> rewritten
        = idMapRewritten(row->payloadJson.toUtf8(), m_mappings, idMapLocalIds(m_mappings));
    if (!rewritten)
        return;
    connection.execute("UPDATE sync_outbox SET payload_json = ? WHERE client_action_id = ?",
                       *rewritten,
                       row->clientActionId);
    row->payloadJson = std::move(*rewritten);
}

void DeferredIdRewrite::finish(sql::Connection &connection)
{
    if (m_mappings.isEmpty())
        return;
    for (const IdMapJsonColumn &target : kIdMapJsonColumns)
        rewriteIdMapJson(connection, target, m_mappings);
    m_mappings.clear();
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

QStringList IdMapRepository::jsonCandidateStatements()
{
    QStringList statements;
    for (const IdMapJsonColumn &target : kIdMapJsonColumns)
        statements << idMapCandidatesSql(target);
    statements << idMapCandidatesSql(kOutboxPayloads, true);
    return statements;
}

QString IdMapRepository::rewriteJsonString(const QString &text,
                                           const QList<SyncIdMapping> &mappings)
{
    std::vector<std::pair<std::string, std::string>> chain;
    for (const SyncIdMapping &mapping : mappings) {
        if (mapping.localId != mapping.serverId)
            chain.emplace_back(json::utf8(mapping.localId), json::utf8(mapping.serverId));
    }
    std::optional<Json> decoded = json::tryParse(text.toUtf8());
    if (!decoded) {
        QString rewritten = text;
        for (const SyncIdMapping &mapping : mappings) {
            if (rewritten == mapping.localId)
                rewritten = mapping.serverId;
        }
        return rewritten;
    }
    if (!rewriteIdMapJsonValue(*decoded, chain))
        return text;
    return json::qstring(json::dump(*decoded));
}

}  // namespace navira
