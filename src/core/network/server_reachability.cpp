/*
 * Turns the outcome of each exchange into a reached or not-reached report, and stays silent when
 * the outcome settles neither.
 */
#include "core/network/server_reachability.h"

namespace navira {

namespace {

constexpr int kFirstServerErrorStatus = 500;

}  // namespace

bool isUnreachedServerError(const http::HttpError &error)
{
    return error.isTimeout() || error.isConnectionFailure()
           || error.kind() == http::HttpErrorKind::Protocol;
}

ServerReachabilityInterceptor::ServerReachabilityInterceptor(
    std::shared_ptr<ServerReachability> reachability)
    : m_reachability(std::move(reachability))
{}

QCoro::Task<void> ServerReachabilityInterceptor::onResponse(const http::Request &, http::Response &)
{
    m_reachability->report(true);
    co_return;
}

QCoro::Task<std::optional<http::Response>> ServerReachabilityInterceptor::onError(
    http::HttpError &error)
{
    // A 404 takes the second branch and counts as reached, since something answered. A 503, or a
    // failure that is neither unreached nor an HTTP status, matches no branch and reports nothing.
    if (isUnreachedServerError(error))
        m_reachability->report(false);
    else if (error.kind() == http::HttpErrorKind::HttpStatus
             && error.status() < kFirstServerErrorStatus)
        m_reachability->report(true);
    co_return std::nullopt;
}

}  // namespace navira
