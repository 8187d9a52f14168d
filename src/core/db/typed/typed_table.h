#pragma once

// Behaviour shared by every typed table, written once over the field visitors that
// NAVIRA_DECLARE_TABLE generates. A table class D provides Row, Companion, columns(),
// kEntityName, kPrimaryKey, forEachField and forEachFieldPair.

#include "core/db/typed/column.h"
#include "core/db/typed/table_declaration.h"

#include "foundation/json/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace navira::db {

// A result row as the access layer hands it over: column label -> raw value.
using RawRow = QHash<QString, SqlValue>;

// Column index (declaration order) -> value to bind.
using ColumnValues = std::vector<std::pair<int, SqlValue>>;

// A read or a write the declarations refuse. Messages name tables, columns and fields, never
// values: the values are patients' names, phones and national identity numbers.
class TypedTableError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct IntegrityFailure
{
    enum class Reason { RequiredMissing, NullNotAllowed };
    QString field;
    Reason reason;
    bool operator==(const IntegrityFailure &) const = default;
};

struct IntegrityReport
{
    std::vector<IntegrityFailure> failures;  // in column order
    bool isValid() const { return failures.empty(); }
    // "Companion: clinicId (required value missing), …" — field names and reasons only.
    QString describe(std::string_view insertable) const;
};

// A table's declaration as plain data, for code that must find a table or a column by a name
// that comes from stored data (tombstones, revert recipes).
struct TableInfo
{
    std::string_view name;
    std::span<const ColumnSpec> columns;
    int primaryKey;
    // The entity type whose records the table holds (NAVIRA_TABLE_ENTITY); empty for others.
    std::string_view entityType;

    std::optional<int> columnIndex(QStringView sqlName) const;
    const ColumnSpec &primaryKeyColumn() const { return columns[std::size_t(primaryKey)]; }
};

template<class D>
TableInfo tableInfo()
{
    const auto &cols = D::columns();
    return TableInfo{D::kEntityName,
                     std::span<const ColumnSpec>(cols.data(), cols.size()),
                     D::kPrimaryKey,
                     TableEntity<D>::kEntityType};
}

namespace detail {

template<class T>
struct IsOptional : std::false_type
{};
template<class T>
struct IsOptional<std::optional<T>> : std::true_type
{};

inline QString fieldName(const ColumnSpec &c)
{
    return QString::fromUtf8(c.fieldName.data(), qsizetype(c.fieldName.size()));
}
inline QString sqlName(const ColumnSpec &c)
{
    return QString::fromUtf8(c.sqlName.data(), qsizetype(c.sqlName.size()));
}

// Stored forms: booleans as 1/0, date-times as whole seconds since the epoch: the instant's
// milliseconds divided by 1000, truncated toward zero, so the part of a second is dropped (before
// 1970 the value moves toward the epoch). The file format has always been this; it stays.
inline qint64 storedSeconds(Instant v)
{
    return v.toMillis() / 1000;
}
inline SqlValue toSql(const QString &v)
{
    return v;
}
inline SqlValue toSql(qint64 v)
{
    return v;
}
inline SqlValue toSql(bool v)
{
    return qint64(v ? 1 : 0);
}
inline SqlValue toSql(Instant v)
{
    return storedSeconds(v);
}

// Raw value -> field value by the column's kind; throws TypedTableError when it cannot convert.
QString readText(SqlValue &&raw);
qint64 readInteger(const SqlValue &raw, const ColumnSpec &column);
bool readBoolean(const SqlValue &raw, const ColumnSpec &column);
Instant readDateTime(const SqlValue &raw, const ColumnSpec &column);

inline void readInto(SqlValue &&raw, const ColumnSpec &, QString &out)
{
    out = readText(std::move(raw));
}
inline void readInto(const SqlValue &raw, const ColumnSpec &c, qint64 &out)
{
    out = readInteger(raw, c);
}
inline void readInto(const SqlValue &raw, const ColumnSpec &c, bool &out)
{
    out = readBoolean(raw, c);
}
inline void readInto(const SqlValue &raw, const ColumnSpec &c, Instant &out)
{
    out = readDateTime(raw, c);
}

[[noreturn]] void throwNullInRequired(std::string_view table, const ColumnSpec &column);
[[noreturn]] void throwPresentNullInRequired(std::string_view companion, const ColumnSpec &column);

// Rows compare as they are stored: date-times by their stored second. A row read back therefore
// equals the row written even when the written instants carried a part of a second, which the
// file cannot keep. The fields themselves keep what they were given (JSON and text forms show it).
inline bool fieldEqual(Instant a, Instant b)
{
    return storedSeconds(a) == storedSeconds(b);
}
template<class T>
bool fieldEqual(const T &a, const T &b)
{
    return a == b;
}
template<class T>
bool fieldEqual(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || fieldEqual(*a, *b);
}

QString textOf(const QString &v);
QString textOf(qint64 v);
QString textOf(bool v);
QString textOf(Instant v);
template<class T>
QString textOf(const std::optional<T> &v)
{
    return v ? textOf(*v) : QStringLiteral("null");
}

Json jsonOf(const QString &v);
Json jsonOf(qint64 v);
Json jsonOf(bool v);
Json jsonOf(Instant v);
template<class T>
Json jsonOf(const std::optional<T> &v)
{
    return v ? jsonOf(*v) : Json(nullptr);
}

std::size_t hashOf(const QString &v);
std::size_t hashOf(qint64 v);
std::size_t hashOf(bool v);
std::size_t hashOf(Instant v);
template<class T>
std::size_t hashOf(const std::optional<T> &v)
{
    return v ? hashOf(*v) : std::size_t(0x9e3779b9u);
}

}  // namespace detail

// --- reading -------------------------------------------------------------------------------

namespace detail {
// One raw value into its field by the column's declaration: NULL clears a nullable field and
// fails a NOT NULL one; a value the kind cannot take fails.
template<class D, class Field>
void readField(SqlValue value, const ColumnSpec &c, Field &field)
{
    if constexpr (IsOptional<Field>::value) {
        if (value.isNull()) {
            field.reset();
        } else {
            typename Field::value_type v{};
            readInto(std::move(value), c, v);
            field = std::move(v);
        }
    } else {
        if (value.isNull())
            throwNullInRequired(D::kEntityName, c);
        readInto(std::move(value), c, field);
    }
}
}  // namespace detail

// Makes the row record of a result row; columns are read under "<prefix>.<column>" when a
// prefix is given. A label the row lacks counts as NULL; NULL in a NOT NULL column fails.
// Reading straight from a statement (RowReader, readRows) gives the same rows without building
// the label map.
template<class D>
typename D::Row mapRow(const RawRow &raw, const std::optional<QString> &tablePrefix = {})
{
    typename D::Row row;
    const QString prefix = tablePrefix ? *tablePrefix + QLatin1Char('.') : QString();
    D::forEachField(row, [&](const ColumnSpec &c, auto &field) {
        const auto it = raw.constFind(prefix + detail::sqlName(c));
        detail::readField<D>(it == raw.constEnd() ? SqlValue{} : *it, c, field);
    });
    return row;
}

// --- column maps ---------------------------------------------------------------------------

namespace detail {
// Appends the columns a row record writes: every NOT NULL column and each nullable column that
// holds a value.
template<class D>
void appendRowColumns(const typename D::Row &row, ColumnValues &out)
{
    int index = 0;
    D::forEachField(row, [&](const ColumnSpec &, const auto &field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (IsOptional<Field>::value) {
            if (field)
                out.emplace_back(index, toSql(*field));
        } else {
            out.emplace_back(index, toSql(field));
        }
        ++index;
    });
}

// Appends a companion's present slots in column order; present nulls become NULL. Reports rather
// than refuses a present null in a NOT NULL column, so the integrity check can name it.
template<class D>
void appendCompanionColumns(const typename D::Companion &companion,
                            ColumnValues &out,
                            const ColumnSpec **badNull)
{
    int index = 0;
    D::forEachField(companion, [&](const ColumnSpec &c, const auto &slot) {
        if (slot.isPresent()) {
            if (slot.isNull()) {
                if (!c.nullable && badNull && !*badNull)
                    *badNull = &c;
                out.emplace_back(index, SqlValue{});
            } else {
                out.emplace_back(index, toSql(slot.value()));
            }
        }
        ++index;
    });
}

}  // namespace detail

// A row record writes every NOT NULL column and each nullable column that holds a value; it
// never writes NULL.
template<class D>
ColumnValues toColumns(const typename D::Row &row)
{
    ColumnValues out;
    out.reserve(D::kColumnCount);
    detail::appendRowColumns<D>(row, out);
    return out;
}

// A companion writes exactly its present slots; rowid is never written. A present null in a
// NOT NULL column cannot be written and fails here.
template<class D>
ColumnValues toColumns(const typename D::Companion &companion)
{
    const ColumnSpec *badNull = nullptr;
    ColumnValues out;
    out.reserve(D::kColumnCount);
    detail::appendCompanionColumns<D>(companion, out, &badNull);
    if (badNull)
        detail::throwPresentNullInRequired(D::Companion::kTypeName, *badNull);
    return out;
}

// --- integrity -----------------------------------------------------------------------------

namespace detail {
// The columns a write sets, as masks over the column indexes (no table has more than 63): every
// column written, and those among them written as NULL.
struct WrittenColumns
{
    quint64 written = 0;
    quint64 nulls = 0;
    int count = 0;
};

// What an insertable writes: a row record every NOT NULL column and each nullable column that
// holds a value; a companion exactly its present slots, a present null as NULL.
template<class D, class Insertable>
WrittenColumns writtenColumnsOf(const Insertable &insertable)
{
    WrittenColumns w;
    int index = 0;
    D::forEachField(insertable, [&](const ColumnSpec &, const auto &field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        bool present = true;
        bool null = false;
        if constexpr (std::is_same_v<Insertable, typename D::Companion>) {
            present = field.isPresent();
            null = field.isNull();
        } else if constexpr (IsOptional<Field>::value) {
            present = field.has_value();
        }
        if (present) {
            w.written |= quint64(1) << index;
            if (null)
                w.nulls |= quint64(1) << index;
            ++w.count;
        }
        ++index;
    });
    return w;
}

// The integrity check over the columns a write would set (see validateIntegrity).
IntegrityReport integrityOf(std::span<const ColumnSpec> columns,
                            const WrittenColumns &written,
                            bool isInserting);

}  // namespace detail

// Checks a write against the declarations: on insert every required column must be written;
// no NOT NULL column may be written as NULL. Failures are keyed by field name, in column order.
template<class D, class Insertable>
IntegrityReport validateIntegrity(const Insertable &insertable, bool isInserting = false)
{
    const auto &cols = D::columns();
    return detail::integrityOf(std::span<const ColumnSpec>(cols.data(), cols.size()),
                               detail::writtenColumnsOf<D>(insertable),
                               isInserting);
}

// --- JSON, text, equality, hash ------------------------------------------------------------

template<class D>
Json toJson(const typename D::Row &row)
{
    Json out = Json::object();
    D::forEachField(row, [&](const ColumnSpec &c, const auto &field) {
        out[std::string(c.fieldName)] = detail::jsonOf(field);
    });
    return out;
}

template<class D>
QString toText(const typename D::Row &row)
{
    QStringList parts;
    D::forEachField(row, [&](const ColumnSpec &c, const auto &field) {
        parts << detail::fieldName(c) + QLatin1String(": ") + detail::textOf(field);
    });
    const auto name = D::Row::kTypeName;
    return QString::fromUtf8(name.data(), qsizetype(name.size())) + QLatin1Char('(')
           + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

namespace detail {
template<class T>
QString slotText(const Value<T> &slot)
{
    if (slot.isAbsent())
        return QStringLiteral("Value.absent()");
    return QLatin1String("Value(") + textOf(slot.optional()) + QLatin1Char(')');
}
}  // namespace detail

template<class D>
QString toText(const typename D::Companion &companion)
{
    QStringList parts;
    D::forEachField(companion, [&](const ColumnSpec &c, const auto &slot) {
        parts << detail::fieldName(c) + QLatin1String(": ") + detail::slotText(slot);
    });
    parts << QLatin1String("rowid: ") + detail::slotText(companion.rowid);
    const auto name = D::Companion::kTypeName;
    return QString::fromUtf8(name.data(), qsizetype(name.size())) + QLatin1Char('(')
           + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

template<class D>
bool rowsEqual(const typename D::Row &a, const typename D::Row &b)
{
    if (&a == &b)
        return true;
    bool equal = true;
    D::forEachFieldPair(a, b, [&](const ColumnSpec &, const auto &x, const auto &y) {
        equal = equal && detail::fieldEqual(x, y);
    });
    return equal;
}

template<class D>
std::size_t rowHash(const typename D::Row &row)
{
    std::size_t h = std::hash<std::string_view>{}(D::kEntityName);
    D::forEachField(row, [&](const ColumnSpec &, const auto &field) {
        h ^= detail::hashOf(field) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    });
    return h;
}

// --- SQL text, built only from the declarations --------------------------------------------

QString createTableSql(const TableInfo &table);
QString addColumnSql(const TableInfo &table, const ColumnSpec &column);

template<class D>
QString createTableSql()
{
    return createTableSql(tableInfo<D>());
}

// --- table objects -------------------------------------------------------------------------

// The database's handle on one table: the owning database object and an optional alias (the
// only alias ever made is "excluded", the row an upsert proposes). Equal when of the same table
// class, with the same aliased name, on the very same database object.
template<class D>
class TableObject
{
public:
    explicit TableObject(const void *database, std::optional<QString> alias = {})
        : m_database(database), m_alias(std::move(alias))
    {}

    QString entityName() const
    {
        return QString::fromUtf8(D::kEntityName.data(), qsizetype(D::kEntityName.size()));
    }
    QString aliasedName() const { return m_alias ? *m_alias : entityName(); }
    TableObject createAlias(const QString &alias) const { return TableObject(m_database, alias); }
    const void *database() const { return m_database; }
    TableInfo info() const { return tableInfo<D>(); }

    bool operator==(const TableObject &other) const
    {
        return m_database == other.m_database && aliasedName() == other.aliasedName();
    }

    typename D::Row map(const RawRow &row, const std::optional<QString> &tablePrefix = {}) const
    {
        return mapRow<D>(row, tablePrefix);
    }

private:
    const void *m_database;
    std::optional<QString> m_alias;
};

template<class D>
std::size_t qHash(const TableObject<D> &table, std::size_t seed = 0)
{
    return ::qHash(table.aliasedName(), seed) ^ ::qHash(table.entityName(), seed)
           ^ std::hash<const void *>{}(table.database());
}

}  // namespace navira::db
