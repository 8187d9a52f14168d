#pragma once

#include "core/errors/desk_exception.h"

#include <QString>

namespace navira {

// A build whose server address could send clinic data to a local or development server.
// Never caught: start-up ends before any screen.
class AppConfigValidationException : public DeskException
{
public:
    explicit AppConfigValidationException(QString message)
        : DeskException("AppConfigValidationException", std::move(message))
    {}
};

// The application's build-time configuration, fixed when the application is built and read
// once per process (appConfig()).
struct AppConfig
{
    // Fallbacks when the build leaves a value empty.
    static constexpr const char *kProductionApiBaseUrl = "https://api.navira.example/v1";
    static constexpr const char *kRegistrationUrl = "https://panel.navira.example/register";
    static constexpr const char *kDefaultDeviceLabel = "desktop-workstation";
    // The host name under which the development set-up reaches its own machine; refused, like
    // localhost, by a release build.
    static constexpr const char *kDevelopmentHost = "dev.navira.test";

    // The environment variable through which a build that is not a release build takes its server
    // address at start instead of the one it was built with: `./dev run` points the desk at the
    // fake clinic server on whatever port that server got, without building again. A release
    // build never reads it.
    static constexpr const char *kDevelopmentApiBaseUrlVariable = "NAVIRA_DEV_API_BASE_URL";

    static constexpr const char *kInvalidUrlMessage
        = "NAVIRA_API_BASE_URL must be a valid HTTPS absolute URL in release builds.";
    static constexpr const char *kLocalHostMessage
        = "NAVIRA_API_BASE_URL points to a local/development host in a release build.";

    QString apiBaseUrl;
    QString registrationUrl;
    QString appVersion;
    QString deviceLabel;
    bool defaultStartWithOs = false;
    bool defaultLaunchMinimized = false;
    // Whether this is a release build; only a release build checks the server address.
    bool releaseBuild = false;

    // From the values fixed at build time, the machine's host name and, in a build that is not a
    // release build, the development server address (kDevelopmentApiBaseUrlVariable).
    static AppConfig fromEnvironment();

    // A release build: throws AppConfigValidationException unless apiBaseUrl is an HTTPS URL
    // with an absolute path whose host is not local. Other builds accept any address (the
    // development set-up talks to a fake server on this machine).
    void assertProductionSafe() const;

    // The built-in address, or the development override when this is not a release build and
    // the override is not blank (both trimmed); the production address when that leaves none.
    static QString resolveApiBaseUrl(const QString &builtIn,
                                     const QString &developmentOverride,
                                     bool releaseBuild);
    // The full version text when not blank; else the build name, joined with "+" and the build
    // number when that is not blank; "dev" without a build name.
    static QString resolveAppVersion(const QString &fullVersion,
                                     const QString &buildName,
                                     const QString &buildNumber);
    // The configured label when not blank, else the host name when not blank, else
    // "desktop-workstation"; both trimmed.
    static QString resolveDeviceLabel(const QString &configuredLabel, const QString &hostName);
};

// The process-wide configuration, built by AppConfig::fromEnvironment at its first use.
const AppConfig &appConfig();

}  // namespace navira
