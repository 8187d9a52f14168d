/*
 * Tests the JSON exchanged with the server when a desktop starts up, pages through changes,
 * registers itself and settles a conflict. Reading tests start from a small valid object, pass it
 * to a fromJson function and compare the typed result, or break one key at a time and expect a
 * JsonError that names that key. Writing tests compare whole toJson objects, so a missing or extra
 * key fails just as a wrong value does. Between them they fix which malformed input throws and
 * which falls back to an empty value.
 */
#include "core/connection/desktop_wire_models.h"

#include <gtest/gtest.h>

#include <string>

namespace navira {
namespace {

using Json = json::Json;

// This is 2027-01-15T08:00:00Z, 32 days after the server_time in the sample objects, so mixing up
// receive time and server time would show in the equality checks.
const Instant kReceived = Instant::fromUnixSeconds(1'800'000'000);

// Returned by value, so a test can alter its own copy. The numeric clinic_member_id matters: the
// reading test uses it to check the conversion to text.
Json validPackage()
{
    return {{"server_time", "2026-12-14T08:00:00Z"},
            {"sync_contract_version", "1"},
            {"cursor", "cur-1"},
            {"device_policy", {{"max_offline_hours", 72}}},
            {"permission_snapshot",
             {{"user_id", "u-1"}, {"role", "RECEPTIONIST"}, {"clinic_member_id", 12}}},
            {"reference_data", {{"clinic", {{"id", "c-1"}}}, {"location", {{"id", "l-1"}}}}},
            {"data", {{"patients", Json::array()}}},
            {"availability_scope", {{"from_at", "2026-12-13T00:00:00Z"}}}};
}

// Leaves out has_more, page_token, upserts and deletes, so a test sees the default of whichever of
// them it does not add.
Json validPage()
{
    return {{"server_time", "2026-12-14T08:00:00.250Z"},
            {"from_cursor", "cur-1"},
            {"to_cursor", "cur-2"}};
}

// The object with `key` removed (for a null `value`) or set to `value`.
Json withKeyBroken(Json object, const char *key, const Json &value)
{
    // Null is the marker for removal, so this helper cannot build a key that is present with a
    // JSON null.
    if (value.is_null())
        object.erase(key);
    else
        object[key] = value;
    return object;
}

// Runs `parse` and expects a parse error that names `key`.
template<typename Parse>
void expectParseErrorNaming(Parse parse, const std::string &key)
{
    // The error is caught by hand because its field has to be inspected. An exception of another
    // type passes through and GoogleTest reports it as a failure of the running test.
    try {
        parse();
        // ADD_FAILURE is not fatal, so a loop over broken keys goes on to the next case.
        ADD_FAILURE() << "no parse error for " << key;
    } catch (const json::JsonError &error) {
        EXPECT_EQ(error.field(), key);
    }
}

// The window is counted in whole days from 2026-12-14T00:00Z, not from the clock's 00:30. One day
// back gives 13 December, 15 days on gives 29 December and 90 days on gives 14 March 2027.
// Counting from the raw time would leave 00:30 in the bounds.
TEST(DesktopCachePolicyTest, WindowStartsFromMidnightUtcOfToday)
{
    // 00:30 UTC on 14 December 2026.
    const ManualClock clock(Instant::parseIso(u"2026-12-14T00:30:00Z").value());

    const DesktopBootstrapRequest request = DesktopBootstrapRequest::defaultReception(
        QStringLiteral("c-1"), QStringLiteral("l-1"), clock);

    const Json expected = {{"clinic_id", "c-1"},
                           {"location_id", "l-1"},
                           {"scope", "reception_v1"},
                           {"cache_policy",
                            {{"appointments_from", "2026-12-13T00:00:00.000Z"},
                             {"appointments_to", "2026-12-29T00:00:00.000Z"},
                             {"appointment_index_to", "2027-03-14T00:00:00.000Z"},
                             {"recent_patient_limit", 300}}},
                           {"client_schema_version", 1}};
    EXPECT_EQ(request.toJson(), expected);
}

TEST(DesktopWireModelsTest, BootstrapPackageReadsAndDerives)
{
    const DesktopBootstrapPackage package
        = DesktopBootstrapPackage::fromJson(validPackage(), kReceived);

    // parseIso yields an optional, and an empty one never equals a plain Instant, so an unreadable
    // text would fail here.
    EXPECT_EQ(package.serverTime, Instant::parseIso(u"2026-12-14T08:00:00Z"));
    EXPECT_EQ(package.receivedAt, kReceived);
    EXPECT_EQ(package.cursor, QStringLiteral("cur-1"));
    EXPECT_EQ(package.clinic(), Json({{"id", "c-1"}}));
    EXPECT_EQ(package.location(), Json({{"id", "l-1"}}));
    EXPECT_EQ(package.userId(), QStringLiteral("u-1"));
    EXPECT_EQ(package.role(), QStringLiteral("RECEPTIONIST"));
    // The sample holds the number 12, which the accessor must give back as text.
    EXPECT_EQ(package.clinicMemberId(), QStringLiteral("12"));
    // Parsing the text again before comparing keeps spacing and key order out of the check.
    EXPECT_EQ(json::parse(package.devicePolicyJson()), Json({{"max_offline_hours", 72}}));

    // Sections of the wrong JSON type do not stop the parse. Both reference objects and the
    // permissions come back as empty objects, and the user id that would come from them is empty.
    Json odd = validPackage();
    odd["reference_data"] = "not an object";
    odd["permission_snapshot"] = Json::array();
    const auto oddPackage = DesktopBootstrapPackage::fromJson(odd, kReceived);
    EXPECT_EQ(oddPackage.clinic(), Json::object());
    EXPECT_EQ(oddPackage.location(), Json::object());
    EXPECT_EQ(oddPackage.permissionsJson(), QStringLiteral("{}"));
    EXPECT_EQ(oddPackage.userId(), QString());
}

TEST(DesktopWireModelsTest, BootstrapPackageRequiredKeys)
{
    // Covers an absent key, a text that is no timestamp and a number where text is needed. One key
    // is broken per case, so the error can only be about that key.
    const std::pair<const char *, Json> broken[] = {
        {"server_time", nullptr},
        {"server_time", "yesterday"},
        {"sync_contract_version", 1},
        {"cursor", nullptr},
    };
    for (const auto &[key, value] : broken) {
        const Json package = withKeyBroken(validPackage(), key, value);
        expectParseErrorNaming([&] { DesktopBootstrapPackage::fromJson(package, kReceived); }, key);
    }
}

TEST(DesktopWireModelsTest, DeltaPageDefaultsAndTombstones)
{
    Json page = validPage();
    // The bare 7 is not an object and is dropped without an error, so three entries give two
    // tombstones and the appointment moves from index 2 to index 1.
    page["deletes"] = {
        {{"entity_type", "patient"}, {"entity_id", "p-1"}, {"deleted_at", "2026-12-14T07:00:00Z"}},
        7,
        {{"entity_type", "appointment"},
         {"entity_id", "a-1"},
         {"deleted_at", "2026-12-14T07:30:00Z"},
         {"reason", "cancelled"}}};

    const DesktopDeltaPackage delta = DesktopDeltaPackage::fromJson(page, kReceived);

    EXPECT_FALSE(delta.hasMore);
    EXPECT_FALSE(delta.pageToken.has_value());
    EXPECT_EQ(delta.toCursor, QStringLiteral("cur-2"));
    EXPECT_EQ(delta.upserts, Json::object());
    // Fatal on purpose of the indexing below, which needs both elements to exist.
    ASSERT_EQ(delta.deletes.size(), 2);
    EXPECT_EQ(delta.deletes[0].entityId, QStringLiteral("p-1"));
    EXPECT_EQ(delta.deletes[1].deletedAt, Instant::parseIso(u"2026-12-14T07:30:00Z"));

    Json more = validPage();
    more["has_more"] = true;
    more["page_token"] = "t-2";
    const auto next = DesktopDeltaPackage::fromJson(more, kReceived);
    EXPECT_TRUE(next.hasMore);
    EXPECT_EQ(next.pageToken, QStringLiteral("t-2"));
}

TEST(DesktopWireModelsTest, DeltaPageRequiredAndTypedKeys)
{
    // has_more and page_token may be absent, but when present they must have the right type: "yes"
    // is not taken as true.
    const std::pair<const char *, Json> broken[]
        = {{"to_cursor", nullptr}, {"from_cursor", 3}, {"has_more", "yes"}, {"page_token", 5}};
    for (const auto &[key, value] : broken) {
        const Json page = withKeyBroken(validPage(), key, value);
        expectParseErrorNaming([&] { DesktopDeltaPackage::fromJson(page, kReceived); }, key);
    }

    // Unlike a list entry that is no object, a tombstone object lacking its entity_id is an error.
    const Json tombstone = {{"entity_type", "patient"}, {"deleted_at", "2026-12-14T07:00:00Z"}};
    expectParseErrorNaming([&] { DesktopTombstone::fromJson(tombstone); }, "entity_id");
    // With entity_id filled in, the numeric reason is the only thing left to complain about.
    Json withReason = tombstone;
    withReason["entity_id"] = "p-1";
    withReason["reason"] = 4;
    expectParseErrorNaming([&] { DesktopTombstone::fromJson(withReason); }, "reason");
}

TEST(DesktopWireModelsTest, RegistrationAndResolutionRequests)
{
    // The caller supplies the installation id, device name and version; the other five values in
    // the expected object are fixed by the function.
    const auto registration = defaultDeviceRegistrationRequest(
        QStringLiteral("inst-1"), QStringLiteral("front-desk-pc"), "2.0.0+8");
    EXPECT_EQ(registration.toJson(),
              Json({{"device_token", "inst-1"},
                    {"platform", "WINDOWS_DESKTOP"},
                    {"device_name", "front-desk-pc"},
                    {"app_version", "2.0.0+8"},
                    {"os_version", "windows"},
                    {"locale", "fa-IR"},
                    {"is_jailbroken_reported", false},
                    {"push_enabled", false}}));

    DesktopConflictResolutionRequest resolution{QStringLiteral("a-1"),
                                                QStringLiteral("keep_server"),
                                                QStringLiteral("server_wins"),
                                                std::nullopt};
    EXPECT_EQ(resolution.toJson(),
              Json({{"client_action_id", "a-1"},
                    {"resolution", {{"key", "keep_server"}, {"strategy", "server_wins"}}}}));
    // While reason was empty its key was left out altogether; once set, it appears inside the
    // nested resolution object.
    resolution.reason = QStringLiteral("patient called");
    EXPECT_EQ(resolution.toJson()["resolution"]["reason"], "patient called");
}

TEST(DesktopWireModelsTest, RegisteredDeviceNeedsATextId)
{
    EXPECT_EQ(RegisteredDesktopDevice::fromJson(Json{{"id", "dev-1"}, {"is_active", true}}).id,
              QStringLiteral("dev-1"));
    // A numeric id is refused here, whereas the numeric clinic_member_id above is converted.
    expectParseErrorNaming([] { RegisteredDesktopDevice::fromJson(Json{{"id", 9}}); }, "id");
    expectParseErrorNaming(
        [] {
            RegisteredDesktopDevice::fromJson(Json{{"id", "d"}, {"is_active", "yes"}});
        },
        "is_active");
}

}  // namespace
}  // namespace navira
