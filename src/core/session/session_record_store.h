#pragma once

#include "core/network/api_session_store.h"
#include "core/session/lockout_copy.h"
#include "core/session/session_records.h"
#include "foundation/platform/secure_storage.h"

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

// The one place where the sign-in subsystem's entries meet the secret store: each record is read
// strictly (see session_records.h), written whole, and removed by deleting its entry. Absent and
// empty values are no record. Failures of the store itself pass through unchanged, and a failed
// write leaves the previous value in place. No value ever reaches a log or an error text.
class SessionRecordStore
{
public:
    enum class Flag { DeviceRevoked, OnlineSignInRequired };

    explicit SessionRecordStore(std::shared_ptr<platform::SecureStorage> storage);

    QCoro::Task<std::optional<AuthSession>> readSession();
    QCoro::Task<> writeSession(AuthSession session);
    QCoro::Task<> clearSession();

    QCoro::Task<std::optional<WorkstationSetup>> readSetup();
    QCoro::Task<> writeSetup(WorkstationSetup setup);
    QCoro::Task<> clearSetup();

    // Newest first; empty when none are saved.
    QCoro::Task<std::vector<OfflineUserCredential>> readOfflineUsers();
    QCoro::Task<> writeOfflineUsers(std::vector<OfflineUserCredential> accounts);
    QCoro::Task<> clearOfflineUsers();
    // The stored list's objects as they are (see session_records::readOfflineUserObjects);
    // none when nothing is stored.
    QCoro::Task<std::optional<Json>> readOfflineUserObjects();
    QCoro::Task<> writeOfflineUserObjects(Json objects);

    // The empty snapshot when none is stored.
    QCoro::Task<PinLockoutSnapshot> readPinLockout();
    QCoro::Task<> writePinLockout(PinLockoutSnapshot snapshot);
    QCoro::Task<> clearPinLockout();

    // Wrong offline-account passwords by user id; empty when none are stored.
    QCoro::Task<std::map<QString, PinLockoutSnapshot>> readOfflineLockouts();
    QCoro::Task<> writeOfflineLockouts(std::map<QString, PinLockoutSnapshot> lockouts);

    // The empty value when none is stored or the stored one is unreadable.
    QCoro::Task<TimeSeen> readTimeSeen();
    QCoro::Task<> writeTimeSeen(TimeSeen seen);

    // Set exactly while the entry holds "true".
    QCoro::Task<bool> readFlag(Flag flag);
    QCoro::Task<> setFlag(Flag flag);
    QCoro::Task<> clearFlag(Flag flag);

private:
    // The stored text, or none when the entry is absent or empty.
    QCoro::Task<std::optional<std::string>> readEntry(const char *entry);
    QCoro::Task<> writeEntry(const char *entry, Json value);

    std::shared_ptr<platform::SecureStorage> m_storage;
};

// The signed-in session, shared by the lock controller, the token refresh and the start-up
// coordinator, each over its own secret store. It is the API client's session store too, so
// a renewed token lands in the stored session with its clinic, location and time zone kept.
class AuthSessionStore final : public ApiSessionStore
{
public:
    explicit AuthSessionStore(std::shared_ptr<platform::SecureStorage> storage);

    QCoro::Task<std::optional<AuthSession>> read();
    // A sign-in's new session and a sign-out: each starts a new session generation.
    QCoro::Task<> save(AuthSession session);
    QCoro::Task<> clear();

    // The stored session's tokens, or none without a session or with an empty access token
    // (no usable session).
    QCoro::Task<std::optional<SessionTokens>> readTokens() override;
    // Replaces the four token fields of the stored session, keeping clinic, location and time
    // zone, while its refresh token is still `sentRefreshToken`; never makes a session.
    QCoro::Task<bool> replaceTokensIf(QString sentRefreshToken, SessionTokens tokens) override;
    // Deletes the stored session, as clear() does.
    QCoro::Task<void> endSession() override;

private:
    SessionRecordStore m_records;
};

}  // namespace navira
