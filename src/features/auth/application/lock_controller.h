#pragma once

#include "core/session/desk_actor_repository.h"
#include "core/session/device_pin_guard.h"
#include "core/session/secret_hasher.h"
#include "core/session/session_record_store.h"
#include "features/auth/application/workstation_setup_service.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/data/local_biometric_authenticator.h"
#include "features/auth/domain/lock_state.h"
#include "foundation/http/http_client.h"
#include "foundation/state/state_notifier.h"
#include "foundation/time/clock.h"

#include <QString>

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

// What the lock controller is built over; all given at construction and never replaced.
struct LockControllerServices
{
    std::shared_ptr<AuthRepository> auth;
    std::shared_ptr<AuthSessionStore> sessions;
    // The shared client whose default "Authorization" header the controller sets and removes.
    std::shared_ptr<http::HttpClient> client;
    // The controller's own secret store.
    std::shared_ptr<platform::SecureStorage> secrets;
    std::shared_ptr<LocalBiometricAuthenticator> biometrics;
    // Read at each use, so a new database brings a new repository.
    std::function<std::shared_ptr<DeskActorRepository>()> deskActors;
    // Wipes the local data after the start-up coordinator and the sync controller have drained.
    std::function<QCoro::Task<>()> signOutHook;
    std::shared_ptr<const Clock> clock;
    // Hashes the device PIN and the saved account passwords (salts from a secure source).
    std::shared_ptr<const SecretHasher> hasher;
};

// Whether the workstation is locked and which step of signing in, setting it up or unlocking it
// is at. The lock screen shows one step per phase and calls these events; the root view locks;
// the token refresh, the coordinator, the bootstrap and the sync demand an online sign-in or
// mark the device revoked.
//
// Events run on the UI thread and may interleave at their waits; the screen guards against that
// through `isBusy`. Beyond that, sign-in submissions are serial and so are PIN submissions (PIN
// unlock, offline takeover, PIN change): one that arrives while another of its kind is being
// checked is ignored, so two quick wrong PINs are never counted as one.
class LockController : public state::StateNotifier<LockState>
{
public:
    // Starts the start-up decision at once, without waiting for it.
    explicit LockController(LockControllerServices services);
    ~LockController() override;

    // Ends when the start-up decision has been made (at once when it already was).
    QCoro::Task<> startupDecided();

    // --- Lock, sign-in demands, revocation, sign-out ----------------------------------------
    void lock();
    // Locks at once and asks for an online sign-in; the stored flag is written even when
    // emptying the captured grants fails, and that failure then reaches the caller.
    QCoro::Task<> requireSignIn();
    QCoro::Task<> markDeviceRevoked();
    // Sign-out: wipes the local data, the session, the saved accounts, the PIN lockout and the
    // captured grants; keeps the set-up and both stored flags. A failure reaches the caller.
    QCoro::Task<> clearStoredAuth();
    // Sign-out, then the set-up and the revocation flag are forgotten as well.
    QCoro::Task<> acknowledgeDeviceRevocation();
    QCoro::Task<> restartSetupAfterMembershipLost();

    void goToOnlineLogin();
    void goToOfflineLogin();
    // Back from the offline sign-in to where a locked desk starts: the PIN when the set-up takes
    // it, else the online sign-in. Nothing while a sign-in is being checked.
    void leaveOfflineLogin();
    void selectOfflineUser(QString userId);

    // --- Online sign-in ---------------------------------------------------------------------
    // True when the code was requested.
    QCoro::Task<bool> sendLoginOtp(QString identifier);
    void resetLoginOtp();
    QCoro::Task<> loginWithOtp(QString identifier, QString code);
    QCoro::Task<> loginWithPassword(QString identifier, QString password);
    QCoro::Task<> saveOfflinePasswordAfterOtp(QString password);

    // --- Workstation set-up, PIN and biometrics -----------------------------------------------
    QCoro::Task<> chooseClinic(ClinicSummary clinic);
    void chooseLocation(LocationSummary location);
    // The new set-up when the workstation ended unlocked, else none.
    QCoro::Task<std::optional<WorkstationSetup>> finalizeSetupPin(QString pin);
    QCoro::Task<> verifyPinForOnlineUser(QString pin);
    QCoro::Task<> authenticateWithBiometrics();
    // None on success, else the message to show. A change submitted while another PIN is being
    // checked changes nothing and answers an empty message.
    QCoro::Task<std::optional<QString>> changePin(QString currentPin, QString newPin);

    // --- Offline takeover ---------------------------------------------------------------------
    QCoro::Task<> verifyOfflineCredentials(QString password, QString pin);

private:
    // Resumes its waiter when the start-up decision has been made.
    struct StartupAwaiter
    {
        LockController *controller;
        bool await_ready() const { return controller->m_startupDone; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const {}
    };

    // The next state: a copy of the current one with `error` none and the changes applied.
    void update(const std::function<void(LockState &)> &change);
    void showError(QString message, bool stopBusy = true);
    // A sign-in attempt's start: the first refusal of its input becomes the message and ends
    // it; otherwise the lock is busy and a kept restart token is dropped. True to go on.
    bool beginSignInAttempt(std::optional<QString> identifierRefusal,
                            std::optional<QString> secretRefusal);

    QCoro::Task<> runStartupDecision();
    LockPhase defaultLockedPhase(const LockState &state) const;
    std::shared_ptr<DeskActorRepository> deskActors() const;

    // The only way to `unlocked`; a takeover names the user who takes the desk over.
    QCoro::Task<> unlockStep(std::optional<QString> takeoverUserId = std::nullopt,
                             QString takeoverDisplayName = {});
    // The PIN check of the PIN step and of the offline takeover, then the unlock step.
    QCoro::Task<> verifyPinAndUnlock(QString pin,
                                     std::optional<QString> takeoverUserId,
                                     QString takeoverDisplayName);
    void copyLockoutToState(const std::optional<QString> &message = std::nullopt);
    QCoro::Task<> loadClinicsForSetup(QString accessToken);

    // Records a successful online sign-in and answers the signed-in user.
    QCoro::Task<SignedInUser> saveSession(AuthLoginResult result);
    QCoro::Task<> saveOfflineAccount(SignedInUser user, QString password);
    QCoro::Task<> continueAfterOnlineLogin(QString accessToken);

    LockControllerServices m_services;
    std::shared_ptr<SessionRecordStore> m_records;
    DevicePinGuard m_pins;
    WorkstationSetupService m_setup;
    bool m_signingIn = false;
    bool m_checkingPin = false;
    bool m_startupDone = false;
    std::vector<std::coroutine_handle<>> m_startupWaiters;
};

}  // namespace navira
