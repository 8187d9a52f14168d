#include "core/sync/desk_revert.h"

#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/table_registry.h"
#include "core/sync/outbox_repository.h"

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
    bool hasSyncState = false;     // the table keeps a row's sync state
    QStringList columns;           // quoted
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
        prepared.columns << quotedName(column.sqlName);
        prepared.values.push_back(revertVariable(it.value()));
    }
    return prepared;
}

void runPreparedStep(sql::Connection &connection, const PreparedRevertStep &step)
{
    if (step.deletes) {
        connection.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(step.table), step.id);
        return;
    }
    if (step.columns.isEmpty())
        return;
    // The server's revision only moves forward: a row put back keeps a newer revision that a
    // verdict or a server write gave it meanwhile, so no later page is mistaken for news.
    // A deletion is the server's alone: a row the server deleted meanwhile stays deleted, and
    // stays marked so, whatever the captured row says; nothing local ever undeletes a row.
    // The sync state is never taken from the capture: it was the row's state before the change
    // (unsent then, perhaps, and accepted since); settleSyncState sets it after the steps.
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
        } else if (column == deletedAt || column == syncState) {
            assignments << QStringLiteral("%1 = %1").arg(column);
            binds.push_back(0);
        } else {
            assignments << column + QStringLiteral(" = ?");
            binds.push_back(1);
        }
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
    QStringList placeholders;
    for (qsizetype i = 0; i < step.columns.size(); ++i)
        placeholders << QStringLiteral("?");
    auto insert = connection.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(step.table, step.columns.join(u", "), placeholders.join(u", ")));
    index = 0;
    for (const sql::Value &value : step.values)
        insert.bindValue(++index, value);
    insert.run();
}

// A row put back is as the server has it once no open action holds it any more (the action
// undone or closed is no longer open): clean, or deleted where the server deleted it. While
// another action holds it, it keeps the state that action's change or verdict gave it, and is
// never clean: that action's change is not on the server yet.
void settleSyncState(sql::Connection &connection, const PreparedRevertStep &step)
{
    if (step.deletes || !step.hasSyncState)
        return;
    const QString deletedRow
        = step.hasDeletionTime ? QStringLiteral("server_deleted_at IS NOT NULL OR ") : QString();
    const bool held = OutboxRepository::heldByAnotherOpenActionIn(connection, step.id, QString());
    const QString state
        = held ? QStringLiteral("CASE WHEN sync_state = 'clean' THEN 'dirty' ELSE sync_state END")
               : QStringLiteral("'clean'");
    connection.execute(QStringLiteral("UPDATE %1 SET sync_state = CASE WHEN %2sync_state ="
                                      " 'deleted' THEN 'deleted' ELSE %3 END WHERE id = ?")
                           .arg(step.table, deletedRow, state),
                       step.id);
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
    for (const PreparedRevertStep &step : prepared)
        settleSyncState(connection, step);
}

void applyHeldServerVersions(sql::Connection &connection, Instant now)
{
    db::applySkippedServerRecords(connection, now);
}

DeskRevert operator+(const DeskRevert &left, const DeskRevert &right)
{
    std::vector<RevertStep> steps = left.m_steps;
    steps.insert(steps.end(), right.m_steps.begin(), right.m_steps.end());
    return DeskRevert(std::move(steps));
}

}  // namespace navira
