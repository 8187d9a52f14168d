#pragma once

#include "core/platform/launch_at_login.h"

namespace navira {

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
