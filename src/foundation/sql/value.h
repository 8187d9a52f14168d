#pragma once

#include <QByteArray>
#include <QString>

#include <type_traits>
#include <variant>

namespace navira::sql {

// One raw SQLite value as stored: NULL, a 64-bit integer, a real, text or a blob. Conversions are
// strict: a value that does not hold what is asked for raises SqlError (SQLITE_MISMATCH) instead
// of turning silently into 0 or an empty text.
class Value
{
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    Value() = default;
    // Any integer type (and bool, as 0 or 1) is stored as SQLite's 64-bit integer.
    template<typename T>
    requires std::is_integral_v<T> Value(T v) : m_data(static_cast<qint64>(v))
    {
        static_assert(sizeof(T) < 8 || std::is_signed_v<T>,
                      "unsigned 64-bit values do not fit SQLite's integer");
    }
    Value(double v) : m_data(v) {}
    Value(QString v) : m_data(std::move(v)) {}
    static Value blob(QByteArray bytes);

    Type type() const noexcept { return static_cast<Type>(m_data.index()); }
    bool isNull() const noexcept { return type() == Type::Null; }

    // Integer: itself; real: truncated toward zero when in range; text: a decimal integer.
    qint64 toInt64() const;
    // Integer or real; text: a decimal number.
    double toDouble() const;
    // The text form of any non-NULL value (blobs are read as UTF-8).
    QString toText() const &;
    // The same from a value no longer needed: text is moved out rather than shared.
    QString toText() &&;
    // The bytes of a blob or of the UTF-8 form of text.
    QByteArray toBlob() const;

    friend bool operator==(const Value &, const Value &) = default;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_data;
};

}  // namespace navira::sql
