/*
 * Gives the base hooks empty coroutine bodies: co_return makes each one a coroutine, and nullopt
 * leaves the error unresolved.
 */
#include "foundation/http/interceptor.h"

namespace navira::http {

Interceptor::~Interceptor() = default;

QCoro::Task<void> Interceptor::onRequest(Request &)
{
    co_return;
}

QCoro::Task<void> Interceptor::onResponse(const Request &, Response &)
{
    co_return;
}

QCoro::Task<std::optional<Response>> Interceptor::onError(HttpError &)
{
    co_return std::nullopt;
}

}  // namespace navira::http
