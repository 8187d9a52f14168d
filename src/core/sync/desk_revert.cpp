#include "core/sync/desk_revert.h"

#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/table_registry.h"

#include <limits>

namespace navira {

namespace {

using json::Json;

Json jsonOfStoredValue(const sql::Value &value)
{
    switch (value.type()) {
        case sql::Value::Type::Null:
            return nullptr;
        case sql::Value::Type::Integer:
            return value.toInt64();
        case sql::Value::Type::Real:
            return value.toDouble();
        case sql::Value::Type::Text:
            return json::utf8(value.toText());
        case sql::Value::Type::Blob:
            break;
    }
    throw DeskRevertValueError("unsupported column value blob");
}

QString quotedName(std::string_view name)
{
    return db::quoteIdentifier(name);
}

// A step with its names resolved against the declarations and its values ready to bind.
struct PreparedRevertStep
{
    QString table;
    QString id;
    bool deletes = false;
    bool whole = true;
    bool hasDeletionTime = false;  // the table records the server's deletion time
    bool hasSyncState = false;     // the table records whether the row is as the server has it
    bool capturedDeleted = false;  // the captured row was one the server had deleted
    QStringList columns;           // quoted, the sync state left out
    std::vector<sql::Value> values;
};

PreparedRevertStep prepareRevertStep(const RevertStep &step)
{
    const db::TableInfo *table = db::findTable(step.table);
    if (table == nullptr)
        throw db::TypedTableError("revert recipe names an undeclared table");
    db::checkedColumn(step.table, u"id");
    PreparedRevertStep prepared;
    prepared.table = quotedName(table->name);
    prepared.id = step.id;
    prepared.whole = step.whole;
    prepared.hasDeletionTime = table->columnIndex(u"server_deleted_at").has_value();
    prepared.hasSyncState = table->columnIndex(u"sync_state").has_value();
    if (!step.row) {
        prepared.deletes = true;
        return prepared;
    }
    if (!step.row->is_object())
        throw DeskRevertValueError("revert row must be an object");
    for (auto it = step.row->begin(); it != step.row->end(); ++it) {
        const db::ColumnSpec &column = db::checkedColumn(step.table, json::qstring(it.key()));
        const sql::Value value = revertVariable(it.value());
        // The captured sync state said what the outbox held then, not now: it is settled from
        // the outbox as it stands when the row is put back.
        if (column.sqlName == "sync_state") {
            prepared.capturedDeleted = prepared.capturedDeleted || it.value() == "deleted";
            continue;
        }
        if (column.sqlName == "server_deleted_at" && !value.isNull())
            prepared.capturedDeleted = true;
        prepared.columns << quotedName(column.sqlName);
        prepared.values.push_back(value);
    }
    return prepared;
}

// Whether an action that has not ended holds the row `id`: its own record, or a row its revert
// puts back. A bulk shift's revert names every appointment it moves.
QString openActionHoldsRowSql(const QString &idExpression)
{
    return QStringLiteral(
               "EXISTS (SELECT 1 FROM sync_outbox AS holder WHERE holder.status NOT IN "
               "('accepted', 'adjusted', 'discarded') AND (holder.entity_id = %1 OR "
               "(instr(holder.revert_json, '\"' || %1 || '\"') > 0 AND EXISTS (SELECT 1 FROM "
               "json_each(CASE WHEN json_valid(holder.revert_json) AND "
               "json_type(holder.revert_json) = 'array' THEN holder.revert_json ELSE '[]' END) "
               "AS step WHERE CASE WHEN step.type = 'object' THEN "
               "json_extract(step.value, '$.id') END = %1))))")
        .arg(idExpression);
}

bool heldByOpenAction(sql::Connection &connection, const QString &id)
{
    return connection
               .queryValue(QStringLiteral("SELECT ") + openActionHoldsRowSql(QStringLiteral("?1")),
                           id)
               .value_or(sql::Value(qint64(0)))
               .toInt64()
           != 0;
}

void runPreparedStep(sql::Connection &connection, const PreparedRevertStep &step)
{
    if (step.deletes) {
        connection.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(step.table), step.id);
        return;
    }
    if (step.columns.isEmpty() && !step.hasSyncState)
        return;
    // The row is unsynced only while another action still holds it (keeping the state that
    // action's verdict gave it); with none left it is as the server has it, whatever state the
    // capture saw.
    const bool held = step.hasSyncState && heldByOpenAction(connection, step.id);
    // The server's revision only moves forward: a row put back keeps a newer revision that a
    // verdict or a server write gave it meanwhile, so no later page is mistaken for news.
    // A deletion is the server's alone: a row the server deleted meanwhile stays deleted, and
    // stays marked so, whatever the captured row says; nothing local ever undeletes a row.
    const QString revision = quotedName("server_revision");
    const QString deletedAt = quotedName("server_deleted_at");
    const QString syncState = quotedName("sync_state");
    QStringList assignments;
    std::vector<int> binds;
    for (const QString &column : step.columns) {
        if (column == revision) {
            assignments << QStringLiteral(
                               "%1 = CASE WHEN %1 IS NOT NULL AND (? IS NULL OR %1 > ?)"
                               " THEN %1 ELSE ? END")
                               .arg(column);
            binds.push_back(3);
        } else if (column == deletedAt) {
            assignments << QStringLiteral("%1 = %1").arg(column);
            binds.push_back(0);
        } else {
            assignments << column + QStringLiteral(" = ?");
            binds.push_back(1);
        }
    }
    if (step.hasSyncState) {
        const QString deletedRow = step.hasDeletionTime
                                       ? QStringLiteral("%1 IS NOT NULL OR ").arg(deletedAt)
                                       : QString();
        assignments << QStringLiteral(
                           "%1 = CASE WHEN %2%1 = 'deleted' THEN 'deleted' WHEN %3 THEN "
                           "CASE WHEN %1 = 'clean' THEN 'dirty' ELSE %1 END ELSE 'clean' END")
                           .arg(syncState,
                                deletedRow,
                                held ? QStringLiteral("1") : QStringLiteral("0"));
    }
    auto update = connection.prepare(
        QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(step.table, assignments.join(u", ")));
    int index = 0;
    for (qsizetype i = 0; i < step.columns.size(); ++i) {
        for (int b = 0; b < binds[std::size_t(i)]; ++b)
            update.bindValue(++index, step.values[std::size_t(i)]);
    }
    update.bindText(++index, QStringView(step.id));
    update.run();
    if (connection.changes() > 0 || !step.whole)
        return;
    QStringList columns = step.columns;
    std::vector<sql::Value> values = step.values;
    if (step.hasSyncState) {
        columns << syncState;
        values.emplace_back(step.capturedDeleted ? QStringLiteral("deleted")
                            : held               ? QStringLiteral("dirty")
                                                 : QStringLiteral("clean"));
    }
    QStringList placeholders;
    for (qsizetype i = 0; i < columns.size(); ++i)
        placeholders << QStringLiteral("?");
    auto insert
        = connection.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(step.table, columns.join(u", "), placeholders.join(u", ")));
    index = 0;
    for (const sql::Value &value : values)
        insert.bindValue(++index, value);
    insert.run();
}

}  // namespace

sql::Value revertVariable(const Json &value)
{
    switch (value.type()) {
        case Json::value_t::null:
            return {};
        case Json::value_t::number_integer:
            return sql::Value(value.get<qint64>());
        case Json::value_t::number_unsigned:
            if (value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()))
                return sql::Value(qint64(value.get<quint64>()));
            break;
        case Json::value_t::number_float:
            return sql::Value(value.get<double>());
        case Json::value_t::boolean:
            return sql::Value(value.get<bool>());
        case Json::value_t::string:
            return sql::Value(json::qstring(value.get<std::string>()));
        default:
            break;
    }
    throw DeskRevertValueError(std::string("unsupported column value ") + value.type_name());
}

DeskRevert DeskRevert::captureRows(sql::Connection &connection,
                                   const db::TableInfo &table,
                                   const QStringList &ids,
                                   const std::vector<const db::ColumnSpec *> &columns)
{
    QStringList selected;
    for (const db::ColumnSpec *column : columns)
        selected << quotedName(column->sqlName);
    const QString selectList = columns.empty() ? QStringLiteral("*") : selected.join(u", ");
    const QString tableName = QString::fromUtf8(table.name.data(), qsizetype(table.name.size()));
    const QString sql
        = QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(selectList, quotedName(table.name));
    std::vector<RevertStep> steps;
    for (const QString &id : ids) {
        auto statement = connection.query(sql, id);
        if (!statement.step())
            continue;
        Json row = Json::object();
        for (int i = 0; i < statement.columnCount(); ++i)
            row[json::utf8(statement.columnName(i))] = jsonOfStoredValue(statement.value(i));
        steps.push_back(RevertStep{tableName, id, std::move(row), columns.empty()});
    }
    return DeskRevert(std::move(steps));
}

QString DeskRevert::encode() const
{
    Json array = Json::array();
    for (const RevertStep &step : m_steps) {
        Json object = Json::object();
        object["table"] = json::utf8(step.table);
        object["id"] = json::utf8(step.id);
        object["row"] = step.row ? *step.row : Json(nullptr);
        object["whole"] = step.whole;
        array.push_back(std::move(object));
    }
    return json::qstring(json::dump(array));
}

std::optional<DeskRevert> DeskRevert::decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const Json parsed = json::parse(*text);
    if (!parsed.is_array())
        throw json::JsonError("revert recipe must be a JSON array");
    std::vector<RevertStep> steps;
    for (const Json &element : parsed) {
        RevertStep step;
        step.table = json::required<QString>(element, "table");
        step.id = json::required<QString>(element, "id");
        const auto row = json::optional<Json>(element, "row");
        if (row) {
            if (!row->is_object())
                throw json::JsonError("revert row must be an object or null", "row");
            step.row = *row;
        }
        step.whole = json::optional<bool>(element, "whole").value_or(true);
        steps.push_back(std::move(step));
    }
    return DeskRevert(std::move(steps));
}

void DeskRevert::apply(sql::Connection &connection) const
{
    std::vector<PreparedRevertStep> prepared;
    prepared.reserve(m_steps.size());
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it)
        prepared.push_back(prepareRevertStep(*it));
    for (const PreparedRevertStep &step : prepared)
        runPreparedStep(connection, step);
}

void applyHeldServerVersions(sql::Connection &connection, Instant now)
{
    db::applySkippedServerRecords(connection, now);
}

qint64 settleRowsNoActionHolds(sql::Connection &connection)
{
    qint64 settled = 0;
    for (const db::TableInfo &table : db::allTables()) {
        if (!table.columnIndex(u"sync_state") || !table.columnIndex(u"id"))
            continue;
        connection.execute(
            QStringLiteral("UPDATE %1 SET sync_state = 'clean' WHERE sync_state IN ('dirty', "
                           "'failed', 'rejected', 'conflicted') AND NOT %2")
                .arg(quotedName(table.name),
                     openActionHoldsRowSql(quotedName(table.name) + QStringLiteral(".id"))));
        settled += connection.changes();
    }
    return settled;
}

DeskRevert operator+(const DeskRevert &left, const DeskRevert &right)
{
    std::vector<RevertStep> steps = left.m_steps;
    steps.insert(steps.end(), right.m_steps.begin(), right.m_steps.end());
    return DeskRevert(std::move(steps));
}

}  // namespace navira
