#pragma once

#include <QString>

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

// The freedesktop autostart entry: "<name>.desktop" in the given folder
// (~/.config/autostart for the user).
class AutostartFileLaunchAtLogin final : public LaunchAtLogin
{
public:
    explicit AutostartFileLaunchAtLogin(QString folder);

    void setup(const LaunchAtLoginEntry &entry) override;
    void enable() override;
    void disable() override;

    QString entryPath() const;

private:
    QString m_folder;
    LaunchAtLoginEntry m_entry;
};

// The user's autostart folder.
QString userAutostartFolder();

}  // namespace navira
