#pragma once

#include "core/time/persian_date_time.h"
#include "foundation/json/json.h"

#include <QtGlobal>

#include <cstddef>
#include <functional>

namespace navira {

enum class DeskThemeMode { light, dark };

// The workstation's own preferences, kept outside the database so that they can be read before
// anything else exists. A plain value: change a copy and hand it to DeskSettingsController.
struct DeskSettings
{
    bool startWithOs = false;
    bool launchMinimized = false;
    // Stored as the file holds it; the idle timer clamps it where it is armed.
    qint64 lockTimeoutMinutes = 8;
    bool biometricUnlockEnabled = true;
    DeskThemeMode themeMode = DeskThemeMode::light;
    ScheduleCalendarSystem calendarSystem = ScheduleCalendarSystem::jalali;

    // The table's defaults; the two start-up switches follow the build's configuration.
    static DeskSettings defaults();

    // Key by key: an absent or null key gives its default; a boolean or the minutes of another
    // JSON type (a fraction included) throws json::JsonError naming the key. The two
    // enumerations take their exact value name and fall back to their default otherwise.
    static DeskSettings fromJson(const json::Json &object);
    // The six keys in the file's order.
    json::Json toJson() const;

    bool operator==(const DeskSettings &) const = default;
};

QString deskThemeModeName(DeskThemeMode mode);

}  // namespace navira

template<>
struct std::hash<navira::DeskSettings>
{
    std::size_t operator()(const navira::DeskSettings &settings) const noexcept;
};
