/*
 * Builds the SQL text behind the typed statement templates and matches result columns to declared
 * ones. Filters carry their text and their values together, and the values must stay in the order
 * of their placeholders, because bindParams binds them by position. The templates choose the
 * columns of a write as a bit mask, get the text here, then bind the written fields first and the
 * filter's values after them. Insert texts are kept in a cache per thread, while the other texts
 * are built on each call.
 */
#include "core/db/typed/table_operations.h"

#include <QStringList>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace navira::db {

// A comparison with NULL is never true in SQL, so null tests go through isNull and isNotNull
// instead.
WhereClause WhereClause::compare(const ColumnSpec &column, const char *op, SqlValue value)
{
    WhereClause w;
    w.m_sql = quoteIdentifier(column.sqlName) + QLatin1Char(' ') + QLatin1String(op)
              + QLatin1String(" ?");
    w.m_params.push_back(std::move(value));
    return w;
}

WhereClause WhereClause::isNull(const ColumnSpec &column)
{
    WhereClause w;
    w.m_sql = quoteIdentifier(column.sqlName) + QLatin1String(" IS NULL");
    return w;
}

WhereClause WhereClause::isNotNull(const ColumnSpec &column)
{
    WhereClause w;
    w.m_sql = quoteIdentifier(column.sqlName) + QLatin1String(" IS NOT NULL");
    return w;
}

WhereClause WhereClause::in(const ColumnSpec &column, const std::vector<SqlValue> &values)
{
    WhereClause w;
    if (values.empty()) {
        // The constant 0 is false for each row and binds nothing. Negated, it becomes NOT (0) and
        // matches every row.
        w.m_sql = QStringLiteral("0");
        return w;
    }
    QStringList marks;
    for (const SqlValue &value : values) {
        marks << QStringLiteral("?");
        w.m_params.push_back(value);
    }
    w.m_sql = quoteIdentifier(column.sqlName) + QLatin1String(" IN (")
              + marks.join(QLatin1String(", ")) + QLatin1Char(')');
    return w;
}

WhereClause WhereClause::inSelect(const ColumnSpec &column,
                                  const TableInfo &table,
                                  const ColumnSpec &selected,
                                  const WhereClause &filter)
{
    WhereClause w;
    w.m_sql = quoteIdentifier(column.sqlName) + QLatin1String(" IN (SELECT ")
              + quoteIdentifier(selected.sqlName) + QLatin1String(" FROM ")
              + quoteIdentifier(table.name) + QLatin1String(" WHERE ") + filter.sql()
              + QLatin1Char(')');
    // The outer test adds no placeholder of its own, so the subquery's values are the whole list.
    w.m_params = filter.params();
    return w;
}

WhereClause WhereClause::combined(const WhereClause &a, const char *op, const WhereClause &b)
{
    WhereClause w;
    // Both sides get parentheses so that nesting survives operator precedence: (a OR b) AND c
    // keeps its meaning when the parts are joined as text.
    w.m_sql = QLatin1Char('(') + a.m_sql + QLatin1String(") ") + QLatin1String(op)
              + QLatin1String(" (") + b.m_sql + QLatin1Char(')');
    w.m_params = a.m_params;
    // The values of b follow those of a, just as their placeholders do in the text.
    w.m_params.insert(w.m_params.end(), b.m_params.begin(), b.m_params.end());
    return w;
}

WhereClause WhereClause::negated(const WhereClause &clause)
{
    WhereClause w;
    w.m_sql = QLatin1String("NOT (") + clause.m_sql + QLatin1Char(')');
    w.m_params = clause.m_params;
    return w;
}

namespace detail {

void resolveColumnPositions(const sql::Statement &statement,
                            std::span<const ColumnSpec> columns,
                            const std::optional<QString> &tablePrefix,
                            std::span<int> positions)
{
    // Columns the result lacks keep -1, which RowReader reads as an empty SqlValue.
    std::fill(positions.begin(), positions.end(), -1);
    const QByteArray prefix
        = tablePrefix ? tablePrefix->toUtf8() + QByteArrayLiteral(".") : QByteArray();
    const std::string_view prefixView(prefix.constData(), std::size_t(prefix.size()));
    const int count = statement.columnCount();
    // Results mostly list a table's columns in declaration order, so the column after the last
    // one matched is tried first and a whole result costs about one compare per column.
    std::size_t next = 0;
    for (int i = 0; i < count; ++i) {
        std::string_view label = statement.columnLabel(i);
        // Without a table prefix the view is empty and every label passes.
        if (!label.starts_with(prefixView))
            continue;
        label.remove_prefix(prefixView.size());
        std::size_t found = columns.size();
        if (next < columns.size() && columns[next].sqlName == label) {
            found = next;
        } else {
            // The full search handles results in another order or with columns left out. After a
            // match, the guess resumes from the column behind it.
            for (std::size_t j = 0; j < columns.size(); ++j) {
                if (columns[j].sqlName == label) {
                    found = j;
                    break;
                }
            }
        }
        // Labels that belong to no declared column are ignored, so a result may carry extra
        // columns.
        if (found == columns.size())
            continue;
        // A repeated label overwrites the earlier position, which makes the later result column
        // count.
        positions[found] = i;
        next = found + 1;
    }
}

RawRow rawRowOf(const sql::Statement &statement)
{
    RawRow row;
    const int count = statement.columnCount();
    row.reserve(count);
    for (int i = 0; i < count; ++i)
        row.insert(statement.columnName(i), statement.value(i));
    return row;
}

void bindParams(sql::Statement &statement, const std::vector<SqlValue> &params, int first)
{
    for (const SqlValue &value : params)
        statement.bindValue(first++, value);
}

QString selectSql(const TableInfo &table,
                  const WhereClause *where,
                  const std::vector<OrderTerm> &order,
                  bool limited)
{
    QString sql = QLatin1String("SELECT * FROM ") + quoteIdentifier(table.name);
    if (where)
        sql += QLatin1String(" WHERE ") + where->sql();
    if (!order.empty()) {
        QStringList terms;
        for (const OrderTerm &term : order)
            terms << quoteIdentifier(term.column->sqlName)
                         + (term.descending ? QLatin1String(" DESC") : QLatin1String(" ASC"));
        sql += QLatin1String(" ORDER BY ") + terms.join(QLatin1String(", "));
    }
    // The limit's placeholder comes last, so select binds it after the filter's values.
    if (limited)
        sql += QLatin1String(" LIMIT ?");
    return sql;
}

namespace {

// The indexes of the columns in a mask, lowest first.
template<class F>
void forEachColumnIn(quint64 columns, F &&f)
{
    // The shift drops each bit once visited, so the loop ends after the highest set bit. Mask 9,
    // binary 1001, calls f with 0 and then 3.
    for (int index = 0; columns != 0; ++index, columns >>= 1) {
        if (columns & 1)
            f(index);
    }
}

QString buildInsertSql(const TableInfo &table, quint64 columns, bool upsert)
{
    QString sql = QLatin1String("INSERT INTO ") + quoteIdentifier(table.name);
    // With nothing to set there is no column list to write, so the database fills in the whole
    // row. This return also comes before the upsert part, whose SET list would be empty.
    if (columns == 0)
        return sql + QLatin1String(" DEFAULT VALUES");
    QStringList names;
    QStringList marks;
    QStringList assignments;
    int parameter = 0;
    forEachColumnIn(columns, [&](int index) {
        const QString name = quoteIdentifier(table.columns[std::size_t(index)].sqlName);
        // Numbers follow the order of the written columns, not their indexes: columns 0 and 3 get
        // ?1 and ?2. bindWrittenColumns counts the same way.
        const QString mark = QLatin1Char('?') + QString::number(++parameter);
        names << name;
        marks << mark;
        assignments << name + QLatin1String(" = ") + mark;
    });
    sql += QLatin1String(" (") + names.join(QLatin1String(", ")) + QLatin1String(") VALUES (")
           + marks.join(QLatin1String(", ")) + QLatin1Char(')');
    if (upsert)
        sql += QLatin1String(" ON CONFLICT(") + quoteIdentifier(table.primaryKeyColumn().sqlName)
               + QLatin1String(") DO UPDATE SET ") + assignments.join(QLatin1String(", "));
    return sql;
}

}  // namespace

const std::string &insertSql(const TableInfo &table, quint64 columns, bool upsert)
{
    // Keyed by table, statement kind and the set of columns.
    struct Key
    {
        const char *table;
        quint64 columns;
        bool upsert;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        std::size_t operator()(const Key &k) const
        {
            // Doubling the mask frees the lowest bit for the upsert flag. No column bit is lost,
            // since a table has at most 63 columns.
            return std::hash<const void *>{}(k.table)
                   ^ std::hash<quint64>{}(k.columns * 2 + k.upsert);
        }
    };
    thread_local std::unordered_map<Key, std::string, KeyHash> cache;
    // The key compares the address of the table name, not its characters, so the name's storage
    // must outlive the cache.
    const Key key{table.name.data(), columns, upsert};
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, buildInsertSql(table, columns, upsert).toStdString()).first;
    // References to unordered_map elements survive a rehash, so the returned text stays valid when
    // later entries are added on this thread.
    return it->second;
}

const std::string &insertSql(const TableInfo &table, const ColumnValues &values, bool upsert)
{
    quint64 mask = 0;
    // Each entry's first member is a column index: entries 0 and 3 give 1 | 8 = 9.
    for (const auto &entry : values)
        mask |= quint64(1) << entry.first;
    return insertSql(table, mask, upsert);
}

QString updateSql(const TableInfo &table, quint64 columns, const WhereClause &where)
{
    QStringList assignments;
    forEachColumnIn(columns, [&](int index) {
        assignments << quoteIdentifier(table.columns[std::size_t(index)].sqlName)
                           + QLatin1String(" = ?");
    });
    // The SET placeholders precede those of the filter, which is why update binds the filter's
    // values from written.count + 1.
    return QLatin1String("UPDATE ") + quoteIdentifier(table.name) + QLatin1String(" SET ")
           + assignments.join(QLatin1String(", ")) + QLatin1String(" WHERE ") + where.sql();
}

QString deleteSql(const TableInfo &table, const WhereClause *where)
{
    QString sql = QLatin1String("DELETE FROM ") + quoteIdentifier(table.name);
    // A null filter leaves the WHERE out, and the statement then deletes every row.
    if (where)
        sql += QLatin1String(" WHERE ") + where->sql();
    return sql;
}

void throwRefused(const IntegrityReport &report, std::string_view insertable)
{
    // The report's text becomes the exception's message. checkedColumns gets here before a
    // statement is prepared, so a refused write leaves the database untouched.
    throw TypedTableError(report.describe(insertable).toStdString());
}

}  // namespace detail

}  // namespace navira::db
