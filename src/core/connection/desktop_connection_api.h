#pragma once

#include "core/connection/desktop_wire_models.h"
#include "core/connection/sync_push_result.h"
#include "foundation/http/http_client.h"
#include "foundation/time/clock.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace navira {

// The calls of the offline protocol outside the sync transport: registering the workstation as
// a device, downloading the bootstrap package and resolving a conflict. Every answer, successful
// or not, is first examined for a revoked device or a changed access, which replace it with
// DesktopDeviceRevokedException or DesktopAccessChangedException.
class DesktopConnectionApi
{
public:
    DesktopConnectionApi(std::shared_ptr<http::HttpClient> client,
                         QByteArray appVersion,
                         std::shared_ptr<const Clock> clock);

    // POST the bootstrap request with the desktop headers for the device, the request's clinic
    // and the access token. A malformed package fails with JsonError naming the key.
    QCoro::Task<DesktopBootstrapPackage> bootstrap(QString accessToken,
                                                   QString deviceId,
                                                   DesktopBootstrapRequest request);

    // POST the registration. With a token it sends its own bearer, client type and app version
    // over the client's defaults; with an empty one, the defaults only.
    QCoro::Task<RegisteredDesktopDevice> registerDevice(DesktopDeviceRegistrationRequest request,
                                                        QString accessToken);

    // POST the resolution; a 409 is the server's conflict verdict, read like any answer. The
    // request's client action identifier stands in when the verdict names none.
    QCoro::Task<SyncPushResult> resolveConflict(QString clinicId,
                                                QString conflictId,
                                                QString deviceId,
                                                QString idempotencyKey,
                                                DesktopConflictResolutionRequest request);

private:
    std::shared_ptr<http::HttpClient> m_client;
    QByteArray m_appVersion;
    std::shared_ptr<const Clock> m_clock;
};

}  // namespace navira
