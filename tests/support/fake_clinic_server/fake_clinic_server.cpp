#include "support/fake_clinic_server/fake_clinic_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <thread>

namespace navira::test {

namespace {

// The size check comes first because the three-iterator std::equal would read past a shorter b.
// The casts matter because std::tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x))
                      == std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns the remote port and sets localPort, both in host byte order. Descriptors that are not
// connected IPv4 sockets, such as files or the listening socket, give -1 and leave localPort
// untouched.
int peerPortOf(int fd, int &localPort)
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLength = sizeof(local);
    socklen_t peerLength = sizeof(peer);
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0
        || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0
        || local.ss_family != AF_INET || peer.ss_family != AF_INET) {
        return -1;
    }
    localPort = ntohs(reinterpret_cast<sockaddr_in *>(&local)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in *>(&peer)->sin_port);
}

// cpp-httplib gives handlers no access to their socket. The connection is found among the
// process's descriptors by its two ports (unique while its handler runs) and shut down, so the
// client sees the connection end without a byte of an answer.
void shutDownConnection(int serverPort, int remotePort)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which parse to no number, and the descriptor that opendir itself
        // holds.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir))
            continue;
        int localPort = -1;
        // The call must stay left of the comparison, since it fills localPort. The direction
        // matters when the client lives in the same process: with server port 8080 and client port
        // 50000, the server's end has local 8080 and peer 50000, the client's end the reverse. The
        // descriptor is shut down but not closed, because it still belongs to cpp-httplib.
        if (peerPortOf(static_cast<int>(fd), localPort) == remotePort && localPort == serverPort) {
            ::shutdown(static_cast<int>(fd), SHUT_RDWR);
            break;
        }
    }
    ::closedir(dir);
}

}  // namespace

// When a header was sent more than once, the first in the list wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::param(const std::string &name) const
{
    const auto it = params.find(name);
    if (it == params.end())
        return std::nullopt;
    return it->second;
}

CannedReply CannedReply::json(int status, const Json &body)
{
    CannedReply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

// Wraps the value in the success envelope: {"status": "ok"} goes out as {"data": {"status":
// "ok"}}. The status comes last here, unlike in json().
CannedReply CannedReply::data(const Json &data, int status)
{
    Json body = Json::object();
    body["data"] = data;
    return json(status, body);
}

CannedReply CannedReply::apiError(int status,
                                  const std::string &code,
                                  const std::string &message,
                                  Json details,
                                  const std::string &requestId)
{
    Json error = Json::object();
    error["code"] = code;
    error["message"] = message;
    error["details"] = std::move(details);
    error["request_id"] = requestId;
    Json body = Json::object();
    body["error"] = std::move(error);
    return json(status, body);
}

// The status and body keep their defaults, as serve() closes the connection before it reads them.
// A delayBeforeHeaders set on the result is still waited out first.
CannedReply CannedReply::dropped()
{
    CannedReply reply;
    reply.dropConnection = true;
    return reply;
}

struct FakeClinicServer::Impl
{
    struct Route
    {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    httplib::Server server;
    std::thread thread;
    // Atomic because handler threads and callers read the port without taking the mutex.
    std::atomic<int> port{0};
    std::atomic<bool> running{false};

    // Guards stopping, routes, log and nextRequestId. It is not held while a route's handler runs.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<Route> routes;
    std::vector<RecordedRequest> log;
    int nextRequestId = 1;

    // Waits for the delay, or less when the server stops. Returns false when stopping.
    bool pause(std::chrono::milliseconds delay)
    {
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value, hence the negation. A pause begun after stop()
        // has set the flag returns false at once, and the lock is released during the wait so
        // other requests go on.
        return !wake.wait_for(lock, delay, [this] { return stopping; });
    }

    CannedReply answerFor(const RecordedRequest &request)
    {
        // Copied out of the table so it can run after the lock is released: a handler may then
        // call route() or requests() without deadlock, and a blocked one holds up no other
        // request's lookup.
        Handler handler;
        int requestId = 0;
        {
            std::lock_guard lock(mutex);
            // Logged before the handler runs, so requests that are held, dropped or unmatched are
            // in the log too.
            log.push_back(request);
            requestId = nextRequestId++;
            // Searched from the newest route back, so a test can override an earlier one,
            // including the health route from the constructor. regex_match needs the whole path:
            // "/v1/health" does not match "/v1/health/x".
            for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
                if (it->method == request.method && std::regex_match(request.path, it->pattern)) {
                    handler = it->handler;
                    break;
                }
            }
        }
        if (handler)
            return handler(request);
        return CannedReply::apiError(404,
                                     "NOT_FOUND",
                                     "No route for " + request.method + " " + request.path,
                                     Json::object(),
                                     "req-" + std::to_string(requestId));
    }

    void serve(const httplib::Request &in, httplib::Response &out)
    {
        RecordedRequest request;
        request.method = in.method;
        request.path = in.path;
        // The raw query text, still percent-encoded, is only in the target; params holds the
        // decoded values.
        if (const auto mark = in.target.find('?'); mark != std::string::npos)
            request.query = in.target.substr(mark + 1);
        request.params.insert(in.params.begin(), in.params.end());
        for (const auto &[name, value] : in.headers) {
            // cpp-httplib adds these itself; they were not sent.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR"
                || name == "LOCAL_PORT") {
                continue;
            }
            request.headers.emplace_back(name, value);
        }
        request.body = in.body;

        const CannedReply reply = answerFor(request);
        // When stop() cuts the delay short, the client gets a closed connection instead of an
        // early answer.
        if (reply.delayBeforeHeaders.count() > 0 && !pause(reply.delayBeforeHeaders)) {
            shutDownConnection(port, in.remote_port);
            return;
        }
        if (reply.dropConnection) {
            shutDownConnection(port, in.remote_port);
            return;
        }
        out.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            out.set_header(name, value);
        if (reply.dripInterval.count() > 0) {
            // Copied because the provider runs after serve() has returned and reply is gone.
            const std::string body = reply.body;
            const std::chrono::milliseconds interval = reply.dripInterval;
            // At least one byte, or the offset would never advance. A 10-byte body in pieces of 4
            // goes out as 4, 4 and 2 bytes, with a pause before the second and third. When
            // stopping, the provider returns false and the body ends short of its announced
            // length.
            const std::size_t piece = std::max<std::size_t>(reply.dripBytes, 1);
            out.set_content_provider(body.size(),
                                     reply.contentType,
                                     [this, body, interval, piece](
                                         std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                         if (offset > 0 && !pause(interval))
                                             return false;
                                         return sink.write(body.data() + offset,
                                                           std::min(piece, body.size() - offset));
                                     });
            return;
        }
        // A body under two bytes has no middle to pause in, so it is sent whole.
        if (reply.delayMidBody.count() <= 0 || reply.body.size() < 2) {
            out.set_content(reply.body, reply.contentType);
            return;
        }
        const std::string body = reply.body;
        const std::chrono::milliseconds delay = reply.delayMidBody;
        out.set_content_provider(
            body.size(),
            reply.contentType,
            [this, body, delay](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                // For 7 bytes, half is 3: the first call sends 3 bytes, the next one pauses and
                // sends the other 4.
                const std::size_t half = body.size() / 2;
                if (offset < half)
                    return sink.write(body.data() + offset, half - offset);
                if (!pause(delay))
                    return false;
                return sink.write(body.data() + offset, body.size() - offset);
            });
    }
};

FakeClinicServer::FakeClinicServer() : m_impl(std::make_unique<Impl>())
{
    const auto handler = [impl = m_impl.get()](const httplib::Request &in, httplib::Response &out) {
        impl->serve(in, out);
    };
    const std::string everything = "(.*)";
    m_impl->server.Get(everything, handler);
    m_impl->server.Post(everything, handler);
    m_impl->server.Put(everything, handler);
    m_impl->server.Patch(everything, handler);
    m_impl->server.Delete(everything, handler);
    m_impl->server.Options(everything, handler);
    // In seconds: how long an idle kept-open connection may occupy a worker thread.
    m_impl->server.set_keep_alive_timeout(1);

    route("GET", "/v1/health", CannedReply::data({{"status", "ok"}}));
}

FakeClinicServer::~FakeClinicServer()
{
    stop();
}

// Port 0 takes any free port. Returns false when the bind fails, and true without rebinding when
// already running, whatever port is asked for.
bool FakeClinicServer::start(int port)
{
    if (m_impl->running)
        return true;
    {
        std::lock_guard lock(m_impl->mutex);
        // Reset for a start after a stop(); otherwise every pause would end at once.
        m_impl->stopping = false;
    }
    int bound = -1;
    if (port == 0)
        bound = m_impl->server.bind_to_any_port("127.0.0.1");
    else if (m_impl->server.bind_to_port("127.0.0.1", port))
        bound = port;
    if (bound <= 0)
        return false;
    m_impl->port = bound;
    m_impl->running = true;
    // The socket already listens, so clients may connect before the accept loop starts.
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->server.listen_after_bind(); });
    // stop() only reaches an accept loop that has started; wait for it (bounded).
    for (int i = 0; i < 5000 && !m_impl->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The flag is set under the mutex so a pause about to sleep cannot miss it, and the waiters are
// woken before the join, which would otherwise last as long as their delays. Routes and log are
// kept; a second call does nothing.
void FakeClinicServer::stop()
{
    if (!m_impl->running)
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    m_impl->running = false;
}

bool FakeClinicServer::isRunning() const
{
    return m_impl->running;
}

// 0 before the first successful start; after stop() it keeps the last bound port.
int FakeClinicServer::port() const
{
    return m_impl->port;
}

std::string FakeClinicServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_impl->port.load());
}

void FakeClinicServer::route(const std::string &method,
                             const std::string &pathPattern,
                             CannedReply reply)
{
    route(method, pathPattern, [reply](const RecordedRequest &) { return reply; });
}

// May be called while the server runs and applies from the next lookup. An invalid pattern throws
// std::regex_error and adds nothing.
void FakeClinicServer::route(const std::string &method,
                             const std::string &pathPattern,
                             Handler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.push_back({method, std::regex(pathPattern), std::move(handler)});
}

// Returns a copy, so later requests do not change what the caller holds.
std::vector<RecordedRequest> FakeClinicServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->log;
}

std::size_t FakeClinicServer::requestCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->log.size();
}

// The request id counter is not reset, so ids in 404 answers keep rising.
void FakeClinicServer::clearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->log.clear();
}

}  // namespace navira::test
