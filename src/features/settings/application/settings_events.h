#pragma once

// The lock controller's events that the settings page uses. The application binds them to the
// controller; tests and the gallery pass their own.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace navira {

struct SettingsSessionEvents
{
    // Locks the workstation at once; the session stays.
    std::function<void()> lock;
    // Locks into the online sign-in and wipes the local data, the stored session, the saved
    // accounts, the PIN lockout and the captured grants.
    std::function<QCoro::Task<>()> clearStoredAuth;
    // Checks the current PIN and stores the new one: none when changed, else the Persian
    // message that says why not. A wrong current PIN counts toward the unlock's lockout.
    std::function<QCoro::Task<std::optional<QString>>(QString currentPin, QString newPin)>
        changePin;
};

}  // namespace navira
