#pragma once

#include "core/session/session_records.h"
#include "core/session/signed_in_user.h"
#include "features/auth/domain/setup_choices.h"
#include "foundation/time/instant.h"

#include <QString>

#include <optional>
#include <vector>

namespace navira {

// The step of signing in, setting up or unlocking that the workstation is at, in the order of the
// way through them.
enum class LockPhase {
    loading,
    onlineLogin,
    collectOfflinePasswordAfterOtp,
    setupClinic,
    setupLocation,
    setupPin,
    pinForExistingSetup,
    offlineAccountAndPassword,
    unlocked,
};

// Whether the workstation is locked and everything the lock screen shows. Replaced as a whole on
// every change; the initial value is the state before the start-up decision has run.
struct LockState
{
    bool isLocked = true;
    LockPhase phase = LockPhase::loading;
    // An event waits for the server, the store or the biometric prompt; the lock screen ignores
    // Enter and disables most of its controls meanwhile.
    bool isBusy = true;
    // Revoked and not yet acknowledged: only the revocation notice is shown.
    bool deviceRevoked = false;
    // An online sign-in must come before the PIN is accepted.
    bool onlineSignInRequired = false;
    // The Persian message of the current step.
    std::optional<QString> error;
    bool secretStoreUnavailable = false;
    std::optional<WorkstationSetup> setup;
    // Signed in online in this locked period; kept while unlocked.
    std::optional<SignedInUser> signedInUser;
    std::optional<ClinicSummary> selectedClinic;
    std::optional<LocationSummary> selectedLocation;
    std::vector<ClinicSummary> clinicOptions;
    std::vector<LocationSummary> locationOptions;
    // The saved offline accounts, newest first.
    std::vector<OfflineUserCredential> knownUsers;
    std::optional<QString> selectedOfflineUserId;
    // Wrong PINs since the last cooldown, and since the last successful unlock.
    qint64 failedAttempts = 0;
    qint64 totalFailures = 0;
    std::optional<Instant> blockedUntil;
    // Too many wrong PINs: an online sign-in and a new PIN are required.
    bool requiresOnlineReset = false;
    bool biometricAvailable = false;
    // The access token of the last one-time-code sign-in, for the password step that follows.
    std::optional<QString> pendingOnlineLoginAccessToken;
    bool otpSent = false;
    // The normalised identifier the code was sent to.
    QString otpSentIdentifier;
    // Kept after the server said the user is no longer a member of the set-up clinic.
    std::optional<QString> membershipRestartAccessToken;

    bool operator==(const LockState &) const = default;
};

// Whether the locked desk opens with the device PIN (a set-up that needs no online sign-in
// first): the page a locked desk starts on, and the one the offline sign-in goes back to.
inline bool pinPromptAvailable(const LockState &state)
{
    return state.setup && !state.requiresOnlineReset && !state.onlineSignInRequired;
}

}  // namespace navira
