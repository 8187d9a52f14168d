#include "core/network/api_client.h"

#include "core/network/wire_protocol.h"

#include <QSysInfo>

namespace navira {

namespace {

constexpr char kFallbackDeviceLabel[] = "desktop-workstation";

QString buildDeviceLabel()
{
#ifdef NAVIRA_DEVICE_LABEL
    const QString configured = QStringLiteral(NAVIRA_DEVICE_LABEL).trimmed();
    if (!configured.isEmpty())
        return configured;
#endif
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QString::fromLatin1(kFallbackDeviceLabel) : host;
}

}  // namespace

ApiClientSettings ApiClientSettings::fromBuild()
{
#ifdef NAVIRA_API_BASE_URL
    const QUrl baseUrl(QStringLiteral(NAVIRA_API_BASE_URL));
#else
    const QUrl baseUrl(QString::fromLatin1(kDefaultApiBaseUrl));
#endif
    return ApiClientSettings{baseUrl, QByteArray(kDefaultAppVersion), buildDeviceLabel()};
}

std::shared_ptr<http::HttpClient> makeApiClient(const ApiClientSettings &settings,
                                                std::shared_ptr<ApiSessionStore> store,
                                                SessionEndHook onSessionEnd)
{
    http::HttpClient::Config config;
    config.baseUrl = settings.baseUrl;
    config.defaultHeaders.set(wire::kClientTypeHeader, wire::kDesktopClientType);
    config.defaultHeaders.set(wire::kAppVersionHeader, settings.appVersion);
    config.timeouts.connect = kApiConnectTimeout;
    config.timeouts.receive = kApiReceiveTimeout;
    auto client = std::make_shared<http::HttpClient>(std::move(config));
    client->addInterceptor(std::make_shared<AuthRefreshInterceptor>(
        std::weak_ptr<http::HttpClient>(client), std::move(store), std::move(onSessionEnd)));
    return client;
}

}  // namespace navira
