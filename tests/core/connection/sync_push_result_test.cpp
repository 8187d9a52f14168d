/*
 * Tests how the server's answer to one pushed action is turned into a typed result. A table checks
 * the status texts, both through the status parser and through the full result parser. The other
 * tests cover the remaining fields, which mostly fall back to defaults when absent or oddly typed,
 * and the raw JSON copy kept beside them. A status that is present but not text is the exception:
 * it makes the whole parse throw.
 */
#include "core/connection/sync_push_result.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace navira {
namespace {

using Json = json::Json;

// One row of the status table: the text the server sends and the value it must map to.
struct StatusCase
{
    // Empty means the answer has no status key at all, which differs from an unknown text even
    // though both map to retryLater.
    std::optional<const char *> text;
    SyncPushStatus expected;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// StatusCase. It makes a failing case print its status text.
void PrintTo(const StatusCase &c, std::ostream *out)
{
    *out << (c.text ? *c.text : "(none)");
}

class SyncPushStatusTest : public ::testing::TestWithParam<StatusCase>
{};

TEST_P(SyncPushStatusTest, MapsTheServerText)
{
    const StatusCase &c = GetParam();
    // An absent text has to stay an empty optional on its way to the parser, not become an empty
    // QString.
    const auto text = c.text ? std::optional<QString>(QString::fromLatin1(*c.text)) : std::nullopt;
    EXPECT_EQ(parseSyncPushStatus(text), c.expected);

    // Runs the same case through the full parser, so the two entry points cannot drift apart. The
    // key is left out, not set to null, when the case has no text.
    Json object = {{"client_action_id", "a-1"}};
    if (c.text)
        object["status"] = *c.text;
    EXPECT_EQ(parseSyncPushResult(object).status, c.expected);
}

// Several texts share one value, such as accepted with applied and duplicate_replay with noop.
// Matching is case-sensitive: "REJECTED" is treated like any unknown text and gives retryLater,
// not a rejection.
INSTANTIATE_TEST_SUITE_P(
    Table,
    SyncPushStatusTest,
    ::testing::Values(StatusCase{"accepted", SyncPushStatus::accepted},
                      StatusCase{"applied", SyncPushStatus::accepted},
                      StatusCase{"accepted_with_server_adjustment", SyncPushStatus::adjusted},
                      StatusCase{"conflict", SyncPushStatus::conflict},
                      StatusCase{"rejected", SyncPushStatus::rejectedValidation},
                      StatusCase{"rejected_validation", SyncPushStatus::rejectedValidation},
                      StatusCase{"rejected_permission", SyncPushStatus::rejectedPermission},
                      StatusCase{"rejected_device_revoked", SyncPushStatus::rejectedDeviceRevoked},
                      StatusCase{"retry_later", SyncPushStatus::retryLater},
                      StatusCase{"duplicate_replay", SyncPushStatus::duplicateReplay},
                      StatusCase{"noop", SyncPushStatus::duplicateReplay},
                      StatusCase{"REJECTED", SyncPushStatus::retryLater},
                      StatusCase{"something_new", SyncPushStatus::retryLater},
                      StatusCase{std::nullopt, SyncPushStatus::retryLater}));

TEST(SyncPushResultTest, ReadsEveryField)
{
    const Json object = {
        {"client_action_id", "  a-1 "},
        {"status", "accepted"},
        {"entity_type", "appointment"},
        {"entity_id", "srv-9"},
        {"server_revision", 42},
        {"server_snapshot", {{"id", "srv-9"}}},
        {"id_map",
         {{{"local_id", "l-1"}, {"server_id", "s-1"}, {"entity_type", "appointment"}},
          {{"local_id", "l-2"}, {"entity_type", "patient"}},
          "not an object",
          {{"local_id", " l-3 "}, {"server_id", "s-3"}, {"entity_type", "patient"}}}},
        {"result_data", {{"balance", 1}}},
        {"http_status", 200},
    };

    // The fallback id must lose here, because the object has a usable client_action_id once its
    // spaces are trimmed.
    const SyncPushResult result = parseSyncPushResult(object, QStringLiteral("fallback"));

    EXPECT_EQ(result.clientActionId, QStringLiteral("a-1"));
    EXPECT_EQ(result.entityType, QStringLiteral("appointment"));
    EXPECT_EQ(result.entityId, QStringLiteral("srv-9"));
    EXPECT_EQ(result.serverRevision, 42);
    EXPECT_EQ(result.serverSnapshot, Json({{"id", "srv-9"}}));
    // Of the four entries, the one without a server_id and the plain string are skipped. The other
    // two keep their order, and " l-3 " is trimmed.
    EXPECT_EQ(result.idMap,
              (QList<SyncIdMapping>{{"l-1", "s-1", "appointment"}, {"l-3", "s-3", "patient"}}));
    EXPECT_FALSE(result.conflict.has_value());
    EXPECT_EQ(result.resultData, Json({{"balance", 1}}));
    // The raw copy keeps what the typed fields drop or tidy up: the untrimmed id, the skipped
    // id_map entries and http_status.
    EXPECT_EQ(json::parse(result.rawJson), object);
}

TEST(SyncPushResultTest, AbsentAndOddValuesTakeTheirDefaults)
{
    // Each key after status holds a value of the wrong type or only blanks. None of them may
    // throw.
    const Json object = {{"status", "accepted"},
                         {"client_action_id", 5},
                         {"entity_type", "  "},
                         {"entity_id", Json::array()},
                         {"server_revision", true},
                         {"server_snapshot", "text"},
                         {"id_map", Json::object()},
                         {"result_data", Json::array()}};

    const SyncPushResult withoutFallback = parseSyncPushResult(object);
    EXPECT_EQ(withoutFallback.clientActionId, QString());
    EXPECT_EQ(withoutFallback.entityType, QStringLiteral("unknown"));
    EXPECT_FALSE(withoutFallback.entityId.has_value());
    EXPECT_FALSE(withoutFallback.serverRevision.has_value());
    // A bad snapshot becomes an empty object, while bad result_data below becomes no value at all,
    // so callers must test the two differently.
    EXPECT_EQ(withoutFallback.serverSnapshot, Json::object());
    EXPECT_TRUE(withoutFallback.idMap.isEmpty());
    EXPECT_FALSE(withoutFallback.resultData.has_value());

    // The number 5 does not count as an id, so the fallback is used; without one the id above
    // stayed empty.
    EXPECT_EQ(parseSyncPushResult(object, QStringLiteral("a-7")).clientActionId,
              QStringLiteral("a-7"));
}

TEST(SyncPushResultTest, ServerRevisionFromNumbersAndTexts)
{
    // Fractions are cut toward zero, so -7.9 gives -7 where rounding down would give -8. Text must
    // be a number as a whole: "12x" yields nothing, not 12.
    const std::pair<Json, std::optional<qint64>> cases[] = {
        {7, 7},
        {7.9, 7},
        {-7.9, -7},
        {"12", 12},
        {"12x", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(json::dump(value));
        EXPECT_EQ(parseSyncPushResult(Json{{"server_revision", value}}).serverRevision, expected);
    }
}

TEST(SyncPushResultTest, RejectionsGetADefaultScopeInTheRawCopy)
{
    // Reads the stored text back as JSON, so the checks see what a later reader of rawJson would
    // see.
    const auto raw = [](const Json &object) {
        return json::parse(parseSyncPushResult(object).rawJson);
    };
    EXPECT_EQ(raw(Json{{"status", "rejected_permission"}})["rejection_scope"], "domain_payload");
    EXPECT_EQ(raw(Json{{"status", "rejected"}})["rejection_scope"], "domain_payload");
    // A scope sent by the server wins over the default.
    EXPECT_EQ(raw(Json{{"status", "rejected_validation"},
                       {"rejection_scope", "batch"}})["rejection_scope"],
              "batch");
    // contains is used because the key must be absent, not merely null, for an answer that is no
    // rejection.
    EXPECT_FALSE(raw(Json{{"status", "conflict"}}).contains("rejection_scope"));
}

TEST(SyncPushResultTest, StatusThatIsNotTextIsAMalformedAnswer)
{
    // An unknown text falls back to retryLater, but a number in the same place must raise an error
    // naming the key.
    try {
        parseSyncPushResult(Json{{"status", 3}});
        ADD_FAILURE() << "a numeric status was accepted";
    } catch (const json::JsonError &error) {
        EXPECT_EQ(error.field(), "status");
    }
}

TEST(SyncPushResultTest, ConflictIsReadFromEitherKey)
{
    const Json conflict = {{"conflict_id", " c-1 "},
                           {"type", "slot_taken"},
                           {"severity", "high"},
                           {"local_snapshot", {{"a", 1}}},
                           {"server_snapshot", "not an object"},
                           {"resolution_options", {{{"key", "keep_server"}}}}};
    // The values follow the field order of the draft: the trimmed id, type, severity, local
    // snapshot, server snapshot and options. The last three are compact JSON text compared
    // character by character, and the server snapshot that was no object becomes {}.
    const SyncConflictDraft expected{
        "c-1", "slot_taken", "high", R"({"a":1})", "{}", R"([{"key":"keep_server"}])"};

    EXPECT_EQ(parseSyncPushResult(Json{{"status", "conflict"}, {"conflict", conflict}}).conflict,
              expected);
    // A null under conflict counts as absent, so the reader moves on to conflict_details.
    EXPECT_EQ(
        parseSyncPushResult(
            Json{{"status", "conflict"}, {"conflict", nullptr}, {"conflict_details", conflict}})
            .conflict,
        expected);

    // Missing options are tolerated and become an empty list, but a missing severity discards the
    // conflict as a whole.
    Json withoutOptions = conflict;
    withoutOptions.erase("resolution_options");
    EXPECT_EQ(parseSyncConflict(withoutOptions)->resolutionOptionsJson, QStringLiteral("[]"));
    Json withoutSeverity = conflict;
    withoutSeverity.erase("severity");
    EXPECT_FALSE(parseSyncConflict(withoutSeverity).has_value());
}

}  // namespace
}  // namespace navira
