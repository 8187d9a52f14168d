#pragma once

#include "foundation/sql/value.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

struct sqlite3_stmt;

namespace navira::sql {

namespace detail {
class ConnectionCore;
struct StatementSlot;

template<typename T>
struct IsOptional : std::false_type
{};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type
{};
template<typename>
inline constexpr bool kAlwaysFalse = false;
}  // namespace detail

// One prepared statement, borrowed from its connection. Values are always bound, never spliced
// into the text. Parameters are numbered from 1 (or named: ":id"); result columns are read by
// label or by index from 0. Reading NULL into a non-optional type, or a label the result lacks,
// raises SqlError.
//
// A statement must not outlive the connection that made it; it is reset and handed back to the
// connection's cache when it goes out of scope.
class Statement
{
public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    // Binding. Supported: integers and bool (as 0/1), double, QString / QStringView, UTF-8 text
    // (const char *, std::string, std::string_view), QByteArray (as a blob), Value, std::nullopt
    // and nullptr (NULL), and std::optional of any of these (empty = NULL).
    Statement &bindNull(int index);
    Statement &bindInt64(int index, qint64 value);
    Statement &bindDouble(int index, double value);
    Statement &bindText(int index, QStringView value);
    Statement &bindText(int index, std::string_view utf8);
    Statement &bindBlob(int index, const QByteArray &bytes);
    Statement &bindValue(int index, const Value &value);

    template<typename T>
    Statement &bind(int index, const T &value);
    template<typename T>
    Statement &bind(std::string_view name, const T &value)
    {
        return bind(parameterIndex(name), value);
    }
    // Binds the arguments to parameters 1, 2, 3, ...
    template<typename... Args>
    Statement &bindAll(const Args &...args)
    {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }
    // The position of a named parameter such as ":id"; SqlError when the statement has none.
    int parameterIndex(std::string_view name) const;
    int parameterCount() const;
    void clearBindings();

    // Runs to the next row: true when a row is ready to read, false when the statement is done.
    bool step();
    // Runs to the end, skipping any rows.
    void run();
    // Makes the statement ready to run again; bindings are kept.
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    // The label of a result column as SQLite holds it, in UTF-8, without a copy; valid while the
    // statement lives. For readers that match labels once and then read every row by position.
    std::string_view columnLabel(int index) const;
    bool hasColumn(std::string_view label) const;
    // The index of the result column with this label; SqlError when there is none.
    int columnIndex(std::string_view label) const;

    // Typed reads of the current row. T is one of qint64 (and other integer types, range
    // checked), bool, double, QString, QByteArray, Value, or std::optional of those.
    template<typename T>
    T get(int column) const;
    template<typename T>
    T get(std::string_view label) const
    {
        return get<T>(columnIndex(label));
    }

    bool isNull(int column) const;
    bool isNull(std::string_view label) const { return isNull(columnIndex(label)); }
    Value value(int column) const;
    Value value(std::string_view label) const { return value(columnIndex(label)); }
    QString text(int column) const { return get<QString>(column); }
    QString text(std::string_view label) const { return get<QString>(label); }
    qint64 int64(int column) const { return get<qint64>(column); }
    qint64 int64(std::string_view label) const { return get<qint64>(label); }
    double real(int column) const { return get<double>(column); }
    double real(std::string_view label) const { return get<double>(label); }

    // The statement's SQL text as written, without bound values.
    QString sql() const;

private:
    friend class Connection;
    Statement(detail::ConnectionCore *core, sqlite3_stmt *stmt, detail::StatementSlot *slot);

    void checkColumn(int column) const;
    [[noreturn]] void throwNullRead(int column) const;
    [[noreturn]] void throwOutOfRange(int column) const;
    void checkBind(int rc) const;
    template<typename Read>
    auto convertColumn(int column, Read read) const;
    qint64 readInt64(int column) const;
    double readDouble(int column) const;
    QString readText(int column) const;
    QByteArray readBlob(int column) const;
    void release() noexcept;

    detail::ConnectionCore *m_core = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    detail::StatementSlot *m_slot = nullptr;
};

template<typename T>
Statement &Statement::bind(int index, const T &value)
{
    if constexpr (detail::IsOptional<T>::value) {
        if (value)
            return bind(index, *value);
        return bindNull(index);
    } else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::nullptr_t>) {
        return bindNull(index);
    } else if constexpr (std::is_same_v<T, bool>) {
        return bindInt64(index, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(sizeof(T) < 8 || std::is_signed_v<T>,
                      "unsigned 64-bit values do not fit SQLite's integer");
        return bindInt64(index, static_cast<qint64>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return bindDouble(index, static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, Value>) {
        return bindValue(index, value);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return bindBlob(index, value);
    } else if constexpr (std::is_convertible_v<const T &, QStringView>) {
        return bindText(index, QStringView(value));
    } else if constexpr (std::is_convertible_v<const T &, std::string_view>) {
        return bindText(index, std::string_view(value));
    } else {
        static_assert(detail::kAlwaysFalse<T>, "no SQL binding for this type");
    }
}

template<typename T>
T Statement::get(int column) const
{
    checkColumn(column);
    if constexpr (detail::IsOptional<T>::value) {
        if (isNull(column))
            return std::nullopt;
        return get<typename T::value_type>(column);
    } else if constexpr (std::is_same_v<T, Value>) {
        return value(column);
    } else {
        if (isNull(column))
            throwNullRead(column);
        if constexpr (std::is_same_v<T, bool>) {
            return readInt64(column) != 0;
        } else if constexpr (std::is_same_v<T, qint64>) {
            return readInt64(column);
        } else if constexpr (std::is_integral_v<T>) {
            const qint64 v = readInt64(column);
            if (!std::in_range<T>(v))
                throwOutOfRange(column);
            return static_cast<T>(v);
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(readDouble(column));
        } else if constexpr (std::is_same_v<T, QString>) {
            return readText(column);
        } else if constexpr (std::is_same_v<T, QByteArray>) {
            return readBlob(column);
        } else {
            static_assert(detail::kAlwaysFalse<T>, "no SQL read for this type");
        }
    }
}

}  // namespace navira::sql
