/*
 * Holds the non-template half of the typed-table layer: the header's templates walk a record's
 * fields and call these overloads to convert, check, print and hash one value at a time. Reading
 * turns a raw SQL value into a field value, and a failed integer, boolean or date-time conversion
 * surfaces as a TypedTableError naming the column. Before a write, the header packs the written
 * columns into bit masks, which are checked here against the column declarations and yield a
 * report instead of an exception. The SQL builders work from the same declarations, and nothing
 * here keeps state between calls.
 */
#include "core/db/typed/typed_table.h"

#include <QDateTime>

#include "foundation/sql/sql_error.h"

#include <limits>

namespace navira::db {

namespace {

QString typedColumnLabel(std::string_view table, const ColumnSpec &column)
{
    return QString::fromUtf8(table.data(), qsizetype(table.size())) + QLatin1Char('.')
           + detail::sqlName(column);
}

// Being noreturn lets readInteger end in its catch block without returning a value.
[[noreturn]] void throwUnconvertible(const ColumnSpec &column, const char *what)
{
    throw TypedTableError(QStringLiteral("column %1 holds a value that is not %2")
                              .arg(detail::sqlName(column), QLatin1String(what))
                              .toStdString());
}

}  // namespace

// Failures keep their column order, joined by commas. A report without failures still yields text
// ending in "refused: ", so ask isValid() first.
QString IntegrityReport::describe(std::string_view insertable) const
{
    QStringList parts;
    for (const IntegrityFailure &failure : failures) {
        parts << failure.field
                     + (failure.reason == IntegrityFailure::Reason::RequiredMissing
                            ? QLatin1String(" (required value missing)")
                            : QLatin1String(" (null value in a column that does not allow it)"));
    }
    return QString::fromUtf8(insertable.data(), qsizetype(insertable.size()))
           + QLatin1String(" refused: ") + parts.join(QLatin1String(", "));
}

// Linear search with an exact, case-sensitive match. The index returned is the declaration order
// that ColumnValues and the write masks also use; an unknown name gives nullopt.
std::optional<int> TableInfo::columnIndex(QStringView sqlName) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto &name = columns[i].sqlName;
        if (sqlName == QLatin1String(name.data(), qsizetype(name.size())))
            return int(i);
    }
    return std::nullopt;
}

namespace detail {

IntegrityReport integrityOf(std::span<const ColumnSpec> columns,
                            const WrittenColumns &written,
                            bool isInserting)
{
    IntegrityReport report;
    for (int i = 0; i < int(columns.size()); ++i) {
        // Bit i stands for column i, the same numbering writtenColumnsOf uses to set the masks;
        // both must change together.
        const quint64 bit = quint64(1) << i;
        const ColumnSpec &c = columns[std::size_t(i)];
        // With columns a, b, c, written = 0b011 and nulls = 0b010, an insert reports b if it is
        // NOT NULL and c if it is required. An update reports only b, since an unwritten column
        // keeps its stored value.
        if (!(written.written & bit)) {
            if (isInserting && c.required())
                report.failures.push_back(
                    {fieldName(c), IntegrityFailure::Reason::RequiredMissing});
            continue;
        }
        if ((written.nulls & bit) && !c.nullable)
            report.failures.push_back({fieldName(c), IntegrityFailure::Reason::NullNotAllowed});
    }
    return report;
}

// Consumes the raw value, so the caller must not read it afterwards.
QString readText(SqlValue &&raw)
{
    return std::move(raw).toText();
}

qint64 readInteger(const SqlValue &raw, const ColumnSpec &column)
{
    try {
        // The SQL layer's error is replaced by one that names the column and leaves the value out.
        return raw.toInt64();
    } catch (const sql::SqlError &) {
        throwUnconvertible(column, "an integer");
    }
}

bool readBoolean(const SqlValue &raw, const ColumnSpec &column)
{
    switch (raw.type()) {
        case SqlValue::Type::Real:
            // Compared as a double, so a fraction such as 0.5 counts as true.
            return raw.toDouble() != 0.0;
        case SqlValue::Type::Text:
        case SqlValue::Type::Blob:
            try {
                return raw.toInt64() != 0;
            } catch (const sql::SqlError &) {
                return true;  // any value other than 0 reads as true
            }
        default:
            return readInteger(raw, column) != 0;
    }
}

Instant readDateTime(const SqlValue &raw, const ColumnSpec &column)
{
    const qint64 seconds = readInteger(raw, column);
    // Instants hold microseconds in 64 bits; a second beyond that range has no instant.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000000;
    // The limit is 9223372036854 seconds: that value passes and 9223372036855 throws. Checking
    // both signs before the conversion keeps the multiplication to microseconds from overflowing.
    if (seconds > kLimit || seconds < -kLimit)
        throwUnconvertible(column, "a date-time in range");
    return Instant::fromUnixSeconds(seconds);
}

void throwNullInRequired(std::string_view table, const ColumnSpec &column)
{
    throw TypedTableError(QStringLiteral("null value in the NOT NULL column %1")
                              .arg(typedColumnLabel(table, column))
                              .toStdString());
}

// Names the companion type and the field, whereas throwNullInRequired names the table and SQL
// column, because this failure comes from a value about to be written.
void throwPresentNullInRequired(std::string_view companion, const ColumnSpec &column)
{
    throw TypedTableError(QStringLiteral("%1 holds a null for %2, which does not allow null")
                              .arg(QString::fromUtf8(companion.data(), qsizetype(companion.size())),
                                   fieldName(column))
                              .toStdString());
}

QString textOf(const QString &v)
{
    return v;
}
QString textOf(qint64 v)
{
    return QString::number(v);
}
QString textOf(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString textOf(Instant v)
{
    // Shown in the workstation's zone, as the text forms always have.
    return v.toDateTime().toLocalTime().toString(Qt::ISODateWithMs);
}

Json jsonOf(const QString &v)
{
    return v.toStdString();
}
Json jsonOf(qint64 v)
{
    return v;
}
Json jsonOf(bool v)
{
    return v;
}
Json jsonOf(Instant v)
{
    // Milliseconds, unlike the whole seconds stored in the database: an instant at 1500 ms gives
    // 1500 here but is stored as 1.
    return v.toMillis();
}

std::size_t hashOf(const QString &v)
{
    return qHash(v);
}
std::size_t hashOf(qint64 v)
{
    return std::hash<qint64>{}(v);
}
std::size_t hashOf(bool v)
{
    return v ? 1231 : 1237;
}
std::size_t hashOf(Instant v)
{
    // Agrees with fieldEqual: by the stored second.
    return std::hash<qint64>{}(storedSeconds(v));
}

}  // namespace detail

// IF NOT EXISTS leaves an existing table untouched, so a column declared later reaches it only
// through addColumnSql. The key is a separate clause after the column list.
QString createTableSql(const TableInfo &table)
{
    QStringList definitions;
    for (const ColumnSpec &column : table.columns)
        definitions << columnDefinitionSql(column);
    return QLatin1String("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(table.name)
           + QLatin1String(" (") + definitions.join(QLatin1String(", "))
           + QLatin1String(", PRIMARY KEY (") + quoteIdentifier(table.primaryKeyColumn().sqlName)
           + QLatin1String("));");
}

// Carries no existence guard: the database rejects the statement if the column is already there,
// so check first.
QString addColumnSql(const TableInfo &table, const ColumnSpec &column)
{
    return QLatin1String("ALTER TABLE ") + quoteIdentifier(table.name)
           + QLatin1String(" ADD COLUMN ") + columnDefinitionSql(column) + QLatin1Char(';');
}

}  // namespace navira::db
