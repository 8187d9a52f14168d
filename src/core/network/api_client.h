#pragma once

#include "core/network/api_session_store.h"
#include "core/network/auth_refresh_interceptor.h"
#include "foundation/http/http_client.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace navira {

inline constexpr std::chrono::seconds kApiConnectTimeout{12};
inline constexpr std::chrono::seconds kApiReceiveTimeout{30};

// What the shared client is made from: the configuration's API base address and application
// version, and the workstation's device label for its registration.
struct ApiClientSettings
{
    QUrl baseUrl;
    QByteArray appVersion;
    QString deviceLabel;

    // The application configuration's server address, version and device label.
    static ApiClientSettings fromBuild();
};

// The shared client: the base address, time-outs (12 s to connect, 30 s to receive, none to
// send), the default headers X-Client-Type and X-App-Version, and exactly one interceptor, the
// token refresh over `store` that runs `onSessionEnd` when the server refuses the session.
std::shared_ptr<http::HttpClient> makeApiClient(const ApiClientSettings &settings,
                                                std::shared_ptr<ApiSessionStore> store,
                                                SessionEndHook onSessionEnd);

}  // namespace navira
