/*
 * Wraps a borrowed SQLite prepared statement: values are bound, rows are stepped through, and
 * cells are read back as Qt types. SQLite refuses to bind to a statement that is in mid-run, so
 * the order is bind, step, read, then reset before binding again. Bind results pass through
 * checkBind and step failures go to the core's throwError, while lookup and read failures raise
 * SqlError here with the statement's text. The object holds one loan counted in the core's
 * outstandingStatements; moving transfers the loan, and release ends it. A moved-from statement
 * has null pointers and is fit only to be destroyed or assigned to.
 */
#include "foundation/sql/statement.h"

#include "foundation/sql/connection_core.h"
#include "foundation/sql/sql_error.h"

#include <QStringEncoder>

#include <cstring>
#include <limits>
#include <utility>

namespace navira::sql {

// Takes on the loan of stmt, which must not be null: release() skips a null statement, so the
// count raised here would never come down.
Statement::Statement(detail::ConnectionCore *core, sqlite3_stmt *stmt, detail::StatementSlot *slot)
    : m_core(core), m_stmt(stmt), m_slot(slot)
{
    ++m_core->outstandingStatements;
}

// The count stays as it is, because the loan only changes hands; nulling the source keeps its
// destructor from returning the statement a second time.
Statement::Statement(Statement &&other) noexcept
    : m_core(std::exchange(other.m_core, nullptr))
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_slot(std::exchange(other.m_slot, nullptr))
{}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        // The statement held so far goes back first, or its loan would be lost when the pointers
        // are overwritten. The self-check above keeps a self-assignment from giving away its own
        // statement.
        release();
        m_core = std::exchange(other.m_core, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_slot = std::exchange(other.m_slot, nullptr);
    }
    return *this;
}

Statement::~Statement()
{
    release();
}

// A null m_stmt marks a loan already moved or returned, so a repeated call does nothing and the
// count drops once per loan.
void Statement::release() noexcept
{
    if (!m_stmt)
        return;
    --m_core->outstandingStatements;
    m_core->release(m_stmt, m_slot);
    m_stmt = nullptr;
    m_core = nullptr;
    m_slot = nullptr;
}

// An index below 1 or above the parameter count arrives here as SQLITE_RANGE from the bind call.
void Statement::checkBind(int rc) const
{
    if (rc != SQLITE_OK)
        m_core->throwError(rc, sql());
}

Statement &Statement::bindNull(int index)
{
    checkBind(sqlite3_bind_null(m_stmt, index));
    return *this;
}

Statement &Statement::bindInt64(int index, qint64 value)
{
    checkBind(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement &Statement::bindDouble(int index, double value)
{
    checkBind(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement &Statement::bindText(int index, QStringView value)
{
    // Encoded once by Qt straight into a buffer that SQLite takes over (and frees, even when the
    // bind fails): no second copy, and no slower UTF-16 conversion inside SQLite.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // The extra byte keeps the request above zero, since sqlite3_malloc64 returns null for a size
    // of 0 and empty text would then look like a lack of memory.
    const qsizetype capacity = encoder.requiredSpace(value.size()) + 1;
    char *buffer = static_cast<char *>(sqlite3_malloc64(static_cast<sqlite3_uint64>(capacity)));
    if (!buffer)
        checkBind(SQLITE_NOMEM);
    char *end = encoder.appendToBuffer(buffer, value);
    // The length passed is what the encoder wrote, not the capacity: "é" is one UTF-16 unit but
    // binds as 2 bytes.
    checkBind(sqlite3_bind_text64(m_stmt,
                                  index,
                                  buffer,
                                  static_cast<sqlite3_uint64>(end - buffer),
                                  sqlite3_free,
                                  SQLITE_UTF8));
    return *this;
}

Statement &Statement::bindText(int index, std::string_view utf8)
{
    // A default-made view has a null data pointer, which SQLite would bind as NULL; the "" makes
    // it empty text instead. SQLITE_TRANSIENT has SQLite copy the bytes before the call returns,
    // so the caller's buffer may go away afterwards.
    checkBind(sqlite3_bind_text64(m_stmt,
                                  index,
                                  utf8.data() ? utf8.data() : "",
                                  static_cast<sqlite3_uint64>(utf8.size()),
                                  SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
    return *this;
}

Statement &Statement::bindBlob(int index, const QByteArray &bytes)
{
    // An empty QByteArray still has a non-null constData(), so it binds as a blob of length zero
    // and not as NULL.
    checkBind(sqlite3_bind_blob64(m_stmt,
                                  index,
                                  bytes.constData(),
                                  static_cast<sqlite3_uint64>(bytes.size()),
                                  SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bindValue(int index, const Value &value)
{
    switch (value.type()) {
        case Value::Type::Null:
            return bindNull(index);
        case Value::Type::Integer:
            return bindInt64(index, value.toInt64());
        case Value::Type::Real:
            return bindDouble(index, value.toDouble());
        case Value::Type::Text:
            return bindText(index, QStringView(value.toText()));
        case Value::Type::Blob:
            return bindBlob(index, value.toBlob());
    }
    return *this;
}

// The name is copied because SQLite expects a terminating zero, which a string_view does not
// promise. Parameters count from 1, which leaves 0 to mean that none was found.
int Statement::parameterIndex(std::string_view name) const
{
    const std::string zeroTerminated(name);
    const int index = sqlite3_bind_parameter_index(m_stmt, zeroTerminated.c_str());
    if (index == 0) {
        throw SqlError(
            SQLITE_RANGE,
            QStringLiteral("no parameter named %1")
                .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))),
            sql());
    }
    return index;
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

// Sets each parameter to NULL. Since reset() keeps bindings, a rerun that binds only some
// parameters would otherwise reuse the old values of the rest.
void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // A failed statement must be reset before the connection's error is read again; the error
    // is read first.
    try {
        m_core->throwError(rc, sql(), parameterCount() > 0);
    } catch (const SqlError &) {
        // The reset ends the failed run, so the statement can be bound and stepped again if the
        // caller handles the error.
        sqlite3_reset(m_stmt);
        throw;
    }
}

void Statement::run()
{
    while (step()) {
    }
}

// The return code is dropped on purpose: sqlite3_reset repeats the error of the last step, which
// step() has already thrown.
void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int index) const
{
    checkColumn(index);
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

std::string_view Statement::columnLabel(int index) const
{
    checkColumn(index);
    const char *name = sqlite3_column_name(m_stmt, index);
    return name ? std::string_view(name) : std::string_view();
}

// Labels are compared byte for byte, so "ID" does not match "id".
bool Statement::hasColumn(std::string_view label) const
{
    const int count = sqlite3_column_count(m_stmt);
    for (int i = 0; i < count; ++i) {
        const char *name = sqlite3_column_name(m_stmt, i);
        if (name && std::string_view(name) == label)
            return true;
    }
    return false;
}

// With duplicate labels the first one wins: for columns a, b, a the label "a" gives 0, and the
// third column can be reached only by index.
int Statement::columnIndex(std::string_view label) const
{
    const int count = sqlite3_column_count(m_stmt);
    for (int i = 0; i < count; ++i) {
        const char *name = sqlite3_column_name(m_stmt, i);
        if (name && std::string_view(name) == label)
            return i;
    }
    throw SqlError(SQLITE_RANGE,
                   QStringLiteral("no result column labelled %1")
                       .arg(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()))),
                   sql());
}

// SQLite leaves reads outside the result's columns undefined, so the index is checked first. With
// 3 columns, 0 to 2 pass, while -1 and 3 throw.
void Statement::checkColumn(int column) const
{
    if (column < 0 || column >= sqlite3_column_count(m_stmt)) {
        throw SqlError(SQLITE_RANGE, QStringLiteral("no result column %1").arg(column), sql());
    }
}

void Statement::throwNullRead(int column) const
{
    throw SqlError(SQLITE_MISMATCH,
                   QStringLiteral("column %1 is NULL")
                       .arg(QString::fromUtf8(sqlite3_column_name(m_stmt, column))),
                   sql());
}

// Reached from get() when the integer does not fit the type asked for, such as 300 read as an
// 8-bit integer.
void Statement::throwOutOfRange(int column) const
{
    throw SqlError(SQLITE_MISMATCH,
                   QStringLiteral("column %1 is out of range for the type read")
                       .arg(QString::fromUtf8(sqlite3_column_name(m_stmt, column))),
                   sql());
}

bool Statement::isNull(int column) const
{
    checkColumn(column);
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// The cell's own storage type picks the kind of Value, not the column's declared type, so rows of
// one column may give different kinds.
Value Statement::value(int column) const
{
    checkColumn(column);
    switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return Value(static_cast<qint64>(sqlite3_column_int64(m_stmt, column)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(m_stmt, column));
        case SQLITE_TEXT:
            return Value(readText(column));
        case SQLITE_BLOB:
            return Value::blob(readBlob(column));
        default:
            return Value();
    }
}

// Its return type is deduced from the body, so this definition has to stay above readInt64 and
// readDouble, which call it.
template<typename Read>
auto Statement::convertColumn(int column, Read read) const
{
    // A failed conversion names the column it came from; the value itself is never shown.
    try {
        return read(value(column));
    } catch (const SqlError &error) {
        throw SqlError(
            error.code(),
            QStringLiteral("column %1: %2")
                .arg(QString::fromUtf8(sqlite3_column_name(m_stmt, column)), error.message()),
            sql());
    }
}

// Only a stored integer is read directly. Other types go through Value's conversion, because
// sqlite3_column_int64 would quietly turn text such as "abc" into 0.
qint64 Statement::readInt64(int column) const
{
    if (sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER)
        return sqlite3_column_int64(m_stmt, column);
    return convertColumn(column, [](const Value &v) { return v.toInt64(); });
}

// Integers take the direct path too, and above 2^53 they may be rounded: 9007199254740993 reads as
// 9007199254740992.
double Statement::readDouble(int column) const
{
    const int type = sqlite3_column_type(m_stmt, column);
    if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
        return sqlite3_column_double(m_stmt, column);
    return convertColumn(column, [](const Value &v) { return v.toDouble(); });
}

// The text is fetched before its length, because that call may convert the cell, and the byte
// count must describe the converted form. An integer cell 42 reads as "42", 2 bytes. Passing the
// length also keeps text with embedded zeros whole.
QString Statement::readText(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return text ? QString::fromUtf8(text, bytes) : QString();
}

// SQLite returns a null pointer for a blob of length zero as well as for NULL, so both give an
// empty array here; get() rules out NULL before calling.
QByteArray Statement::readBlob(int column) const
{
    const void *data = sqlite3_column_blob(m_stmt, column);
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return data ? QByteArray(static_cast<const char *>(data), bytes) : QByteArray();
}

QString Statement::sql() const
{
    return m_stmt ? QString::fromUtf8(sqlite3_sql(m_stmt)) : QString();
}

}  // namespace navira::sql
