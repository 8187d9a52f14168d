#pragma once

// The lenient readers that turn a server record's loosely typed JSON values into column values.
// They are shared by every table's mapping from server records to mirror rows, so a value means
// the same thing whichever table it lands in.

#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QString>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace navira::db {

// The elements of a list that are JSON objects, in order; anything but a list gives none.
std::vector<const json::Json *> serverListOfObjects(const json::Json &value);

// An integer as it is; another number rounded to the nearest integer (halves away from zero); a
// text trimmed and parsed as a decimal integer with an optional sign; everything else null.
std::optional<qint64> serverIntish(const json::Json &value);
// The largest amount of money (whole toman, either sign) a server record may carry: far above any
// clinic's figures, and small enough that sums over many rows stay inside a 64-bit integer.
inline constexpr qint64 kServerMoneyLimit = 1'000'000'000'000'000;  // 10^15
// An amount of money read as serverIntish, and null beyond kServerMoneyLimit either way.
std::optional<qint64> serverMoney(const json::Json &value);
// true/false as they are; a number is true unless zero; the texts "true", "t", "1" and "false",
// "f", "0" (trimmed, any case); everything else null.
std::optional<bool> serverBoolish(const json::Json &value);
// A non-empty ISO-8601 date or date-time text. With "Z" or an offset it is that instant; without
// a zone (a bare date included) it is read in the workstation's local time. Everything else null.
std::optional<Instant> serverDate(const json::Json &value);
// A time of day cut to "hh:mm": a text of fewer than five characters as it is, a longer one cut
// to its first five; an empty text or any non-text null.
std::optional<QString> serverTimeOfDay(const json::Json &value);
// A metadata object's value under the key; null when the metadata is not an object.
const json::Json &serverMetadataValue(const json::Json &metadata, std::string_view key);
// The stored search text of the given values: the non-empty texts joined by one space, as the
// search key with its digit variants.
QString serverSearchText(std::initializer_list<std::optional<QString>> values);

// One record of a collection the server sent. Text fields are strict: a present value that is
// not a text is a malformed record and throws json::JsonError naming the collection and the key,
// never the value.
class ServerRecord
{
public:
    ServerRecord(const json::Json &object, std::string_view collection)
        : m_object(object), m_collection(collection)
    {}

    const json::Json &object() const { return m_object; }
    // The collection key the record was read from.
    std::string_view collection() const { return m_collection; }
    bool has(std::string_view key) const;
    // The value under the key; null when missing.
    const json::Json &value(std::string_view key) const;
    // The first key whose value is present and not null, else the first key: an alternative is
    // read only when the keys before it are missing or null.
    std::string_view pick(const std::vector<std::string_view> &keys) const;

    std::optional<QString> text(std::string_view key) const;
    std::optional<qint64> intish(std::string_view key) const { return serverIntish(value(key)); }
    std::optional<qint64> money(std::string_view key) const { return serverMoney(value(key)); }
    std::optional<bool> boolish(std::string_view key) const { return serverBoolish(value(key)); }
    std::optional<Instant> date(std::string_view key) const { return serverDate(value(key)); }
    std::optional<QString> timeOfDay(std::string_view key) const
    {
        return serverTimeOfDay(value(key));
    }
    // The compact JSON text of any value; null when missing or null.
    std::optional<QString> jsonText(std::string_view key) const;
    // True only for the JSON literal true; anything else, the number 1 and texts included, false.
    std::optional<bool> literalTrue(std::string_view key) const;

private:
    const json::Json &m_object;
    std::string_view m_collection;
};

}  // namespace navira::db
