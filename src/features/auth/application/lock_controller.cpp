/*
 * Drives the lock state of a workstation from start-up through online sign-in, set-up, PIN or
 * biometric unlock, offline takeover and sign-out. Events change the state through `update`, which
 * publishes a fresh copy, and the routes that open the desk meet in `unlockStep`. Online sign-in
 * runs `saveSession`, then the offline account save, then `continueAfterOnlineLogin`, which picks
 * clinic set-up, a new PIN or the existing PIN. Two flags, `m_signingIn` and `m_checkingPin`, keep
 * submissions of a kind from overlapping while a coroutine waits. The PIN guard holds the working
 * lockout counters; the state carries a copy of them for display.
 */
#include "features/auth/application/lock_controller.h"

#include "core/network/wire_protocol.h"
#include "core/session/offline_accounts.h"
#include "core/session/offline_credential_store.h"
#include "core/session/pin_lockout.h"
#include "core/session/session_texts.h"
#include "core/session/submission_mark.h"
#include "features/auth/application/sign_in_failure_message.h"
#include "features/auth/auth_texts.h"
#include "features/auth/domain/login_validation.h"
#include "foundation/http/http_error.h"

#include <exception>

namespace navira {

namespace {

constexpr const char *kAuthorizationHeader = "Authorization";

QString lockText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds the header value from the token's UTF-8 bytes: token `abc` gives `Bearer abc`. Nothing is
// checked here, so a stored token goes through `wire::isToken68` before start-up uses it.
QByteArray bearerOf(const QString &accessToken)
{
    return QByteArrayLiteral("Bearer ") + accessToken.toUtf8();
}

// Copies the four lockout fields and leaves the rest of the state alone. Passing a default
// `PinLockoutSnapshot{}` is how the unlock and the sign-out reset them.
void copyLockout(LockState &state, const PinLockoutSnapshot &lockout)
{
    state.failedAttempts = lockout.failedAttempts;
    state.totalFailures = lockout.totalFailures;
    state.blockedUntil = lockout.blockedUntil;
    state.requiresOnlineReset = lockout.requiresOnlineReset;
}

// The server's answer that the signed-in user is no longer a member of the set-up's clinic.
bool isMembershipNotFound(const std::exception_ptr &failure)
{
    // An `exception_ptr` can be inspected only by throwing it again, so the caller must pass a
    // non-null one. Status and message must both match: a 403 with other text, or another status
    // with this text, answers false, as does an exception that is no `HttpError`.
    try {
        std::rethrow_exception(failure);
    } catch (const http::HttpError &error) {
        return error.status() == 403
               && serverErrorMessageOf(error) == lockText(auth_texts::kMembershipNotFound);
    } catch (...) {
        return false;
    }
}

}  // namespace

// The initializers read `m_services`, not the parameter, which has been moved from by then. This
// works because `m_services` is declared before the members built from it; reordering the
// declarations would break it. The start-up decision runs in the body, once all members exist.
LockController::LockController(LockControllerServices services)
    : StateNotifier<LockState>(LockState{})
    , m_services(std::move(services))
    , m_records(std::make_shared<SessionRecordStore>(m_services.secrets))
    , m_pins(m_records, m_services.hasher, m_services.clock, m_services.deskActors)
    , m_setup(m_services.auth, m_services.sessions, m_records, m_services.hasher)
{
    runStartupDecision();
}

LockController::~LockController() = default;

QCoro::Task<> LockController::startupDecided()
{
    // The awaiter skips the suspension when `m_startupDone` is already set; otherwise it queues
    // its handle, which `runStartupDecision` resumes at its end.
    StartupAwaiter decided{this};
    co_await decided;
}

void LockController::StartupAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    controller->m_startupWaiters.push_back(handle);
}

// Works on a copy of the state as it is at the call, so changes made by other events during a wait
// are kept. The old error goes before the change runs, which lets the change set a new one. The
// callback has finished when this returns, so callers may capture locals by reference.
void LockController::update(const std::function<void(LockState &)> &change)
{
    LockState next = state();
    next.error.reset();
    change(next);
    setState(std::move(next));
}

// Pass false for `stopBusy` when the refusal comes before the caller has started any work, so that
// a busy mark set by another event stays in place.
void LockController::showError(QString message, bool stopBusy)
{
    update([&](LockState &s) {
        if (stopBusy)
            s.isBusy = false;
        s.error = std::move(message);
    });
}

// When both inputs are refused, the identifier's message is the one shown. A refusal leaves the
// kept restart token as it was; it is dropped once an attempt really starts.
bool LockController::beginSignInAttempt(std::optional<QString> identifierRefusal,
                                        std::optional<QString> secretRefusal)
{
    if (identifierRefusal || secretRefusal) {
        showError(identifierRefusal ? *identifierRefusal : *secretRefusal, false);
        return false;
    }
    update([](LockState &s) {
        s.isBusy = true;
        s.membershipRestartAccessToken.reset();
    });
    return true;
}

// Judges the state passed in, not the current one. Inside an `update` callback, the fields it
// depends on must therefore be filled in before it is called.
LockPhase LockController::defaultLockedPhase(const LockState &s) const
{
    if (pinPromptAvailable(s))
        return LockPhase::pinForExistingSetup;
    return LockPhase::onlineLogin;
}

std::shared_ptr<DeskActorRepository> LockController::deskActors() const
{
    return m_services.deskActors();
}

// --- Start-up ---------------------------------------------------------------------------------

QCoro::Task<> LockController::runStartupDecision()
{
    bool onlineSignInRequired = false;
    bool storeUnavailable = false;
    std::optional<WorkstationSetup> setup;
    std::vector<OfflineUserCredential> accounts;
    PinLockoutSnapshot lockout;
    bool revoked = false;
    try {
        // The revocation flag is read before the set-up, the accounts and the lockout, because a
        // revoked device needs none of them: it shows the online sign-in and loads no stored
        // session either.
        onlineSignInRequired
            = co_await m_records->readFlag(SessionRecordStore::Flag::OnlineSignInRequired);
        revoked = co_await m_records->readFlag(SessionRecordStore::Flag::DeviceRevoked);
        if (!revoked) {
            setup = co_await m_records->readSetup();
            accounts = co_await m_records->readOfflineUsers();
            lockout = co_await m_pins.load();
        }
    } catch (...) {
        // The stored values stay untouched, to be used again once the store opens.
        storeUnavailable = true;
        revoked = false;
        // A failure may come halfway, for example after the set-up was read but before the
        // accounts were. Dropping what was read avoids a decision on half the records.
        // `onlineSignInRequired` is kept, so a demand that was read before the failure still
        // holds.
        setup.reset();
        accounts.clear();
        lockout = PinLockoutSnapshot{};
    }

    if (revoked) {
        update([&](LockState &s) {
            s.onlineSignInRequired = onlineSignInRequired;
            s.isLocked = true;
            s.phase = LockPhase::onlineLogin;
            s.deviceRevoked = true;
            s.isBusy = false;
        });
    } else {
        // The session is read in its own try block, so a failure here marks the store unavailable
        // without discarding the set-up, accounts and lockout read above.
        try {
            const std::optional<AuthSession> session = co_await m_services.sessions->read();
            // A token stored before tokens were checked, that no header could carry, is left
            // for the refresh or the next sign-in to replace.
            if (session && wire::isToken68(session->accessToken))
                m_services.client->setDefaultHeader(kAuthorizationHeader,
                                                    bearerOf(session->accessToken));
        } catch (...) {
            storeUnavailable = true;
        }

        bool biometricAvailable = false;
        // Availability is asked for only when there is a set-up to unlock and no online reset is
        // due; otherwise biometrics stay marked unavailable.
        if (setup && !lockout.requiresOnlineReset)
            biometricAvailable = co_await m_services.biometrics->isAvailable();

        update([&](LockState &s) {
            s.onlineSignInRequired = onlineSignInRequired;
            // Set-up and lockout go in before `defaultLockedPhase(s)`, which decides from this
            // same copy.
            s.setup = setup;
            copyLockout(s, lockout);
            s.phase = defaultLockedPhase(s);
            s.knownUsers = accounts;
            s.selectedOfflineUserId
                = accounts.empty() ? std::nullopt : std::optional(accounts.front().id);
            s.biometricAvailable = biometricAvailable;
            s.isBusy = false;
            s.secretStoreUnavailable = storeUnavailable;
            if (storeUnavailable)
                s.error = lockText(auth_texts::kSecretStoreUnavailable);
        });
    }

    // The flag is set before anyone is resumed, so a waiter that asks again passes straight
    // through. Swapping the list out first keeps the loop on its own vector even if a resumed
    // coroutine reaches `m_startupWaiters`.
    m_startupDone = true;
    const auto waiters = std::exchange(m_startupWaiters, {});
    for (const auto handle : waiters)
        handle.resume();
}

// --- The unlock step --------------------------------------------------------------------------

QCoro::Task<> LockController::unlockStep(std::optional<QString> takeoverUserId,
                                         QString takeoverDisplayName)
{
    // Stops without a message. A pending sign-in demand does not block a user who is signed in
    // online; without such a user, no PIN or biometric opens the desk.
    if (state().deviceRevoked || (state().onlineSignInRequired && !state().signedInUser))
        co_return;
    // The repository is fetched once and held through the waits, so the whole step works on the
    // same one even if the database is replaced meanwhile.
    const std::shared_ptr<DeskActorRepository> actors = deskActors();
    // Nobody is signed in online, so the desk rests on grants captured earlier. If no actor
    // resolves or its grants are not valid, the attempt turns into a demand for an online sign-in.
    // A takeover passes this check too, before its own.
    if (!state().signedInUser) {
        const std::optional<DeskActor> actor = co_await actors->resolveActor();
        if (!actor || !actor->grantsValid) {
            co_await requireSignIn();
            co_return;
        }
    }

    if (takeoverUserId) {
        OfflineAccounts accounts(m_records, m_services.hasher, actors, m_services.clock);
        const OfflineTakeover takeover
            = co_await accounts.takeOver(*takeoverUserId, takeoverDisplayName);
        // A refused takeover leaves the desk locked and does not reach the reset of the lockout
        // counters below.
        if (!takeover.actor) {
            showError(takeover.message);
            co_return;
        }
    } else if (state().signedInUser && !state().signedInUser->id.isEmpty()) {
        // The user is copied because the state may change during the wait. The clinic comes from
        // the set-up if there is one, else from the clinic chosen during set-up, else it stays
        // empty.
        const SignedInUser user = *state().signedInUser;
        QString clinicId;
        if (state().setup)
            clinicId = state().setup->clinicId;
        else if (state().selectedClinic)
            clinicId = state().selectedClinic->id;
        try {
            co_await actors->establishOnlineActor(clinicId, user.displayName, user.id);
        } catch (...) {
            // The online user acts here either way; the captured grants come with the bootstrap.
        }
    }

    update([](LockState &s) {
        s.isLocked = false;
        s.phase = LockPhase::unlocked;
        copyLockout(s, PinLockoutSnapshot{});
    });
    // The state is already unlocked here, so a failure in the guard reaches the caller with the
    // desk open.
    co_await m_pins.clearAfterUnlock();
}

// --- Lock, sign-in demands, revocation, sign-out ------------------------------------------------

void LockController::lock()
{
    // Dropping the signed-in user means the next unlock has to rest on valid captured grants,
    // unless someone signs in online again.
    update([this](LockState &s) {
        s.isLocked = true;
        s.phase = defaultLockedPhase(s);
        s.signedInUser.reset();
    });
}

QCoro::Task<> LockController::requireSignIn()
{
    // The state changes before the first wait, so the desk is locked while the stored records are
    // still being written. With the user gone and the demand set, `unlockStep` turns back every
    // unlock until an online sign-in.
    update([](LockState &s) {
        s.isLocked = true;
        s.phase = LockPhase::onlineLogin;
        s.signedInUser.reset();
        s.pendingOnlineLoginAccessToken = QString();
        s.onlineSignInRequired = true;
        s.error = lockText(session_texts::kSignInRequired);
    });
    // The failure is carried out of the handler because `co_await` is not allowed inside a catch
    // block, and the flag must be written first. Should writing the flag fail as well, that later
    // failure is the one the caller gets.
    std::exception_ptr invalidateFailure;
    try {
        co_await deskActors()->invalidateGrants();
    } catch (...) {
        invalidateFailure = std::current_exception();
    }
    co_await m_records->setFlag(SessionRecordStore::Flag::OnlineSignInRequired);
    if (invalidateFailure)
        std::rethrow_exception(invalidateFailure);
}

QCoro::Task<> LockController::markDeviceRevoked()
{
    update([](LockState &s) {
        s.isLocked = true;
        s.phase = LockPhase::onlineLogin;
        s.deviceRevoked = true;
        s.isBusy = false;
        s.signedInUser.reset();
    });
    // The flag is stored before the session is cleared: if clearing fails, the next start still
    // finds the device revoked.
    co_await m_records->setFlag(SessionRecordStore::Flag::DeviceRevoked);
    co_await m_services.sessions->clear();
    m_services.client->removeDefaultHeader(kAuthorizationHeader);
}

QCoro::Task<> LockController::clearStoredAuth()
{
    update([](LockState &s) {
        s.isLocked = true;
        s.phase = LockPhase::onlineLogin;
        s.isBusy = true;
        s.signedInUser.reset();
    });
    // The hook runs first because it waits for the background work to drain before it wipes. Each
    // step runs only if the one before succeeded, so a failure leaves the later ones undone; the
    // desk stays locked, the message is shown and the caller gets the exception.
    try {
        co_await m_services.signOutHook();
        co_await m_services.sessions->clear();
        co_await m_records->clearOfflineUsers();
        co_await m_pins.forget();
        co_await deskActors()->clearAll();
        m_services.client->removeDefaultHeader(kAuthorizationHeader);
    } catch (...) {
        showError(lockText(auth_texts::kLocalWipeFailed));
        throw;
    }
    update([](LockState &s) {
        s.isLocked = true;
        s.phase = LockPhase::onlineLogin;
        s.isBusy = false;
        s.knownUsers.clear();
        s.selectedOfflineUserId = QString();
        copyLockout(s, PinLockoutSnapshot{});
        s.signedInUser.reset();
    });
}

QCoro::Task<> LockController::acknowledgeDeviceRevocation()
{
    // The revocation flag goes last. If the sign-out or the removal of the set-up throws, the flag
    // stays stored and the state still says revoked, so the acknowledgement is not taken as done.
    co_await clearStoredAuth();
    co_await m_records->clearSetup();
    co_await m_records->clearFlag(SessionRecordStore::Flag::DeviceRevoked);
    update([](LockState &s) {
        s.setup.reset();
        s.deviceRevoked = false;
    });
}

QCoro::Task<> LockController::restartSetupAfterMembershipLost()
{
    // The token is the one `continueAfterOnlineLogin` kept when the server reported the membership
    // gone. Without it there is no restart and nothing changes.
    const std::optional<QString> kept = state().membershipRestartAccessToken;
    if (!kept || kept->isEmpty())
        co_return;
    // Held locally because the state's copy is dropped while the restart runs, and is put back if
    // a step throws, so that the user can try again without a new sign-in.
    const QString accessToken = *kept;
    update([](LockState &s) {
        s.isBusy = true;
        s.membershipRestartAccessToken.reset();
    });
    try {
        co_await m_services.signOutHook();
        co_await m_records->clearOfflineUsers();
        co_await m_records->clearSetup();
        update([](LockState &s) {
            s.setup.reset();
            s.knownUsers.clear();
            s.selectedOfflineUserId = QString();
        });
        co_await loadClinicsForSetup(accessToken);
    } catch (...) {
        const QString message = signInFailureMessage(std::current_exception(),
                                                     lockText(auth_texts::kSetupRestartFailed));
        update([&](LockState &s) {
            s.isBusy = false;
            s.membershipRestartAccessToken = accessToken;
            s.error = message;
        });
    }
}

void LockController::goToOnlineLogin()
{
    // Clears what an abandoned attempt left behind. With no signed-in user,
    // `saveOfflinePasswordAfterOtp` refuses to go on from an earlier code sign-in.
    update([](LockState &s) {
        s.phase = LockPhase::onlineLogin;
        s.signedInUser.reset();
        s.clinicOptions.clear();
        s.locationOptions.clear();
        s.otpSent = false;
        s.otpSentIdentifier.clear();
        s.membershipRestartAccessToken.reset();
    });
}

void LockController::goToOfflineLogin()
{
    // The selection goes back to the first known account on every entry; with no known accounts it
    // is left as it was.
    update([](LockState &s) {
        s.phase = LockPhase::offlineAccountAndPassword;
        if (!s.knownUsers.empty())
            s.selectedOfflineUserId = s.knownUsers.front().id;
    });
}

void LockController::leaveOfflineLogin()
{
    if (state().phase != LockPhase::offlineAccountAndPassword || state().isBusy)
        return;
    update([this](LockState &s) {
        s.phase = defaultLockedPhase(s);
        s.error.reset();
    });
}

void LockController::selectOfflineUser(QString userId)
{
    update([&](LockState &s) { s.selectedOfflineUserId = std::move(userId); });
}

// --- Online sign-in ---------------------------------------------------------------------------

QCoro::Task<bool> LockController::sendLoginOtp(QString identifier)
{
    // Requesting a code shares its mark with the sign-ins, so a request made while one is being
    // checked answers false and shows nothing.
    if (m_signingIn)
        co_return false;
    const SubmissionMark mark(m_signingIn);
    const QString normalized = normalizeLoginIdentifier(identifier);
    if (const auto refused = otpIdentifierError(normalized)) {
        showError(*refused, false);
        co_return false;
    }
    update([](LockState &s) { s.isBusy = true; });
    try {
        co_await m_services.auth->sendOtp(normalized);
    } catch (...) {
        showError(
            signInFailureMessage(std::current_exception(), lockText(auth_texts::kSendOtpFailed)));
        co_return false;
    }
    update([&](LockState &s) {
        s.isBusy = false;
        s.otpSent = true;
        // The normalized form is kept, not the typed text, so comparisons with this field must use
        // normalized identifiers.
        s.otpSentIdentifier = normalized;
    });
    co_return true;
}

void LockController::resetLoginOtp()
{
    update([](LockState &s) {
        s.otpSent = false;
        s.otpSentIdentifier.clear();
    });
}

QCoro::Task<> LockController::loginWithOtp(QString identifier, QString code)
{
    if (m_signingIn)
        co_return;
    const SubmissionMark mark(m_signingIn);
    const QString normalized = normalizeLoginIdentifier(identifier);
    if (!beginSignInAttempt(otpIdentifierError(normalized), otpCodeError(code)))
        co_return;
    try {
        const AuthLoginResult result
            = co_await m_services.auth->loginWithOtp(normalized, normalizeOtpCode(code));
        // The user keeps the token version the server gave at this sign-in, so the account saved
        // at the password step that follows works offline, as that step promises.
        const SignedInUser user = co_await saveSession(result);
        // The desk stays locked here. The token and user are kept for
        // `saveOfflinePasswordAfterOtp`, which needs both to save the account and choose the next
        // step.
        update([&](LockState &s) {
            s.phase = LockPhase::collectOfflinePasswordAfterOtp;
            s.pendingOnlineLoginAccessToken = result.accessToken;
            s.signedInUser = user;
            s.isBusy = false;
        });
    } catch (...) {
        showError(
            signInFailureMessage(std::current_exception(), lockText(auth_texts::kOtpLoginFailed)));
    }
}

QCoro::Task<> LockController::loginWithPassword(QString identifier, QString password)
{
    if (m_signingIn || state().deviceRevoked)
        co_return;
    const SubmissionMark mark(m_signingIn);
    const QString normalized = normalizeLoginIdentifier(identifier);
    if (!beginSignInAttempt(loginIdentifierError(normalized), passwordLengthError(password)))
        co_return;
    try {
        const AuthLoginResult result
            = co_await m_services.auth->loginWithPassword(normalized, password);
        // The order matters: `saveSession` refreshes the known accounts, `saveOfflineAccount` adds
        // to that list, and the last call ends the busy state and picks the next phase. A failure
        // in any of them ends in the one handler below.
        const SignedInUser user = co_await saveSession(result);
        co_await saveOfflineAccount(user, password);
        co_await continueAfterOnlineLogin(result.accessToken);
    } catch (...) {
        showError(
            signInFailureMessage(std::current_exception(), lockText(auth_texts::kLoginFailed)));
    }
}

QCoro::Task<> LockController::saveOfflinePasswordAfterOtp(QString password)
{
    if (m_signingIn)
        co_return;
    const SubmissionMark mark(m_signingIn);
    // User and token are copied before the waits, so the save and the continuation use the same
    // sign-in even if the state changes meanwhile. Either one missing, or an empty token, means
    // there is no code sign-in to finish.
    const std::optional<SignedInUser> user = state().signedInUser;
    const std::optional<QString> pending = state().pendingOnlineLoginAccessToken;
    if (!user || !pending || pending->isEmpty()) {
        showError(lockText(auth_texts::kOtpSessionInvalid), false);
        co_return;
    }
    if (const auto refused = passwordLengthError(password)) {
        showError(*refused, false);
        co_return;
    }
    update([](LockState &s) { s.isBusy = true; });
    try {
        co_await saveOfflineAccount(*user, password);
        co_await continueAfterOnlineLogin(*pending);
    } catch (...) {
        showError(signInFailureMessage(std::current_exception(),
                                       lockText(auth_texts::kOfflineSaveFailed)));
    }
}

// The signed-in user is set last, after stale credentials are gone, the sign-in demand is lifted
// and the session is stored. A throw on the way therefore leaves `signedInUser` as it was, and the
// calling sign-in reports the failure.
QCoro::Task<SignedInUser> LockController::saveSession(AuthLoginResult result)
{
    AuthSession session = AuthSession{}.withTokens(result.tokens());
    session.userTimezone = result.user.timezone;

    // The failure is taken out of the handler because the grants are invalidated with `co_await`,
    // which a catch block cannot contain.
    std::exception_ptr staleRemovalFailure;
    try {
        OfflineCredentialStore credentials(m_services.secrets);
        co_await credentials.invalidate(result.user.id, result.user.tokenVersion);
    } catch (...) {
        staleRemovalFailure = std::current_exception();
    }
    if (staleRemovalFailure) {
        // A stale account that cannot be removed must not take the desk over meanwhile.
        try {
            co_await deskActors()->invalidateGrants();
        } catch (...) {
            // The removal's own failure is what the sign-in reports.
        }
        std::rethrow_exception(staleRemovalFailure);
    }

    // Read again after the invalidation so that the state does not go on listing an account that
    // was just removed; `saveOfflineAccount` builds on this list.
    const std::vector<OfflineUserCredential> accounts = co_await m_records->readOfflineUsers();
    update([&](LockState &s) { s.knownUsers = accounts; });

    co_await m_records->clearFlag(SessionRecordStore::Flag::OnlineSignInRequired);
    update([](LockState &s) { s.onlineSignInRequired = false; });

    co_await m_services.sessions->save(session);
    m_services.client->setDefaultHeader(kAuthorizationHeader, bearerOf(result.accessToken));

    const SignedInUser user = result.user.signedInUser();
    update([&](LockState &s) { s.signedInUser = user; });
    co_return user;
}

QCoro::Task<> LockController::saveOfflineAccount(SignedInUser user, QString password)
{
    OfflineAccounts accounts(m_records, m_services.hasher, deskActors(), m_services.clock);
    // Copied before `user` is moved into the save, since the id is still needed to select the
    // account afterwards.
    const QString userId = user.id;
    const std::vector<OfflineUserCredential> saved
        = co_await accounts.save(state().knownUsers, std::move(user), std::move(password));
    update([&](LockState &s) {
        s.knownUsers = saved;
        s.selectedOfflineUserId = userId;
    });
}

// Ends in one of four ways: a message if the set-up cannot be read or the clinic is not activated,
// the clinic choice if there is no set-up, a new PIN if a reset is required, or the existing PIN.
QCoro::Task<> LockController::continueAfterOnlineLogin(QString accessToken)
{
    std::optional<WorkstationSetup> setup = state().setup;
    // If the store failed at start-up, an empty set-up in the state may just mean it could not be
    // read. Reading it again keeps a workstation that is already set up from being sent through
    // set-up as if new.
    if (state().secretStoreUnavailable) {
        try {
            setup = co_await m_records->readSetup();
        } catch (...) {
            showError(lockText(auth_texts::kSecretStoreUnavailable));
            co_return;
        }
        update([&](LockState &s) {
            s.setup = setup;
            s.secretStoreUnavailable = false;
        });
    }

    if (!setup) {
        co_await loadClinicsForSetup(accessToken);
        co_return;
    }

    try {
        co_await m_services.auth->resolveActiveClinic(accessToken, setup->clinicId);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const QString message
            = signInFailureMessage(failure, lockText(auth_texts::kClinicNotActivated));
        const bool membershipLost = isMembershipNotFound(failure);
        // The sign-in itself stands: session and user stay, and the phase does not change. Only a
        // lost membership keeps the token, which is what makes `restartSetupAfterMembershipLost`
        // possible.
        update([&](LockState &s) {
            s.isBusy = false;
            s.error = message;
            if (membershipLost)
                s.membershipRestartAccessToken = accessToken;
        });
        co_return;
    }

    update([&](LockState &s) {
        s.isBusy = false;
        s.membershipRestartAccessToken.reset();
        if (s.requiresOnlineReset) {
            // The way out of a required reset: the confirmed clinic's set-up takes a new PIN,
            // whose unlock clears the reset. The clinic and location stay the set-up's own.
            const LocationSummary location = WorkstationSetupService::locationOf(*setup);
            s.selectedClinic = WorkstationSetupService::clinicOf(*setup);
            s.selectedLocation = location;
            s.locationOptions = {location};
            s.phase = LockPhase::setupPin;
        } else {
            s.phase = LockPhase::pinForExistingSetup;
        }
    });
}

QCoro::Task<> LockController::loadClinicsForSetup(QString accessToken)
{
    const std::vector<ClinicSummary> clinics = co_await m_setup.clinicsForSetup(accessToken);
    // An empty list is answered with a message, not an exception, so callers return normally and
    // the phase stays where it was.
    if (clinics.empty()) {
        showError(lockText(auth_texts::kSetupNotAllowed));
        co_return;
    }
    update([&](LockState &s) {
        s.phase = LockPhase::setupClinic;
        s.clinicOptions = clinics;
        s.isBusy = false;
    });
}

// --- Workstation set-up, PIN and biometrics ---------------------------------------------------

QCoro::Task<> LockController::chooseClinic(ClinicSummary clinic)
{
    // Old locations are cleared at once, so those of a previously chosen clinic are not offered
    // while the new ones load.
    update([&](LockState &s) {
        s.selectedClinic = clinic;
        s.isBusy = true;
        s.locationOptions.clear();
    });
    try {
        // The local wipe comes before the locations are requested, so it has happened even if the
        // clinic turns out to have no active location or loading fails.
        co_await m_services.signOutHook();
        const std::vector<LocationSummary> locations = co_await m_setup.activeLocations(clinic.id);
        if (locations.empty()) {
            showError(lockText(auth_texts::kNoActiveLocation));
            co_return;
        }
        update([&](LockState &s) {
            // A single location leaves nothing to choose: one result is selected and leads
            // straight to the PIN step, while three lead to the location step, where
            // `chooseLocation` moves on.
            if (locations.size() == 1) {
                s.selectedLocation = locations.front();
                s.phase = LockPhase::setupPin;
            } else {
                s.phase = LockPhase::setupLocation;
            }
            s.locationOptions = locations;
            s.isBusy = false;
        });
    } catch (...) {
        showError(signInFailureMessage(std::current_exception(),
                                       lockText(auth_texts::kLocationsNotLoaded)));
    }
}

void LockController::chooseLocation(LocationSummary location)
{
    update([&](LockState &s) {
        s.selectedLocation = std::move(location);
        s.phase = LockPhase::setupPin;
    });
}

QCoro::Task<std::optional<WorkstationSetup>> LockController::finalizeSetupPin(QString pin)
{
    if (m_checkingPin)
        co_return std::nullopt;
    const SubmissionMark mark(m_checkingPin);
    // The choices are fixed as they were when the PIN was submitted; later state changes during
    // the wait do not alter which clinic, location or owner is saved.
    const LockState before = state();
    std::optional<QString> owner;
    if (before.signedInUser) {
        // Example: user A set up clinic 1, location 2. If user B gives that same place a new PIN,
        // A stays the owner; if B sets up location 3 instead, B becomes the owner. With nobody
        // signed in, no owner is passed.
        owner = before.signedInUser->id;
        // A new PIN for the set-up's own clinic and location keeps who set the workstation up.
        if (before.setup && before.selectedClinic && before.selectedLocation
            && before.setup->clinicId == before.selectedClinic->id
            && before.setup->locationId == before.selectedLocation->id) {
            owner = before.setup->ownerUserId;
        }
    }
    const SetupCompletion completion
        = co_await m_setup.complete(pin, before.selectedClinic, before.selectedLocation, owner);
    if (!completion.setup) {
        showError(completion.message);
        co_return std::nullopt;
    }
    const WorkstationSetup setup = *completion.setup;
    // The set-up must be in the state before the unlock, which takes the clinic id for the online
    // actor from it.
    update([&](LockState &s) { s.setup = setup; });
    co_await unlockStep();
    if (state().phase == LockPhase::unlocked)
        co_return setup;
    co_return std::nullopt;
}

// Takes the counters from the PIN guard, not from the state. Called without a message, it also
// clears the error shown.
void LockController::copyLockoutToState(const std::optional<QString> &message)
{
    const PinLockoutSnapshot lockout = m_pins.lockout();
    update([&](LockState &s) {
        copyLockout(s, lockout);
        s.error = message;
    });
}

// Takes no mark itself: both callers hold `m_checkingPin` for the whole call, which covers the
// unlock as well as the check.
QCoro::Task<> LockController::verifyPinAndUnlock(QString pin,
                                                 std::optional<QString> takeoverUserId,
                                                 QString takeoverDisplayName)
{
    PinCheck check;
    try {
        check = co_await m_pins.checkPin(pin, state().setup, state().onlineSignInRequired);
    } catch (...) {
        // The counters changed before storing them failed; they apply until the process ends.
        copyLockoutToState();
        throw;
    }
    // An ignored check changes nothing, not even the message on screen. A refused one copies the
    // guard's counters together with its message, so the two stay in step.
    if (check.outcome == PinCheck::Outcome::Ignored)
        co_return;
    if (check.outcome == PinCheck::Outcome::Refused) {
        copyLockoutToState(check.message);
        co_return;
    }
    co_await unlockStep(std::move(takeoverUserId), std::move(takeoverDisplayName));
}

QCoro::Task<> LockController::verifyPinForOnlineUser(QString pin)
{
    if (m_checkingPin)
        co_return;
    const SubmissionMark mark(m_checkingPin);
    co_await verifyPinAndUnlock(std::move(pin), std::nullopt, {});
}

QCoro::Task<> LockController::authenticateWithBiometrics()
{
    // Biometrics are guarded by `isBusy`, not by the PIN mark. The PIN lockout is checked before
    // the prompt opens, so a blocked PIN blocks this route as well.
    if (state().isBusy)
        co_return;
    if (const auto locked = m_pins.lockoutError(state().onlineSignInRequired)) {
        showError(*locked, false);
        co_return;
    }
    if (!state().biometricAvailable) {
        showError(lockText(auth_texts::kBiometricUnavailable), false);
        co_return;
    }
    if (!state().setup) {
        showError(lockText(session_texts::kNoSetup), false);
        co_return;
    }
    update([](LockState &s) { s.isBusy = true; });
    const bool accepted = co_await m_services.biometrics->authenticate();
    // Busy ends as soon as the prompt closes, which is why the refusals below leave the flag
    // alone.
    update([](LockState &s) { s.isBusy = false; });
    // A sign-in demand may have come while the prompt was open.
    if (const auto locked = m_pins.lockoutError(state().onlineSignInRequired)) {
        showError(*locked, false);
        co_return;
    }
    if (!accepted) {
        showError(lockText(auth_texts::kBiometricRefused), false);
        co_return;
    }
    co_await unlockStep();
}

QCoro::Task<std::optional<QString>> LockController::changePin(QString currentPin, QString newPin)
{
    if (m_checkingPin)
        co_return QString();
    const SubmissionMark mark(m_checkingPin);
    // Comparing the guard's lockout before and after shows whether this attempt was counted. If
    // `failedAttempts` goes from 1 to 2, the lock state is refreshed; if nothing moved, the error
    // and counters on screen stay as they are.
    const PinLockoutSnapshot before = m_pins.lockout();
    PinChange change;
    try {
        change = co_await m_pins.changePin(
            currentPin, newPin, state().setup, state().onlineSignInRequired);
    } catch (...) {
        if (m_pins.lockout() != before)
            copyLockoutToState();
        throw;
    }
    if (change.outcome == PinChange::Outcome::Changed) {
        const WorkstationSetup setup = *change.setup;
        // Later PIN checks are made against the set-up in the state, so it has to be replaced for
        // the new PIN to apply.
        update([&](LockState &s) { s.setup = setup; });
        co_return std::nullopt;
    }
    if (change.outcome == PinChange::Outcome::Ignored)
        co_return QString();
    // A wrong current PIN was counted: the lock state shows the same message.
    if (m_pins.lockout() != before)
        copyLockoutToState(change.message);
    co_return change.message;
}

// --- Offline takeover -------------------------------------------------------------------------

QCoro::Task<> LockController::verifyOfflineCredentials(QString password, QString pin)
{
    if (m_checkingPin)
        co_return;
    const SubmissionMark mark(m_checkingPin);
    OfflineAccounts accounts(m_records, m_services.hasher, deskActors(), m_services.clock);
    // The account password is checked before the PIN, so a refused password ends here and the PIN
    // is not tried. With no account selected, an empty id is passed.
    const OfflineAccountCheck check = co_await accounts.checkAccount(
        state().selectedOfflineUserId.value_or(QString()), password);
    if (!check.account) {
        showError(check.message, false);
        co_return;
    }
    // Id and name come from the account that was just checked, not from the selection, which may
    // have changed during the wait.
    co_await verifyPinAndUnlock(std::move(pin), check.account->id, check.account->displayName);
}

}  // namespace navira
