/*
 * Runs a fake clinic server inside the test process and speaks to it over real HTTP, so protocol
 * tests see answers as a desk would. SetUp ties the clinic to a clock the test moves, starts the
 * server and then opens a client on the port it was given. The header builders, signIn and
 * setUpWorkstation produce the credentials later calls need, in that order: tokens first, then a
 * device id. The remaining functions only build paths and JSON bodies; requests go out through
 * call.
 */
#include "clinic_client.h"

namespace navira::test::testing {

void FakeClinicTest::SetUp()
{
    // A fixed Tuesday noon in Tehran keeps the seeded calendar the same in every run.
    m_nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                  clinicWallTime(std::chrono::sys_days(std::chrono::year(2026) / 12 / 15), 12 * 60)
                      .time_since_epoch())
                  .count();
    // Options other than the clock keep their defaults; signIn sends kDemoPassword and relies on
    // that.
    FakeClinicOptions options;
    // Handlers call this on the server's threads while the test may call advance, which is why
    // m_nowMs is atomic.
    options.clock = [this] {
        return now();
    };
    clinic = std::make_unique<FakeClinic>(server, options);
    ASSERT_TRUE(server.start());
    // The port is known only once start has picked a free one, so the client comes last.
    m_http = std::make_unique<httplib::Client>("127.0.0.1", server.port());
    m_http->set_keep_alive(false);
}

void FakeClinicTest::TearDown()
{
    // The client goes first, then stop waits for the server's threads. Members die in reverse
    // order, m_nowMs before clinic, so no handler may still be reading the clock after this.
    m_http.reset();
    server.stop();
}

ClinicReply FakeClinicTest::call(const std::string &method,
                                 const std::string &path,
                                 const httplib::Headers &headers,
                                 const std::string &body)
{
    // Anything but "GET" is sent as a POST, and a GET ignores body.
    httplib::Result result = method == "GET"
                                 ? m_http->Get(path, headers)
                                 : m_http->Post(path, headers, body, "application/json");
    // Without an answer the reply keeps status 0 and a null body; data() would throw on that, so
    // tests of a dropped connection read status alone.
    ClinicReply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    // With exceptions off, a body that is not JSON becomes a discarded value instead of ending the
    // test.
    reply.body = Json::parse(result->body, nullptr, false);
    reply.requestId = result->get_header_value("X-Request-Id");
    return reply;
}

httplib::Headers FakeClinicTest::signInHeaders()
{
    return {{"X-Client-Type", "desktop_windows"}, {"X-App-Version", "2.0.0+8"}};
}

httplib::Headers FakeClinicTest::deskHeaders(const std::string &token,
                                             const std::string &deviceId) const
{
    return {{"X-Client-Type", "desktop_windows"},
            {"X-App-Version", "2.0.0+8"},
            {"Authorization", "Bearer " + token},
            {"X-Clinic-ID", clinic->clinicId()},
            {"X-Device-Id", deviceId}};
}

std::pair<std::string, std::string> FakeClinicTest::signIn(const DemoAccount &account)
{
    httplib::Headers headers = signInHeaders();
    // The counter gives each sign-in of a test its own key: "desk-pw-1-1", then "desk-pw-1-2".
    headers.emplace("Idempotency-Key", "desk-pw-1-" + std::to_string(++m_keys));
    const ClinicReply reply = post("/v1/auth",
                                   headers,
                                   {{"action", "login"},
                                    {"method", "password"},
                                    {"identifier", account.phone},
                                    {"password", kDemoPassword}});
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(reply.status, 200);
    const Json &tokens = reply.data()["tokens"];
    return {tokens.value("access_token", ""), tokens.value("refresh_token", "")};
}

std::pair<std::string, std::string> FakeClinicTest::setUpWorkstation(const DemoAccount &account)
{
    const std::string token = signIn(account).first;
    httplib::Headers headers = signInHeaders();
    headers.emplace("Authorization", "Bearer " + token);
    const ClinicReply device = post("/v1/auth/devices",
                                    headers,
                                    {{"device_token", "installation-1"},
                                     {"platform", "WINDOWS_DESKTOP"},
                                     {"device_name", "reception-1"},
                                     {"app_version", "2.0.0+8"},
                                     {"os_version", "windows"},
                                     {"locale", "fa-IR"},
                                     {"is_jailbroken_reported", false},
                                     {"push_enabled", false}});
    EXPECT_EQ(device.status, 200);
    return {token, device.data().value("id", "")};
}

Json FakeClinicTest::bootstrapRequest(std::size_t location) const
{
    // Days are cut at UTC midnight. At the starting clock the window runs from 2026-12-14 to
    // 2026-12-30, and the index to 2027-03-15.
    const std::chrono::sys_days today = std::chrono::floor<std::chrono::days>(now());
    const auto at = [&](int days) {
        return formatServerInstant(ServerInstant(today + std::chrono::days(days)));
    };
    return Json{{"clinic_id", clinic->clinicId()},
                {"location_id", clinic->locationId(location)},
                {"scope", "reception_v1"},
                {"cache_policy",
                 {{"appointments_from", at(-1)},
                  {"appointments_to", at(15)},
                  {"appointment_index_to", at(90)},
                  {"recent_patient_limit", 300}}},
                {"client_schema_version", 1}};
}

std::string FakeClinicTest::deltaPath(const std::string &cursor,
                                      const std::string &scope,
                                      const std::string &pageToken) const
{
    // Values are joined as they are, without percent-encoding, so callers pass only characters a
    // query can carry.
    std::string path = "/v1/desktop/offline/delta?clinic_id=" + clinic->clinicId()
                       + "&location_id=" + clinic->locationId() + "&scope=" + scope
                       + "&cursor=" + cursor + "&limit=200";
    if (!pageToken.empty())
        path += "&page_token=" + pageToken;
    return path;
}

Json FakeClinicTest::pushBody(const std::string &deviceId, const Json &actions) const
{
    return Json{{"clinic_id", clinic->clinicId()},
                {"location_id", clinic->locationId()},
                {"device_id", deviceId},
                {"sent_at_local", formatServerInstant(now())},
                {"actions", actions}};
}

Json bookingAction(const std::string &clientActionId, const Json &slot, const Json &patient)
{
    // One id yields the rest: "a1" becomes entity "local-a1" and key "key-a1". The time is given
    // only through time_slot_id.
    return Json{{"client_action_id", clientActionId},
                {"action_type", "CreateAppointment"},
                {"entity_type", "appointment"},
                {"entity_id", "local-" + clientActionId},
                {"contract_version", 1},
                {"base_entity_version", "1"},
                {"created_at_local", "2026-12-15T08:00:00.000Z"},
                {"idempotency_key", "key-" + clientActionId},
                {"depends_on_action_ids", Json::array()},
                {"payload",
                 {{"patient_id", patient["id"]},
                  {"location_id", slot["location_id"]},
                  {"therapist_profile_id", slot["therapist_profile_id"]},
                  {"type", "IN_PERSON"},
                  {"is_evaluation", false},
                  {"base_price", 450000},
                  {"client_generated_slot", false},
                  {"time_slot_id", slot["id"]}}}};
}

}  // namespace navira::test::testing
