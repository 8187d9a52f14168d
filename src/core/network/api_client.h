#pragma once

#include "core/network/api_session_store.h"
#include "core/network/auth_refresh_interceptor.h"
#include "core/network/server_reachability.h"
#include "foundation/http/http_client.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace navira {

inline constexpr std::chrono::seconds kApiConnectTimeout{12};
inline constexpr std::chrono::seconds kApiReceiveTimeout{30};
// However steadily a server drips its answer, a call ends by then.
inline constexpr std::chrono::seconds kApiReceiveTotalTimeout{120};
// Ordinary answers (sign-in, clinics, a push verdict, a conflict resolution) are small; a
// larger one is refused before it is parsed.
inline constexpr qint64 kApiMaxResponseBytes = 4LL * 1024 * 1024;
// The bootstrap package and delta pages: a clinic's records, within a measured memory budget.
inline constexpr std::chrono::seconds kApiLargeReceiveTotalTimeout{600};
inline constexpr qint64 kApiLargeMaxResponseBytes = 64LL * 1024 * 1024;

// Lets one call take a large answer (the bootstrap package, a delta page): the larger overall
// receive limit and size cap above.
void allowLargeAnswer(http::Request &request);

// What the shared client is made from: the configuration's API base address and application
// version, and the workstation's device label for its registration.
struct ApiClientSettings
{
    QUrl baseUrl;
    QByteArray appVersion;
    QString deviceLabel;
    // Runs the client's time-outs; none: Qt timers (tests pass a manual source).
    std::shared_ptr<TimerSource> timers = {};

    // The application configuration's server address, version and device label.
    static ApiClientSettings fromBuild();
};

// The shared client: the base address, time-outs (12 s to connect, 30 s between bytes of an
// answer and 120 s for all of it, none to send), a 4 MiB answer cap, the default headers
// X-Client-Type and X-App-Version, and the token refresh over `store` that runs `onSessionEnd` when
// the server refuses the session. With `reachability`, every exchange reports to it first (before
// the token refresh may replay a request, so the replay's own outcome is the last word).
std::shared_ptr<http::HttpClient> makeApiClient(const ApiClientSettings &settings,
                                                std::shared_ptr<ApiSessionStore> store,
                                                SessionEndHook onSessionEnd,
                                                std::shared_ptr<ServerReachability> reachability
                                                = {});

}  // namespace navira
