/*
 * Turns text into Json and back, and reads typed fields out of Json values. Every parse overload
 * ends in the string_view one, which refuses NUL bytes and deep nesting before the library sees
 * the text. Field reads go through findField and then convertJsonValue, so required, optional and
 * as share the same strict type rules. Failures of parsing and of field checks surface as
 * JsonError, which carries the field name where there is one.
 */
#include "foundation/json/json.h"

#include <cstdint>
#include <limits>

namespace navira::json {

namespace {

// Counts bracket nesting outside strings; cheaper than a parser callback and keeps the
// recursive parts of nlohmann (dump, comparison) within a known depth.
void checkJsonDepth(std::string_view text)
{
    // Counts open containers, so "[[1]]" reaches 2, while brackets in a string such as "[[[" count
    // for nothing. An unmatched closer takes the count below zero without an error here; the
    // parser refuses such text afterwards.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                throw JsonError("JSON nested deeper than " + std::to_string(kMaxDepth)
                                + " levels at byte " + std::to_string(i));
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

[[noreturn]] void throwFieldType(std::string_view field, const char *expected)
{
    throw JsonError("field '" + std::string(field) + "' must be " + expected, std::string(field));
}

// Converts without coercion: the string "1" is no number and 1 is no boolean. The bool branch must
// stand before the integral one, because bool is itself an integral type. The field name serves
// only the error.
template<typename T>
T convertJsonValue(const Json &value, std::string_view field)
{
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            throwFieldType(field, "a boolean");
        return value.get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.is_number())
            throwFieldType(field, "a number");
        return value.get<double>();
    } else if constexpr (std::is_integral_v<T>) {
        // Unsigned values are compared as uint64_t first, since one above the int64_t maximum
        // would turn negative if read as signed. For int, 2147483648 exceeds 2147483647 and throws
        // instead of wrapping.
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                throwFieldType(field, "an integer in range");
            return static_cast<T>(v);
        }
        // A floating-point value is refused even when it is whole, so 3.0 does not pass for 3.
        if (!value.is_number_integer())
            throwFieldType(field, "an integer");
        const auto v = value.get<std::int64_t>();
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min())
            || v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
            throwFieldType(field, "an integer in range");
        return static_cast<T>(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string())
            throwFieldType(field, "a string");
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!value.is_string())
            throwFieldType(field, "a string");
        return QString::fromStdString(value.get_ref<const std::string &>());
    } else {
        static_assert(sizeof(T) == 0, "unsupported field type");
    }
}

// Returns null both for an absent field and for one that holds JSON null, so callers treat the two
// alike. A value that is not an object throws, even for optional reads. The pointer leads into the
// caller's object and is good only while that object lives unchanged.
const Json *findField(const Json &object, std::string_view field)
{
    if (!object.is_object())
        throw JsonError("expected an object holding field '" + std::string(field) + "'",
                        std::string(field));
    const auto it = object.find(field);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

}  // namespace

JsonError::JsonError(const std::string &message, std::string field)
    : FoundationError(message), m_field(std::move(field))
{}

Json parse(std::string_view text)
{
    // nlohmann would stop at a NUL and accept whatever came before it.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        throw JsonError("NUL byte in JSON text at byte " + std::to_string(nul));
    checkJsonDepth(text);
    // parse_error derives from nlohmann's exception, so its handler has to come first to keep the
    // byte position.
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error &e) {
        throw JsonError("malformed JSON at byte " + std::to_string(e.byte));
    } catch (const nlohmann::json::exception &) {
        // Out-of-range numbers and the like: nlohmann's message quotes the offending text.
        throw JsonError("JSON value out of range");
    }
}

Json parse(const QByteArray &text)
{
    return parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

Json parse(const QString &text)
{
    // Byte positions in errors count UTF-8 bytes here, not QString characters.
    return parse(text.toUtf8());
}

// Only JsonError becomes nullopt; anything else, such as a failed allocation, still reaches the
// caller.
std::optional<Json> tryParse(std::string_view text)
{
    try {
        return parse(text);
    } catch (const JsonError &) {
        return std::nullopt;
    }
}

std::optional<Json> tryParse(const QByteArray &text)
{
    return tryParse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

std::string dump(const Json &value)
{
    // Indent -1 writes everything on one line, and non-ASCII text stays as UTF-8. With the replace
    // handler, invalid UTF-8 in a string becomes U+FFFD, where the default handler would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

QByteArray dumpBytes(const Json &value)
{
    return QByteArray::fromStdString(dump(value));
}

Json fromQString(const QString &text)
{
    return Json(text.toStdString());
}

QString toQString(const Json &value)
{
    return as<QString>(value, "value");
}

QString qstring(const std::string &utf8Text)
{
    return QString::fromStdString(utf8Text);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

template<typename T>
T required(const Json &object, std::string_view field)
{
    const Json *value = findField(object, field);
    if (!value)
        throw JsonError("field '" + std::string(field) + "' is missing", std::string(field));
    return convertJsonValue<T>(*value, field);
}

// Empty covers only a missing or null field; a value of the wrong type or out of range throws as
// it does in required.
template<typename T>
std::optional<T> optional(const Json &object, std::string_view field)
{
    const Json *value = findField(object, field);
    if (!value)
        return std::nullopt;
    return convertJsonValue<T>(*value, field);
}

// Skips findField, so a null value is not taken as missing: it fails the type check, except for
// Json, which is returned as it is.
template<typename T>
T as(const Json &value, std::string_view what)
{
    return convertJsonValue<T>(value, what);
}

#define NAVIRA_JSON_INSTANTIATE(T)                                         \
    template T required<T>(const Json &, std::string_view);                \
    template std::optional<T> optional<T>(const Json &, std::string_view); \
    template T as<T>(const Json &, std::string_view);

// The template bodies live in this source file, so other files can link only against the types
// listed here. A new type needs a line here and, unless an existing branch takes it, one in
// convertJsonValue.
NAVIRA_JSON_INSTANTIATE(bool)
NAVIRA_JSON_INSTANTIATE(int)
NAVIRA_JSON_INSTANTIATE(long)
NAVIRA_JSON_INSTANTIATE(long long)
NAVIRA_JSON_INSTANTIATE(double)
NAVIRA_JSON_INSTANTIATE(std::string)
NAVIRA_JSON_INSTANTIATE(QString)
NAVIRA_JSON_INSTANTIATE(Json)

#undef NAVIRA_JSON_INSTANTIATE

}  // namespace navira::json
