#pragma once

#include "foundation/http/interceptor.h"

#include <QObject>

#include <memory>

namespace navira {

// Whether the clinic server answered the shared client's latest request. Every exchange of the
// client reports here as it ends, so the desk stops calling itself online at the first request
// that does not reach the server, not only when a whole sync run has given up.
class ServerReachability : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void report(bool reached) { emit answered(reached); }

signals:
    // `reached`: the server answered with a status below 500; false: the request timed out, the
    // connection failed or the exchange broke off. Server errors (500 and above) and cancelled
    // requests report nothing.
    void answered(bool reached);
};

// A failure that says the server was not reached: a time-out, a failed or dropped connection,
// or an exchange that broke off. A certificate failure is never one.
bool isUnreachedServerError(const http::HttpError &error);

// Reports every exchange of the client it is added to; changes nothing.
class ServerReachabilityInterceptor final : public http::Interceptor
{
public:
    static inline const QString kName = QStringLiteral("ServerReachabilityInterceptor");

    explicit ServerReachabilityInterceptor(std::shared_ptr<ServerReachability> reachability);

    QString name() const override { return kName; }
    QCoro::Task<void> onResponse(const http::Request &request, http::Response &response) override;
    QCoro::Task<std::optional<http::Response>> onError(http::HttpError &error) override;

private:
    std::shared_ptr<ServerReachability> m_reachability;
};

}  // namespace navira
