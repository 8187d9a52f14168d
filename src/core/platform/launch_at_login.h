#pragma once

#include <QString>

#include <memory>

namespace navira {

// What the system is told to start at the user's login: the application's name, the resolved
// path of its executable (no arguments) and its package identity, from which a packaged
// installation is recognised.
struct LaunchAtLoginEntry
{
    QString appName;
    QString appPath;
    QString packageName;

    bool operator==(const LaunchAtLoginEntry &) const = default;
};

// The platform's launch-at-login registration. Failures throw.
class LaunchAtLogin
{
public:
    virtual ~LaunchAtLogin() = default;
    virtual void setup(const LaunchAtLoginEntry &entry) = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
};

// The platform's registration for the user who runs the desk: the freedesktop autostart entry
// on Linux, the user's Run key on Windows.
std::shared_ptr<LaunchAtLogin> makeUserLaunchAtLogin();

}  // namespace navira
