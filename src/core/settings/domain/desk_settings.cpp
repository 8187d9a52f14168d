/*
 * Supplies the default settings, converts a settings value to and from its JSON object, and hashes
 * it. Reading and writing share the same key constants, so what toJson() writes fromJson() finds
 * again. Booleans and minutes are strict about their JSON type, while the two enumerations are
 * stored by name and read leniently.
 */
#include "core/settings/domain/desk_settings.h"

#include "core/config/app_config.h"

#include <QString>

namespace navira {

namespace {

constexpr const char *kStartWithOsKey = "start_with_os";
constexpr const char *kLaunchMinimizedKey = "launch_minimized";
constexpr const char *kLockTimeoutMinutesKey = "lock_timeout_minutes";
constexpr const char *kBiometricUnlockKey = "biometric_unlock_enabled";
constexpr const char *kThemeModeKey = "theme_mode";
constexpr const char *kCalendarSystemKey = "calendar_system";

// The exact value name when the key holds a string; anything else counts as no name.
QString settingsEnumName(const json::Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return json::qstring(it->get<std::string>());
}

}  // namespace

QString deskThemeModeName(DeskThemeMode mode)
{
    return mode == DeskThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

DeskSettings DeskSettings::defaults()
{
    // Only the two switches set below come from the configuration; the other fields keep their
    // member initialisers, such as 8 minutes for the lock timeout.
    DeskSettings d;
    d.startWithOs = appConfig().defaultStartWithOs;
    d.launchMinimized = appConfig().defaultLaunchMinimized;
    return d;
}

DeskSettings DeskSettings::fromJson(const json::Json &object)
{
    // Comes before the key lookups, which need an object: a file holding just [] or 5 is valid
    // JSON and gets this far.
    if (!object.is_object())
        throw json::JsonError("desk settings are not a JSON object");
    const DeskSettings d = defaults();
    DeskSettings s;
    s.startWithOs = json::optional<bool>(object, kStartWithOsKey).value_or(d.startWithOs);
    s.launchMinimized
        = json::optional<bool>(object, kLaunchMinimizedKey).value_or(d.launchMinimized);
    // No range is checked here: 0 or -5 in the file is kept as it is, and toJson() writes it back
    // unchanged.
    s.lockTimeoutMinutes
        = json::optional<long long>(object, kLockTimeoutMinutesKey).value_or(d.lockTimeoutMinutes);
    s.biometricUnlockEnabled
        = json::optional<bool>(object, kBiometricUnlockKey).value_or(d.biometricUnlockEnabled);
    // The match is exact and never throws: "Dark", a number or an absent key all give light. The
    // fallbacks of both enumerations are written out here rather than taken from `d`, so a changed
    // default in the struct must be repeated here.
    s.themeMode = settingsEnumName(object, kThemeModeKey) == u"dark" ? DeskThemeMode::dark
                                                                     : DeskThemeMode::light;
    s.calendarSystem = scheduleCalendarSystemFromName(settingsEnumName(object, kCalendarSystemKey))
                           .value_or(ScheduleCalendarSystem::jalali);
    return s;
}

json::Json DeskSettings::toJson() const
{
    json::Json out = json::Json::object();
    out[kStartWithOsKey] = startWithOs;
    out[kLaunchMinimizedKey] = launchMinimized;
    out[kLockTimeoutMinutesKey] = static_cast<long long>(lockTimeoutMinutes);
    out[kBiometricUnlockKey] = biometricUnlockEnabled;
    out[kThemeModeKey] = json::utf8(deskThemeModeName(themeMode));
    out[kCalendarSystemKey] = json::utf8(scheduleCalendarSystemName(calendarSystem));
    return out;
}

}  // namespace navira

std::size_t std::hash<navira::DeskSettings>::operator()(
    const navira::DeskSettings &s) const noexcept
{
    // Equal settings must hash equally, so only fields that operator== compares may be mixed in.
    // The added constant makes even a zero value change the seed: with seed 0 the shifts give
    // nothing, and the first result is the value plus the constant. The shifts then carry earlier
    // fields into later ones, so the order of the calls matters.
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<bool>{}(s.startWithOs));
    mix(std::hash<bool>{}(s.launchMinimized));
    mix(std::hash<qint64>{}(s.lockTimeoutMinutes));
    mix(std::hash<bool>{}(s.biometricUnlockEnabled));
    mix(std::hash<int>{}(int(s.themeMode)));
    mix(std::hash<int>{}(int(s.calendarSystem)));
    return seed;
}
