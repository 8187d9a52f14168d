#pragma once

// The records the sign-in subsystem keeps between runs in the secret store, each one JSON text
// written and replaced whole. Reading is strict: a value of the wrong JSON kind or a field of the
// wrong type fails the read with StoredRecordException (which names the entry and the field,
// never a value) instead of being guessed at, and no reader repairs or deletes a damaged entry.

#include "core/errors/desk_exception.h"
#include "core/network/api_session_store.h"
#include "foundation/time/instant.h"

#include "foundation/json/json.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace navira {

// A stored entry that cannot be read as its record. Its text names the entry and the field.
class StoredRecordException : public DeskException
{
public:
    StoredRecordException(const std::string &entry, const std::string &field);

    const std::string &entry() const { return m_entry; }
    const std::string &field() const { return m_field; }

private:
    std::string m_entry;
    std::string m_field;
};

// The tokens of a session, what the token refresh reads and replaces: the API client's own
// record of them, so the stored session serves the client without a copy in between.
using SessionTokens = ApiSessionTokens;

// The signed-in session. Readers use the tokens and accessExpiresAt; an empty access token is no
// usable session.
struct AuthSession
{
    static constexpr const char *kDefaultTimezone = "Asia/Tehran";

    QString accessToken;
    QString refreshToken;
    std::optional<QString> accessExpiresAt;
    std::optional<QString> refreshExpiresAt;
    std::optional<QString> activeClinicId;
    std::optional<QString> activeLocationId;
    QString userTimezone = QString::fromLatin1(kDefaultTimezone);

    // What copyWith replaces; a field left empty keeps the old value. The time zone never
    // changes by a copy.
    struct Changes
    {
        std::optional<QString> accessToken;
        std::optional<QString> refreshToken;
        std::optional<QString> accessExpiresAt;
        std::optional<QString> refreshExpiresAt;
        std::optional<QString> activeClinicId;
        std::optional<QString> activeLocationId;
    };
    AuthSession copyWith(const Changes &changes) const;
    AuthSession withTokens(const SessionTokens &tokens) const;
    SessionTokens tokens() const;

    bool operator==(const AuthSession &) const = default;
};

// The workstation set-up: the clinic and location it serves, the device PIN hash and who set it
// up. Text fields absent in the stored JSON read as empty text.
struct WorkstationSetup
{
    QString clinicId;
    QString clinicName;
    QString locationId;
    QString locationName;
    QString pinHash;
    QString ownerUserId;

    bool operator==(const WorkstationSetup &) const = default;
};

// One account saved at an online sign-in for offline takeover.
struct OfflineUserCredential
{
    QString id;
    QString displayName;
    // The phone number or e-mail address the user signed in with.
    QString identifier;
    QString passwordHash;
    // UTC ISO-8601 time of the online sign-in that saved it.
    QString lastOnlineAt;
    qint64 tokenVersion = 0;

    bool operator==(const OfflineUserCredential &) const = default;
};

// The device-PIN lockout counters; the empty snapshot is 0, 0, none, false.
struct PinLockoutSnapshot
{
    qint64 failedAttempts = 0;
    qint64 totalFailures = 0;
    std::optional<Instant> blockedUntil;
    bool requiresOnlineReset = false;

    bool operator==(const PinLockoutSnapshot &) const = default;
};

// The JSON forms, with the keys in the order the stored entries have always had. Readers take
// the entry's stored text (present and not empty); what they do with a value of the wrong JSON
// kind differs per record, as the comments say.
namespace session_records {

inline constexpr const char *kSessionEntry = "desk_auth_session_v1";
inline constexpr const char *kSetupEntry = "desk_setup_v2";
inline constexpr const char *kOfflineUsersEntry = "desk_offline_users_v2";
inline constexpr const char *kPinLockoutEntry = "desk_pin_lockout_v1";
// Wrong offline-account passwords: an object of the accounts' counters by user id, each in the
// PIN lockout's form.
inline constexpr const char *kOfflineLockoutEntry = "desk_offline_lockout_v1";
inline constexpr const char *kDeviceRevokedFlag = "desk_device_revoked";
inline constexpr const char *kOnlineSignInRequiredFlag = "desk_online_sign_in_required";
// What a set flag holds; any other stored text is a flag not set.
inline constexpr const char *kFlagSet = "true";

Json toJson(const AuthSession &session);
Json toJson(const WorkstationSetup &setup);
Json toJson(const OfflineUserCredential &account);
Json toJson(const std::vector<OfflineUserCredential> &accounts);
Json toJson(const PinLockoutSnapshot &snapshot);

// Not a JSON object: none.
std::optional<AuthSession> readSession(const std::string &stored);
// Not a JSON object: StoredRecordException.
WorkstationSetup readSetup(const std::string &stored);
// Not a JSON array: StoredRecordException; elements that are not objects are skipped.
std::vector<OfflineUserCredential> readOfflineUsers(const std::string &stored);
// The same list as its stored objects, unread, so keys this desk does not know survive a
// rewrite.
Json readOfflineUserObjects(const std::string &stored);
OfflineUserCredential readOfflineUser(const Json &object);
// Not a JSON object: the empty snapshot. A negative count cannot come from the desk: the
// counters are damaged, and read as requiring the online reset.
PinLockoutSnapshot readPinLockout(const std::string &stored);
PinLockoutSnapshot readPinLockout(const Json &value);
// Not a JSON object: none; members that are not objects are skipped.
std::map<QString, PinLockoutSnapshot> readOfflineLockouts(const std::string &stored);
Json toJson(const std::map<QString, PinLockoutSnapshot> &lockouts);

}  // namespace session_records

}  // namespace navira
