#pragma once

// Thin helpers over nlohmann::ordered_json: every text from outside is parsed here, and every
// typed read of a field goes through the getters below so that a bad payload becomes one
// exception type whose message names the field but never echoes its value (payloads may hold
// personal data or secrets).

#include "foundation/errors/foundation_error.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace navira {

// The one JSON value type of the code base: keeps key order and integer versus real.
using Json = nlohmann::ordered_json;

}  // namespace navira

namespace navira::json {

using navira::Json;

// Deepest nesting accepted by parse(); deeper input is refused before nlohmann sees it, so a
// hostile document cannot exhaust the stack in the parser, dump or destruction.
inline constexpr int kMaxDepth = 256;

class JsonError : public FoundationError
{
public:
    explicit JsonError(const std::string &message, std::string field = {});

    // The field the error is about ("" for a whole-document error such as a parse failure).
    const std::string &field() const { return m_field; }

private:
    std::string m_field;
};

// Parses UTF-8 text. Malformed or too deeply nested input, a number out of range and text with
// a NUL byte throw JsonError with at most the byte position; the text itself is never part of
// the message.
Json parse(std::string_view text);
Json parse(const QByteArray &text);
Json parse(const QString &text);
// The same checks; nothing instead of JsonError, for callers that only need to know "not JSON".
std::optional<Json> tryParse(std::string_view text);
std::optional<Json> tryParse(const QByteArray &text);

// Compact form (no spaces). Invalid UTF-8 inside strings is replaced by U+FFFD rather than
// throwing, so a stray byte cannot stop a log line or a file write.
std::string dump(const Json &value);
QByteArray dumpBytes(const Json &value);

Json fromQString(const QString &text);
// The value must be a JSON string; anything else throws JsonError.
QString toQString(const Json &value);

QString qstring(const std::string &utf8);
std::string utf8(const QString &text);

// Typed reads of an object's field. Supported T: bool, int, long, long long (so qint64 and
// std::int64_t), double,
// std::string, QString and Json (any value). Integers must be JSON integers in range (1.0 is
// not an int); double accepts any number.
//
// required<T>: throws JsonError when `object` is not an object, the field is absent or null,
// or it has another type.
// optional<T>: absent or null gives std::nullopt; a present value of another type still throws.
template<typename T>
T required(const Json &object, std::string_view field);
template<typename T>
std::optional<T> optional(const Json &object, std::string_view field);

// Reads a value that is not inside an object (an array element, a whole document); `what`
// names it in errors.
template<typename T>
T as(const Json &value, std::string_view what);

}  // namespace navira::json
