#pragma once

#include "foundation/json/json.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace navira::test {

// One request as the fake server saw it.
struct RecordedRequest
{
    std::string method;
    std::string path;
    std::string query;  // as sent, still percent-encoded, without the '?'
    std::multimap<std::string, std::string> params;  // the query, decoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Case-insensitive; the first field of that name.
    std::optional<std::string> header(std::string_view name) const;
    // The first value of a query parameter.
    std::optional<std::string> param(const std::string &name) const;
};

// What a route answers, and how.
struct CannedReply
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "application/json";
    // Wait this long before sending anything.
    std::chrono::milliseconds delayBeforeHeaders{0};
    // Send the headers and the first half of the body, then wait this long before the rest.
    std::chrono::milliseconds delayMidBody{0};
    // Send the headers, then the body `dripBytes` at a time with this pause before each piece
    // (a server that never stalls long enough for an idle time-out but never finishes either).
    std::chrono::milliseconds dripInterval{0};
    std::size_t dripBytes = 8;
    // Close the connection without sending a byte of an answer.
    bool dropConnection = false;

    static CannedReply json(int status, const Json &body);
    // The API's success envelope: {"data": data}.
    static CannedReply data(const Json &data, int status = 200);
    // The API's error envelope: {"error": {"code", "message", "details", "request_id"}}.
    static CannedReply apiError(int status,
                                const std::string &code,
                                const std::string &message,
                                Json details = Json::object(),
                                const std::string &requestId = "req-fake");
    static CannedReply dropped();
};

// A real HTTP/1.1 server on 127.0.0.1 with scripted routes, run on threads of its own.
//
// Routes match the method and the whole path against an ECMAScript regular expression; the
// route added last wins, so a test can override the defaults. Handlers run on the server's
// threads: whatever they share with the test must be thread-safe. Without a matching route the
// answer is 404 in the API's error shape with code "NOT_FOUND". GET /v1/health is routed from
// the start and answers {"data":{"status":"ok"}}.
class FakeClinicServer
{
public:
    using Handler = std::function<CannedReply(const RecordedRequest &)>;

    FakeClinicServer();
    ~FakeClinicServer();

    FakeClinicServer(const FakeClinicServer &) = delete;
    FakeClinicServer &operator=(const FakeClinicServer &) = delete;

    // Binds 127.0.0.1:port (0 picks a free port) and starts serving. False when it cannot bind.
    bool start(int port = 0);
    // Stops accepting, wakes every delayed answer and waits for the server's threads.
    void stop();
    bool isRunning() const;

    int port() const;
    // "http://127.0.0.1:<port>", without a trailing slash.
    std::string baseUrl() const;

    void route(const std::string &method, const std::string &pathPattern, CannedReply reply);
    void route(const std::string &method, const std::string &pathPattern, Handler handler);

    // Safe to call from the test thread while the server runs.
    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace navira::test
