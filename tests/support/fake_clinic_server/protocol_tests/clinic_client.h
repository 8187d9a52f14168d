#pragma once

#include "support/fake_clinic_server/fake_clinic.h"
#include "support/fake_clinic_server/fake_clinic_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace navira::test::testing {

using Json = nlohmann::ordered_json;

// One answer as the desk would see it.
struct ClinicReply
{
    int status = 0;  // 0 when the connection ended without an answer
    Json body;
    std::string requestId;  // the X-Request-Id header

    const Json &data() const { return body["data"]; }
    std::string errorCode() const { return body["error"].value("code", ""); }
};

// The demo clinic on a free port, a small HTTP client, and a clock the test moves.
class FakeClinicTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ServerInstant now() const { return ServerInstant(std::chrono::milliseconds(m_nowMs.load())); }
    void advance(std::chrono::seconds by) { m_nowMs += std::chrono::milliseconds(by).count(); }

    ClinicReply call(const std::string &method,
                     const std::string &path,
                     const httplib::Headers &headers,
                     const std::string &body = {});
    ClinicReply post(const std::string &path, const httplib::Headers &headers, const Json &body)
    {
        return call("POST", path, headers, body.dump());
    }

    static httplib::Headers signInHeaders();
    // The headers of an offline-sync call.
    httplib::Headers deskHeaders(const std::string &token, const std::string &deviceId) const;

    // Signs the account in by password and answers its access and refresh tokens.
    std::pair<std::string, std::string> signIn(const DemoAccount &account);
    // Signs the account in and registers the workstation: the token and the device id.
    std::pair<std::string, std::string> setUpWorkstation(const DemoAccount &account);
    Json bootstrapRequest(std::size_t location = 0) const;
    std::string deltaPath(const std::string &cursor,
                          const std::string &scope = "cold",
                          const std::string &pageToken = {}) const;
    // A push body of the given actions for the first location.
    Json pushBody(const std::string &deviceId, const Json &actions) const;

    FakeClinicServer server;
    std::unique_ptr<FakeClinic> clinic;

private:
    std::atomic<long long> m_nowMs{0};
    std::unique_ptr<httplib::Client> m_http;
    int m_keys = 0;
};

// A booking action for a free slot of the demo clinic.
Json bookingAction(const std::string &clientActionId, const Json &slot, const Json &patient);

}  // namespace navira::test::testing
