/*
 * Settles the values the application runs with from build-time macros, the host name and, outside
 * release builds, an environment variable. appConfig() builds them once through fromEnvironment,
 * which trims the macro texts and lets the resolvers pick the first candidate that is not blank.
 * Building does not check the server address: assertProductionSafe has to be called separately.
 */
#include "core/config/app_config.h"

#include <QSysInfo>
#include <QUrl>

namespace navira {

namespace {

QString trimmedConfigText(const char *text)
{
    return QString::fromUtf8(text).trimmed();
}

}  // namespace

AppConfig AppConfig::fromEnvironment()
{
    AppConfig config;
    config.releaseBuild = NAVIRA_RELEASE_BUILD != 0;
    // A release build passes an empty override without reading the variable, and resolveApiBaseUrl
    // tests the flag again, so either check alone keeps the override out.
    config.apiBaseUrl = resolveApiBaseUrl(
        trimmedConfigText(NAVIRA_API_BASE_URL),
        config.releaseBuild ? QString() : qEnvironmentVariable(kDevelopmentApiBaseUrlVariable),
        config.releaseBuild);
    config.registrationUrl = QString::fromLatin1(kRegistrationUrl);
    config.appVersion = resolveAppVersion(trimmedConfigText(NAVIRA_APP_FULL_VERSION),
                                          trimmedConfigText(NAVIRA_APP_BUILD_NAME),
                                          trimmedConfigText(NAVIRA_APP_BUILD_NUMBER));
    config.deviceLabel
        = resolveDeviceLabel(trimmedConfigText(NAVIRA_DEVICE_LABEL), QSysInfo::machineHostName());
    config.defaultStartWithOs = NAVIRA_DEFAULT_START_WITH_OS != 0;
    config.defaultLaunchMinimized = NAVIRA_DEFAULT_LAUNCH_MINIMIZED != 0;
    return config;
}

void AppConfig::assertProductionSafe() const
{
    if (!releaseBuild)
        return;
    const QUrl url(apiBaseUrl, QUrl::TolerantMode);
    const bool parsed = url.isValid() && !apiBaseUrl.trimmed().isEmpty();
    const QString scheme = parsed ? url.scheme().toLower() : QString();
    const QString host = parsed ? url.host().toLower() : QString();
    if (!parsed || !url.path().startsWith(QLatin1Char('/')) || scheme != QLatin1String("https"))
        throw AppConfigValidationException(QString::fromLatin1(kInvalidUrlMessage));
    static const QStringList localHosts{QStringLiteral("localhost"),
                                        QStringLiteral("127.0.0.1"),
                                        QStringLiteral("::1"),
                                        QString::fromLatin1(kDevelopmentHost)};
    if (localHosts.contains(host) || host.endsWith(QLatin1String(".local")))
        throw AppConfigValidationException(QString::fromLatin1(kLocalHostMessage));
}

QString AppConfig::resolveApiBaseUrl(const QString &builtIn,
                                     const QString &developmentOverride,
                                     bool releaseBuild)
{
    if (const QString address = developmentOverride.trimmed(); !releaseBuild && !address.isEmpty())
        return address;
    if (const QString address = builtIn.trimmed(); !address.isEmpty())
        return address;
    return QString::fromLatin1(kProductionApiBaseUrl);
}

QString AppConfig::resolveAppVersion(const QString &fullVersion,
                                     const QString &buildName,
                                     const QString &buildNumber)
{
    const QString full = fullVersion.trimmed();
    if (!full.isEmpty())
        return full;
    const QString name = buildName.trimmed();
    // A build number without a build name is dropped.
    if (name.isEmpty())
        return QStringLiteral("dev");
    const QString number = buildNumber.trimmed();
    // For example, "1.4.0" and "27" give "1.4.0+27".
    return number.isEmpty() ? name : name + QLatin1Char('+') + number;
}

QString AppConfig::resolveDeviceLabel(const QString &configuredLabel, const QString &hostName)
{
    if (const QString label = configuredLabel.trimmed(); !label.isEmpty())
        return label;
    if (const QString host = hostName.trimmed(); !host.isEmpty())
        return host;
    return QString::fromLatin1(kDefaultDeviceLabel);
}

const AppConfig &appConfig()
{
    // A local static is initialised once even when several threads arrive together, and a change
    // to the environment variable after that has no effect.
    static const AppConfig config = AppConfig::fromEnvironment();
    return config;
}

}  // namespace navira
