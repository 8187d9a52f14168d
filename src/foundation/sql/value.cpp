/*
 * Converts a stored SQLite value to the type a caller asks for, or throws SqlError. Each
 * conversion picks its case by the type held and returns when that succeeds; whatever does not fit
 * falls out to the throw at the end. toBlob goes through toText for numbers and text.
 */
#include "foundation/sql/value.h"

#include "foundation/sql/sql_error.h"

#include <cmath>
#include <utility>

namespace navira::sql {

namespace {

constexpr int kValueMismatchCode = 20;  // SQLITE_MISMATCH

[[noreturn]] void throwValueMismatch(const char *wanted, const Value &value)
{
    // Indexed by Value::Type, whose order follows the variant's alternatives; a new type needs its
    // name at the same position.
    static const char *const kTypeNames[] = {"NULL", "integer", "real", "text", "blob"};
    throw SqlError(
        kValueMismatchCode,
        QStringLiteral("cannot read a %1 value as %2")
            .arg(QLatin1String(kTypeNames[static_cast<int>(value.type())]), QLatin1String(wanted)));
}

}  // namespace

Value Value::blob(QByteArray bytes)
{
    Value v;
    v.m_data = std::move(bytes);
    return v;
}

qint64 Value::toInt64() const
{
    switch (type()) {
        case Type::Integer:
            return std::get<qint64>(m_data);
        case Type::Real: {
            // Truncated before the range check: 2.9 gives 2 and -2.9 gives -2, while NaN and
            // infinities fail isfinite and end in the throw.
            const double d = std::trunc(std::get<double>(m_data));
            // 2^63 is exactly representable; anything at or beyond it does not fit.
            if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                return static_cast<qint64>(d);
            break;
        }
        case Type::Text: {
            bool ok = false;
            // Surrounding whitespace is dropped, but the rest must be a whole integer: " 42 "
            // gives 42, "4.5" throws.
            const qint64 v = std::get<QString>(m_data).trimmed().toLongLong(&ok, 10);
            if (ok)
                return v;
            break;
        }
        default:
            break;
    }
    throwValueMismatch("an integer", *this);
}

double Value::toDouble() const
{
    switch (type()) {
        case Type::Integer:
            return static_cast<double>(std::get<qint64>(m_data));
        case Type::Real:
            return std::get<double>(m_data);
        case Type::Text: {
            bool ok = false;
            const double v = std::get<QString>(m_data).trimmed().toDouble(&ok);
            if (ok)
                return v;
            break;
        }
        default:
            break;
    }
    throwValueMismatch("a real", *this);
}

QString Value::toText() &&
{
    if (type() == Type::Text)
        return std::move(std::get<QString>(m_data));
    return std::as_const(*this).toText();
}

QString Value::toText() const &
{
    switch (type()) {
        case Type::Integer:
            return QString::number(std::get<qint64>(m_data));
        case Type::Real:
            // 17 significant digits let a finite double be read back unchanged, so 0.1 is written
            // as 0.10000000000000001.
            return QString::number(std::get<double>(m_data), 'g', 17);
        case Type::Text:
            return std::get<QString>(m_data);
        case Type::Blob:
            return QString::fromUtf8(std::get<QByteArray>(m_data));
        case Type::Null:
            break;
    }
    throwValueMismatch("text", *this);
}

QByteArray Value::toBlob() const
{
    if (type() == Type::Blob)
        return std::get<QByteArray>(m_data);
    // Caught here so that the error names a blob; toText would report text instead.
    if (type() == Type::Null)
        throwValueMismatch("a blob", *this);
    return toText().toUtf8();
}

}  // namespace navira::sql
