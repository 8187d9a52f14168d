#pragma once

#include "core/session/session_records.h"
#include "features/auth/domain/setup_choices.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace navira {

// What the lock screen asks of the lock controller, one member per event and named after it. The
// screen decides nothing itself: it gathers the inputs and calls these. Unset members are not
// called. The two events with an answer return it as a task.
struct LockScreenEvents
{
    std::function<void()> acknowledgeDeviceRevocation;
    std::function<void()> restartSetupAfterMembershipLost;
    std::function<void()> resetLoginOtp;
    std::function<void(const QString &identifier, const QString &password)> loginWithPassword;
    // True when the code was sent.
    std::function<QCoro::Task<bool>(const QString &identifier)> sendLoginOtp;
    std::function<void(const QString &identifier, const QString &code)> loginWithOtp;
    std::function<void(const QString &password)> saveOfflinePasswordAfterOtp;
    std::function<void(const ClinicSummary &clinic)> chooseClinic;
    std::function<void(const LocationSummary &location)> chooseLocation;
    // The new set-up, or none when the PIN was refused.
    std::function<QCoro::Task<std::optional<WorkstationSetup>>(const QString &pin)>
        finalizeSetupPin;
    std::function<void(const QString &pin)> verifyPinForOnlineUser;
    std::function<void()> authenticateWithBiometrics;
    std::function<void()> goToOfflineLogin;
    std::function<void()> goToOnlineLogin;
    std::function<void()> leaveOfflineLogin;
    std::function<void(const QString &userId)> selectOfflineUser;
    std::function<void(const QString &password, const QString &pin)> verifyOfflineCredentials;
};

}  // namespace navira
