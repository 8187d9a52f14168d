#pragma once

// Statements on typed tables. SQL text comes only from the declarations (quoted table and column
// names); every value is bound.

#include "core/db/typed/typed_table.h"
#include "foundation/sql/connection.h"

#include <QString>

#include <array>
#include <concepts>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace navira::db {

template<class T>
SqlValue sqlValue(const T &value)
{
    if constexpr (std::is_same_v<T, SqlValue>)
        return value;
    else if constexpr (std::is_same_v<T, bool>)
        return detail::toSql(value);
    else if constexpr (std::is_integral_v<T>)
        return SqlValue(qint64(value));
    else if constexpr (std::is_same_v<T, Instant>)
        return detail::toSql(value);
    else if constexpr (std::is_convertible_v<const T &, QString>)
        return SqlValue(QString(value));
    else
        static_assert(!sizeof(T), "no SQL value for this type");
}

// The declared column of a table, for filters and orderings.
template<class D>
const ColumnSpec &col(typename D::Column column)
{
    return D::columns()[std::size_t(column)];
}

// A WHERE condition as SQL text over quoted column names and the values it binds; the typed
// filters below build it, so no caller writes the text.
class WhereClause
{
public:
    static WhereClause compare(const ColumnSpec &column, const char *op, SqlValue value);
    static WhereClause isNull(const ColumnSpec &column);
    static WhereClause isNotNull(const ColumnSpec &column);
    static WhereClause in(const ColumnSpec &column, const std::vector<SqlValue> &values);
    static WhereClause inSelect(const ColumnSpec &column,
                                const TableInfo &table,
                                const ColumnSpec &selected,
                                const WhereClause &filter);
    static WhereClause combined(const WhereClause &a, const char *op, const WhereClause &b);
    static WhereClause negated(const WhereClause &clause);

    const QString &sql() const { return m_sql; }
    const std::vector<SqlValue> &params() const { return m_params; }

private:
    QString m_sql;
    std::vector<SqlValue> m_params;
};

// A filter on one table: it takes only that table's columns (D::Column), so a column of another
// table does not compile, and conditions combine only with conditions on the same table.
template<class D>
class Where
{
public:
    using Column = typename D::Column;

    // Comparisons with a bound value: a SqlValue, or a plain value (text, integer, boolean,
    // instant) in its stored form.
    template<class T>
    static Where eq(Column column, const T &value)
    {
        return compare(column, "=", value);
    }
    template<class T>
    static Where ne(Column column, const T &value)
    {
        return compare(column, "<>", value);
    }
    template<class T>
    static Where lt(Column column, const T &value)
    {
        return compare(column, "<", value);
    }
    template<class T>
    static Where le(Column column, const T &value)
    {
        return compare(column, "<=", value);
    }
    template<class T>
    static Where gt(Column column, const T &value)
    {
        return compare(column, ">", value);
    }
    template<class T>
    static Where ge(Column column, const T &value)
    {
        return compare(column, ">=", value);
    }
    static Where isNull(Column column) { return Where(WhereClause::isNull(col<D>(column))); }
    static Where isNotNull(Column column) { return Where(WhereClause::isNotNull(col<D>(column))); }
    // An empty list matches nothing.
    static Where in(Column column, const std::vector<SqlValue> &values)
    {
        return Where(WhereClause::in(col<D>(column), values));
    }
    // The column's value is among the `selected` values of table S's rows that `filter`
    // matches (an IN test against a subquery).
    template<class S>
    static Where inSelect(Column column, typename S::Column selected, const Where<S> &filter)
    {
        return Where(WhereClause::inSelect(
            col<D>(column), tableInfo<S>(), col<S>(selected), filter.clause()));
    }

    Where operator&&(const Where &other) const
    {
        return Where(WhereClause::combined(m_clause, "AND", other.m_clause));
    }
    Where operator||(const Where &other) const
    {
        return Where(WhereClause::combined(m_clause, "OR", other.m_clause));
    }
    Where operator!() const { return Where(WhereClause::negated(m_clause)); }

    const WhereClause &clause() const { return m_clause; }
    const QString &sql() const { return m_clause.sql(); }
    const std::vector<SqlValue> &params() const { return m_clause.params(); }

private:
    explicit Where(WhereClause clause) : m_clause(std::move(clause)) {}
    template<class T>
    static Where compare(Column column, const char *op, const T &value)
    {
        return Where(WhereClause::compare(col<D>(column), op, sqlValue(value)));
    }

    WhereClause m_clause;
};

// Whether Where<D> accepts the column c; false for a column of another table.
template<class D, class C>
concept FilterColumnOf = requires(C c)
{
    Where<D>::isNull(c);
};

// An ordering term on one of the table's columns.
template<class D>
struct OrderBy
{
    typename D::Column column;
    bool descending = false;
};

namespace detail {
// For each declared column, the position of the result column that carries it ("<prefix>.<name>"
// with a prefix), or -1 when the result has none. When two result columns carry the same label
// the later one counts, as it does in a RawRow.
void resolveColumnPositions(const sql::Statement &statement,
                            std::span<const ColumnSpec> columns,
                            const std::optional<QString> &tablePrefix,
                            std::span<int> positions);
}  // namespace detail

// Reads the rows of one statement's result as row records of D, exactly as mapRow reads them
// from a RawRow. The declared columns are matched to the result's labels once, when the reader is
// made, and every row after that is read by position. Make it after the first successful step:
// only then are the labels those of the run (a statement re-prepared after a schema change may
// have other columns), and they stay so until the statement is reset.
template<class D>
class RowReader
{
public:
    explicit RowReader(const sql::Statement &statement,
                       const std::optional<QString> &tablePrefix = {})
    {
        const auto &cols = D::columns();
        detail::resolveColumnPositions(statement,
                                       std::span<const ColumnSpec>(cols.data(), cols.size()),
                                       tablePrefix,
                                       m_positions);
    }

    // The record of the statement's current row.
    typename D::Row read(const sql::Statement &statement) const
    {
        typename D::Row row;
        std::size_t index = 0;
        D::forEachField(row, [&](const ColumnSpec &c, auto &field) {
            const int at = m_positions[index++];
            detail::readField<D>(at < 0 ? SqlValue() : statement.value(at), c, field);
        });
        return row;
    }

private:
    std::array<int, D::kColumnCount> m_positions{};
};

// Steps the statement to its end and reads every row as a record of D.
template<class D>
std::vector<typename D::Row> readRows(sql::Statement &statement,
                                      const std::optional<QString> &tablePrefix = {})
{
    std::vector<typename D::Row> rows;
    std::optional<RowReader<D>> reader;
    while (statement.step()) {
        if (!reader)
            reader.emplace(statement, tablePrefix);
        rows.push_back(reader->read(statement));
    }
    return rows;
}

namespace detail {

RawRow rawRowOf(const sql::Statement &statement);
void bindParams(sql::Statement &statement, const std::vector<SqlValue> &params, int first = 1);
struct OrderTerm
{
    const ColumnSpec *column;
    bool descending;
};
QString selectSql(const TableInfo &table,
                  const WhereClause *where,
                  const std::vector<OrderTerm> &order,
                  bool limited);
// INSERT (or upsert) text for the set of columns a write sets (a mask over column indexes).
// Upserts reuse the numbered parameters of the VALUES list in the update part, so each value is
// bound once. The text is built once per table and column set and then reused.
const std::string &insertSql(const TableInfo &table, quint64 columns, bool upsert);
const std::string &insertSql(const TableInfo &table, const ColumnValues &values, bool upsert);
QString updateSql(const TableInfo &table, quint64 columns, const WhereClause &where);
QString deleteSql(const TableInfo &table, const WhereClause *where);
[[noreturn]] void throwRefused(const IntegrityReport &report, std::string_view insertable);

// The columns a write sets, refused before any statement when the integrity check fails.
template<class D, class Insertable>
WrittenColumns checkedColumns(const Insertable &insertable, bool isInserting)
{
    const WrittenColumns written = writtenColumnsOf<D>(insertable);
    const auto &cols = D::columns();
    const IntegrityReport report
        = integrityOf(std::span<const ColumnSpec>(cols.data(), cols.size()), written, isInserting);
    if (!report.isValid())
        throwRefused(report, Insertable::kTypeName);
    return written;
}

inline void bindField(sql::Statement &statement, int index, const QString &v)
{
    statement.bindText(index, QStringView(v));
}
inline void bindField(sql::Statement &statement, int index, qint64 v)
{
    statement.bindInt64(index, v);
}
inline void bindField(sql::Statement &statement, int index, bool v)
{
    statement.bindInt64(index, v ? 1 : 0);
}
inline void bindField(sql::Statement &statement, int index, Instant v)
{
    statement.bindInt64(index, storedSeconds(v));
}

// Binds the values an insertable writes (those checkedColumns counts), in column order, to
// parameters 1, 2, ... straight from its fields, each in its stored form as toColumns gives it.
template<class D, class Insertable>
void bindWrittenColumns(sql::Statement &statement, const Insertable &insertable)
{
    int parameter = 0;
    D::forEachField(insertable, [&](const ColumnSpec &, const auto &field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Insertable, typename D::Companion>) {
            if (field.isNull())
                statement.bindNull(++parameter);
            else if (field.isPresent())
                bindField(statement, ++parameter, field.value());
        } else if constexpr (IsOptional<Field>::value) {
            if (field)
                bindField(statement, ++parameter, *field);
        } else {
            bindField(statement, ++parameter, field);
        }
    });
}

}  // namespace detail

template<class D>
std::vector<typename D::Row> select(sql::Connection &connection,
                                    const std::optional<Where<D>> &where = {},
                                    const std::vector<OrderBy<D>> &order = {},
                                    std::optional<qint64> limit = {})
{
    const TableInfo table = tableInfo<D>();
    std::vector<detail::OrderTerm> terms;
    terms.reserve(order.size());
    for (const OrderBy<D> &term : order)
        terms.push_back({&col<D>(term.column), term.descending});
    sql::Statement statement = connection.prepare(
        detail::selectSql(table, where ? &where->clause() : nullptr, terms, limit.has_value()));
    int next = 1;
    if (where) {
        detail::bindParams(statement, where->params());
        next += int(where->params().size());
    }
    if (limit)
        statement.bindInt64(next, *limit);
    return readRows<D>(statement);
}

template<class D>
std::optional<typename D::Row> selectOne(sql::Connection &connection, const Where<D> &where)
{
    auto rows = select<D>(connection, where, {}, 1);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// Inserts a row record or a companion; refused before any statement when a required column is
// missing or a NOT NULL column would get NULL.
template<class D, class Insertable>
void insert(sql::Connection &connection, const Insertable &insertable)
{
    const detail::WrittenColumns written = detail::checkedColumns<D>(insertable, true);
    sql::Statement statement
        = connection.prepare(detail::insertSql(tableInfo<D>(), written.written, false));
    detail::bindWrittenColumns<D>(statement, insertable);
    statement.run();
}

// Inserts, or on a primary-key conflict updates the existing row with the same columns.
template<class D, class Insertable>
void upsert(sql::Connection &connection, const Insertable &insertable)
{
    const detail::WrittenColumns written = detail::checkedColumns<D>(insertable, true);
    sql::Statement statement
        = connection.prepare(detail::insertSql(tableInfo<D>(), written.written, written.count > 0));
    detail::bindWrittenColumns<D>(statement, insertable);
    statement.run();
}

// Sets the companion's present columns on the rows the filter matches; returns the rows changed.
// A companion with no present slot runs no statement.
template<class D>
qint64 update(sql::Connection &connection,
              const typename D::Companion &companion,
              const Where<D> &where)
{
    const detail::WrittenColumns written = detail::checkedColumns<D>(companion, false);
    if (written.count == 0)
        return 0;
    sql::Statement statement
        = connection.prepare(detail::updateSql(tableInfo<D>(), written.written, where.clause()));
    detail::bindWrittenColumns<D>(statement, companion);
    detail::bindParams(statement, where.params(), written.count + 1);
    statement.run();
    return connection.changes();
}

// Deletes the rows the filter matches, or every row without a filter; returns the rows deleted.
template<class D>
qint64 deleteWhere(sql::Connection &connection, const std::optional<Where<D>> &where = {})
{
    sql::Statement statement
        = connection.prepare(detail::deleteSql(tableInfo<D>(), where ? &where->clause() : nullptr));
    if (where)
        detail::bindParams(statement, where->params());
    statement.run();
    return connection.changes();
}

}  // namespace navira::db
