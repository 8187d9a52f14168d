/*
 * Sends three POST calls as coroutines and turns their answers into typed results. Each call
 * builds its request from a wire path and the request model's JSON, sets its headers, awaits the
 * shared access guard and parses what comes back, so nothing is parsed when the guard throws.
 * Parameters are taken by value and so stay alive in the coroutine frame across the wait.
 */
#include "core/connection/desktop_connection_api.h"

#include "core/connection/desktop_access_guard.h"
#include "core/network/api_client.h"
#include "core/network/wire_protocol.h"

namespace navira {

namespace {

constexpr int kConflictVerdictStatus = 409;

}  // namespace

DesktopConnectionApi::DesktopConnectionApi(std::shared_ptr<http::HttpClient> client,
                                           QByteArray appVersion,
                                           std::shared_ptr<const Clock> clock)
    : m_client(std::move(client)), m_appVersion(std::move(appVersion)), m_clock(std::move(clock))
{}

QCoro::Task<DesktopBootstrapPackage> DesktopConnectionApi::bootstrap(
    QString accessToken, QString deviceId, DesktopBootstrapRequest request)
{
    http::Request call = http::Request::post(wire::kOfflineBootstrapPath, request.toJson());
    call.headers
        = wire::desktopHeaders({deviceId, m_appVersion, request.clinicId, {}, accessToken});
    // Has to be applied before the send, which moves the request away.
    allowLargeAnswer(call);
    http::Response response = co_await sendWithAccessGuard(*m_client, std::move(call));
    // The clock is read after the wait, so the package records when the answer arrived, not when
    // the request left.
    co_return DesktopBootstrapPackage::fromAnswer(std::move(response), m_clock->now());
}

QCoro::Task<RegisteredDesktopDevice> DesktopConnectionApi::registerDevice(
    DesktopDeviceRegistrationRequest request, QString accessToken)
{
    http::Request call = http::Request::post(wire::kAuthDevicesPath, request.toJson());
    if (!accessToken.isEmpty()) {
        call.headers.set(wire::kAuthorizationHeader, wire::bearer(accessToken));
        call.headers.set(wire::kClientTypeHeader, wire::kDesktopClientType);
        call.headers.set(wire::kAppVersionHeader, m_appVersion);
    }
    const http::Response response = co_await sendWithAccessGuard(*m_client, std::move(call));
    co_return RegisteredDesktopDevice::fromJson(wire::extractData(response.json));
}

QCoro::Task<SyncPushResult> DesktopConnectionApi::resolveConflict(
    QString clinicId,
    QString conflictId,
    QString deviceId,
    QString idempotencyKey,
    DesktopConflictResolutionRequest request)
{
    http::Request call
        = http::Request::post(wire::conflictResolvePath(conflictId), request.toJson());
    call.query.append({wire::kClinicIdParam, clinicId});
    // The last element is the access token, which bootstrap() fills and this call leaves empty;
    // the idempotency key takes the slot that bootstrap() leaves empty.
    call.headers = wire::desktopHeaders({deviceId, m_appVersion, clinicId, idempotencyKey, {}});
    QList<int> answerStatuses;
    // Naming 409 here lets the conflict verdict come back as a response to parse instead of
    // failing as an error status.
    answerStatuses.append(kConflictVerdictStatus);
    const http::Response response
        = co_await sendWithAccessGuard(*m_client, std::move(call), std::move(answerStatuses));
    co_return parseSyncPushResult(wire::extractData(response.json), request.clientActionId);
}

}  // namespace navira
