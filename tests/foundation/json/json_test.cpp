/*
 * Checks the JSON layer from text to typed values: parsing and dumping, string conversion, reading
 * fields by type, and turning numbers into 64-bit integers. Refused input and failed reads have to
 * arrive as JsonError, carrying the field name where there is one, and several tests search the
 * message to make sure that it does not quote the input. Apart from the constant kFieldDocument
 * the tests share no state.
 */
#include "foundation/json/json.h"
#include "foundation/json/json_int64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace navira::json {
namespace {

TEST(JsonParse, MalformedInputThrowsWithoutEchoingTheText)
{
    const char *const cases[] = {
        "",
        "{",
        "{\"secret_value\": }",
        "[1, 2,",
        "{\"a\": 1}}",
        "nul",
        "\"unterminated",
        "{\"a\": \"\xff\xfe\"}",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        try {
            parse(std::string_view(text));
            // FAIL returns from the test function and throws nothing by default, so the catch
            // below does not swallow it; the remaining cases are skipped.
            FAIL() << "expected JsonError";
        } catch (const JsonError &e) {
            EXPECT_EQ(std::string(e.what()).find("secret_value"), std::string::npos);
            EXPECT_TRUE(e.field().empty());
        }
    }
}

TEST(JsonParse, DeepNestingIsRefusedButBracketsInsideStringsDoNotCount)
{
    const std::string deep(100000, '[');
    EXPECT_THROW(parse(std::string_view(deep)), JsonError);

    // The text ends in an escaped quote and then the closing one. A depth check that took the
    // escaped quote for the end of the string, or counted the brackets, would misjudge the
    // nesting.
    const std::string inString = "\"" + std::string(1000, '[') + "\\\"\"";
    EXPECT_EQ(parse(std::string_view(inString)).get<std::string>(), std::string(1000, '[') + "\"");

    // Exactly kMaxDepth levels still parse, so the limit is inclusive.
    std::string allowed = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
    EXPECT_NO_THROW(parse(std::string_view(allowed)));
}

// Numbers nlohmann cannot hold raise its own exception type, whose message quotes them.
TEST(JsonParse, NumbersOutOfRangeAreJsonErrorsWithoutTheNumber)
{
    const std::string hugeInteger = "9" + std::string(400, '7');
    const std::string cases[] = {"1e400", "[-1e400]", "{\"n\": 7e999}", hugeInteger};
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        try {
            parse(std::string_view(text));
            FAIL() << "expected JsonError";
        } catch (const JsonError &e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find("400"), std::string::npos);
            EXPECT_EQ(message.find("999"), std::string::npos);
            EXPECT_EQ(message.find("777"), std::string::npos);
        }
    }
}

TEST(JsonParse, TextWithANulByteIsRefused)
{
    using namespace std::string_literals;
    // The s suffix keeps the full length of the literal. As a plain char pointer the first text
    // would end at the NUL and look like a complete, valid document.
    const std::string cases[] = {"{\"a\":\"b\"}\0garbage"s, "\0"s, "[1,\0 2]"s, "\"a\0b\""s};
    for (const std::string &text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_THROW(parse(std::string_view(text)), JsonError);
        EXPECT_THROW(parse(QByteArray::fromStdString(text)), JsonError);
    }
}

TEST(JsonParse, KeepsKeyOrderAndIntegerVersusReal)
{
    // The keys are out of alphabetical order and 2.0 has no fraction, so a sorted map or a reader
    // that turned 2.0 into 2 would change the dumped text.
    const Json value = parse(QByteArray(R"({"z":1,"a":2.0,"m":"ناویرا"})"));
    EXPECT_EQ(dump(value), R"({"z":1,"a":2.0,"m":"ناویرا"})");
    EXPECT_EQ(dumpBytes(value), QByteArray(R"({"z":1,"a":2.0,"m":"ناویرا"})"));
    EXPECT_EQ(parse(QStringLiteral("[1,true]")), Json::array({1, true}));
}

TEST(JsonDump, InvalidUtf8IsReplacedNotThrown)
{
    // Built directly, since parse refuses invalid UTF-8. The byte 0xFF becomes U+FFFD, which is EF
    // BF BD in UTF-8.
    const Json value = std::string("a\xff");
    EXPECT_EQ(dump(value), "\"a\xEF\xBF\xBD\"");
}

TEST(JsonStrings, QStringRoundTrip)
{
    const QString text = QStringLiteral("هم\u200Cاکنون ✓");
    const Json value = fromQString(text);
    ASSERT_TRUE(value.is_string());
    EXPECT_EQ(toQString(value), text);
    EXPECT_EQ(qstring(utf8(text)), text);
    EXPECT_THROW(toQString(Json(5)), JsonError);
}

// One document, read with each supported type; the table says which reads succeed.
const char *const kFieldDocument = R"({
    "flag": true, "count": 42, "big": 9007199254740993, "neg": -7, "real": 1.5,
    "whole_real": 2.0, "text": "سلام", "nothing": null, "obj": {"k": 1},
    "huge": 18446744073709551615
})";

TEST(JsonFields, TypedGettersAcceptOnlyTheirType)
{
    const Json doc = parse(std::string_view(kFieldDocument));

    EXPECT_EQ(required<bool>(doc, "flag"), true);
    EXPECT_EQ(required<int>(doc, "count"), 42);
    // This is 2^53 + 1, which a double cannot hold: a detour through double would give
    // 9007199254740992.
    EXPECT_EQ(required<qint64>(doc, "big"), 9007199254740993LL);
    EXPECT_EQ(required<std::int64_t>(doc, "neg"), -7);
    EXPECT_EQ(required<double>(doc, "real"), 1.5);
    // Integers may be read as double, but not the reverse: whole_real is 2.0 and still fails as
    // int below.
    EXPECT_EQ(required<double>(doc, "count"), 42.0);
    EXPECT_EQ(required<QString>(doc, "text"), QStringLiteral("سلام"));
    EXPECT_EQ(required<std::string>(doc, "text"), "سلام");
    EXPECT_EQ(required<Json>(doc, "obj"), Json::parse(R"({"k":1})"));
    EXPECT_EQ(optional<int>(doc, "count"), 42);
    // Null and a missing key both give an empty optional; a value of the wrong type still throws,
    // as the last bad read shows.
    EXPECT_EQ(optional<int>(doc, "nothing"), std::nullopt);
    EXPECT_EQ(optional<QString>(doc, "absent"), std::nullopt);

    struct BadRead
    {
        const char *field;
        std::function<void()> read;
    };
    const BadRead bad[] = {
        {"absent",
         [&] {
             required<int>(doc, "absent");
         }},
        {"nothing",
         [&] {
             required<QString>(doc, "nothing");
         }},
        {"flag",
         [&] {
             required<int>(doc, "flag");
         }},
        {"count",
         [&] {
             required<bool>(doc, "count");
         }},
        {"whole_real",
         [&] {
             required<int>(doc, "whole_real");
         }},
        {"big",
         [&] {
             required<int>(doc, "big");
         }},
        {"huge",
         [&] {
             // 2^64 - 1 is above the qint64 maximum of 2^63 - 1; a plain cast would give -1.
             required<qint64>(doc, "huge");
         }},
        {"text",
         [&] {
             required<double>(doc, "text");
         }},
        {"count",
         [&] {
             required<std::string>(doc, "count");
         }},
        {"text",
         [&] {
             optional<int>(doc, "text");
         }},
    };
    for (const BadRead &c : bad) {
        SCOPED_TRACE(c.field);
        try {
            c.read();
            FAIL() << "expected JsonError";
        } catch (const JsonError &e) {
            EXPECT_EQ(e.field(), c.field);
            const std::string message = e.what();
            EXPECT_NE(message.find(c.field), std::string::npos);
            EXPECT_EQ(message.find("سلام"), std::string::npos);
            EXPECT_EQ(message.find("42"), std::string::npos);
        }
    }
}

TEST(JsonFields, ReadingFromANonObjectNamesTheField)
{
    try {
        required<int>(Json::array({1}), "id");
        FAIL() << "expected JsonError";
    } catch (const JsonError &e) {
        EXPECT_EQ(e.field(), "id");
    }
    EXPECT_EQ(as<int>(Json(3), "element"), 3);
    EXPECT_THROW(as<int>(Json("3"), "element"), JsonError);
}

}  // namespace
// Without a mode int64Of drops the fraction towards zero; NumberFraction::round takes halves away
// from zero, so -12.5 gives -12 and -13. Numbers out of range, strings and null give an empty
// optional, not an exception or a clamped value.
TEST(JsonInt64Of, NumbersOutsideTheRangeOfAnIntegerAreNone)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> truncated;
        std::optional<qint64> rounded;
    };
    // The two limits must come back exactly. As a double, 9223372036854775807 would round up to
    // 2^63, so integers cannot take that path, while 9223372036854775808 is already out of range.
    const Case cases[] = {
        {"12", 12, 12},
        {"12.7", 12, 13},
        {"-12.5", -12, -13},
        {"9223372036854775807",
         std::numeric_limits<qint64>::max(),
         std::numeric_limits<qint64>::max()},
        {"-9223372036854775808",
         std::numeric_limits<qint64>::min(),
         std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, std::nullopt},
        {"9.3e18", std::nullopt, std::nullopt},
        {"-9.3e18", std::nullopt, std::nullopt},
        {"1e300", std::nullopt, std::nullopt},
        {"\"12\"", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const Json value = json::parse(std::string_view(c.text));
        EXPECT_EQ(json::int64Of(value), c.truncated) << c.text;
        EXPECT_EQ(json::int64Of(value, json::NumberFraction::round), c.rounded) << c.text;
    }
}

}  // namespace navira::json
