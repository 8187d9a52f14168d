/*
 * Builds the HTTP client that API calls share. Limits and headers go into the configuration first,
 * then the interceptors are added to the finished client, because the token refresh needs a
 * pointer to it. A single request can raise its own limits without changing those of the client.
 */
#include "core/network/api_client.h"

#include "core/config/app_config.h"
#include "core/network/wire_protocol.h"

namespace navira {

ApiClientSettings ApiClientSettings::fromBuild()
{
    const AppConfig &config = appConfig();
    return ApiClientSettings{
        QUrl(config.apiBaseUrl), config.appVersion.toUtf8(), config.deviceLabel};
}

// Call it before the request is sent. It raises the overall limit from 120 s to 600 s and the cap
// from 4 MiB to 64 MiB; the 30 s receive limit is not touched.
void allowLargeAnswer(http::Request &request)
{
    request.options.receiveTotalTimeout = kApiLargeReceiveTotalTimeout;
    request.options.maxResponseBytes = kApiLargeMaxResponseBytes;
}

std::shared_ptr<http::HttpClient> makeApiClient(const ApiClientSettings &settings,
                                                std::shared_ptr<ApiSessionStore> store,
                                                SessionEndHook onSessionEnd,
                                                std::shared_ptr<ServerReachability> reachability)
{
    http::HttpClient::Config config;
    config.baseUrl = settings.baseUrl;
    config.defaultHeaders.set(wire::kClientTypeHeader, wire::kDesktopClientType);
    config.defaultHeaders.set(wire::kAppVersionHeader, settings.appVersion);
    config.timeouts.connect = kApiConnectTimeout;
    config.timeouts.receive = kApiReceiveTimeout;
    config.timeouts.receiveTotal = kApiReceiveTotalTimeout;
    config.maxResponseBytes = kApiMaxResponseBytes;
    config.timers = settings.timers;
    auto client = std::make_shared<http::HttpClient>(std::move(config));
    if (reachability)
        client->addInterceptor(
            std::make_shared<ServerReachabilityInterceptor>(std::move(reachability)));
    // The client holds this interceptor, so a shared pointer back to it would keep both alive for
    // ever.
    client->addInterceptor(std::make_shared<AuthRefreshInterceptor>(
        std::weak_ptr<http::HttpClient>(client), std::move(store), std::move(onSessionEnd)));
    return client;
}

}  // namespace navira
