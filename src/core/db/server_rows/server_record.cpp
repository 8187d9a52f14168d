/*
 * Turns the loosely typed JSON of server records into the values the row mappings store. The free
 * functions each read one JSON value and mostly answer nullopt for what they cannot read, so that
 * the caller can apply a fallback. The ServerRecord members look a key up first, and an absent
 * key, a null and a record that is not an object all read as the same null value.
 * ServerRecord::text is the strict one: it throws on a value of another type. Nothing here keeps
 * state between calls except constants built once.
 */
#include "core/db/server_rows/server_record.h"

#include "core/l10n/persian_search_normalizer.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

#include <cmath>
#include <limits>

namespace navira::db {

namespace {

// Lookups return references, so a miss needs a null that outlives the call; a local one would
// dangle.
const json::Json &nullServerValue()
{
    static const json::Json kNull;
    return kNull;
}

// A zone-less ISO-8601 date or date-time, read in the workstation's local time.
std::optional<Instant> parseLocalIsoText(const QString &text)
{
    // Accepts "2024-03-05", "2024-03-05 14:30" and "2024-03-05T14:30:15.25". A trailing "Z" or
    // offset fails the end anchor.
    static const QRegularExpression kLocalForm(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?$)"));
    const QRegularExpressionMatch match = kLocalForm.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(
        match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // A date alone stands for midnight.
    const bool hasTime = match.hasCaptured(4) && !match.captured(4).isEmpty();
    const QTime time = hasTime ? QTime(match.captured(4).toInt(),
                                       match.captured(5).toInt(),
                                       match.captured(6).isEmpty() ? 0 : match.captured(6).toInt())
                               : QTime(0, 0);
    // The pattern lets "2024-02-30" and "25:00" through; they are refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const std::optional<Instant> wholeSecond
        = Instant::fromDateTime(QDateTime(date, time, Qt::LocalTime));
    if (!wholeSecond)
        return std::nullopt;
    // Padded and cut to six digits, that is microseconds: "25" becomes 250000, and "123456789"
    // becomes 123456 without rounding. No fraction gives 0.
    const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
    return *wholeSecond + Duration(fraction.toLongLong());
}

}  // namespace

// The pointers refer into `value`, which must outlive them unchanged. Elements that are not
// objects are dropped, and anything but an array gives an empty list.
std::vector<const json::Json *> serverListOfObjects(const json::Json &value)
{
    std::vector<const json::Json *> out;
    if (!value.is_array())
        return out;
    out.reserve(value.size());
    for (const json::Json &element : value) {
        if (element.is_object())
            out.push_back(&element);
    }
    return out;
}

std::optional<qint64> serverIntish(const json::Json &value)
{
    if (value.is_number_integer()) {
        // An unsigned value above the signed maximum, such as 9223372036854775808, would turn
        // negative in the conversion below.
        if (value.is_number_unsigned()
            && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The negated range test that
        // follows also rejects NaN, for which both comparisons are false.
        const double rounded = std::round(value.get<double>());
        // Outside the range of a 64-bit integer there is no integer to give.
        if (!(rounded >= -9.2e18 && rounded <= 9.2e18))
            return std::nullopt;
        return qint64(rounded);
    }
    if (value.is_string()) {
        // Whole numbers only: the text "12.0" is refused although the number 12.0 is read as 12.
        static const QRegularExpression kDecimal(QStringLiteral(R"(^[+-]?\d+$)"));
        const QString text = json::qstring(value.get<std::string>()).trimmed();
        if (!kDecimal.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        // Digits too many for 64 bits clear `ok` and so count as unreadable.
        const qint64 parsed = text.toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// An amount beyond the limit in either direction is unreadable, not clamped; the limit itself is
// allowed.
std::optional<qint64> serverMoney(const json::Json &value)
{
    const std::optional<qint64> amount = serverIntish(value);
    if (!amount || *amount > kServerMoneyLimit || *amount < -kServerMoneyLimit)
        return std::nullopt;
    return amount;
}

std::optional<bool> serverBoolish(const json::Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Numbers and texts differ: the number 2 is true, the text "2" is unreadable.
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string()) {
        const QString text = json::qstring(value.get<std::string>()).trimmed().toLower();
        if (text == u"true" || text == u"t" || text == u"1")
            return true;
        if (text == u"false" || text == u"f" || text == u"0")
            return false;
    }
    return std::nullopt;
}

std::optional<Instant> serverDate(const json::Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = json::qstring(value.get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The zone-aware parser goes first; only what it refuses is tried as local time.
    if (std::optional<Instant> zoned = Instant::parseIso(text))
        return zoned;
    return parseLocalIsoText(text);
}

std::optional<QString> serverTimeOfDay(const json::Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = json::qstring(value.get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    // Cuts seconds off: "09:30:00" becomes "09:30".
    return text.size() < 5 ? text : text.left(5);
}

// The result refers into `metadata` or to the shared null, so keep the metadata alive while using
// it.
const json::Json &serverMetadataValue(const json::Json &metadata, std::string_view key)
{
    if (!metadata.is_object())
        return nullServerValue();
    const auto it = metadata.find(key);
    return it == metadata.end() ? nullServerValue() : *it;
}

QString serverSearchText(std::initializer_list<std::optional<QString>> values)
{
    QStringList kept;
    for (const std::optional<QString> &value : values) {
        // Skipping empty values avoids doubled spaces in the joined text.
        if (value && !value->isEmpty())
            kept << *value;
    }
    return PersianSearchNormalizer::normalizeWithDigitVariants(kept.join(QLatin1Char(' ')));
}

// True for a key sent as null, which value() cannot tell from an absent one.
bool ServerRecord::has(std::string_view key) const
{
    return m_object.is_object() && m_object.contains(key);
}

const json::Json &ServerRecord::value(std::string_view key) const
{
    return serverMetadataValue(m_object, key);
}

std::string_view ServerRecord::pick(const std::vector<std::string_view> &keys) const
{
    for (std::string_view key : keys) {
        if (!value(key).is_null())
            return key;
    }
    // With no usable key the first is returned, so the read that follows finds null.
    return keys.empty() ? std::string_view() : keys.front();
}

std::optional<QString> ServerRecord::text(std::string_view key) const
{
    const json::Json &v = value(key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string()) {
        // Names the place as collection and key, for example "patients.phone".
        const std::string field = std::string(m_collection) + "." + std::string(key);
        throw json::JsonError("server record field is not a text: " + field, field);
    }
    return json::qstring(v.get<std::string>());
}

// The value is written back as JSON, so a text keeps its quotes and an empty array gives "[]".
std::optional<QString> ServerRecord::jsonText(std::string_view key) const
{
    const json::Json &v = value(key);
    if (v.is_null())
        return std::nullopt;
    return QString::fromUtf8(json::dumpBytes(v));
}

// Stricter than serverBoolish: 1 and "true" give false here, and only an absent or null value
// gives nullopt.
std::optional<bool> ServerRecord::literalTrue(std::string_view key) const
{
    const json::Json &v = value(key);
    if (v.is_null())
        return std::nullopt;
    return v.is_boolean() && v.get<bool>();
}

}  // namespace navira::db
