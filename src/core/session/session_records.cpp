/*
 * Converts the sign-in records to and from their JSON text. Each text reader first parses the
 * whole entry, then checks the JSON kind, then reads the typed fields inside readFieldsOf, so JSON
 * library errors leave as StoredRecordException. The kind check differs by record: a session or
 * lockout of the wrong kind reads as nothing stored, while a set-up or offline user list throws.
 * The toJson overloads are the writing side and must use the same keys as the readers, since a key
 * that differs would read back as absent.
 */
#include "core/session/session_records.h"

#include "core/db/utc_iso_text.h"
#include "core/session/pin_lockout.h"
#include "core/session/session_time.h"
#include "foundation/json/json.h"

namespace navira {

// An empty `field` means the text did not parse at all: the message then says "not JSON", while
// field() stays empty so callers can tell the two cases apart.
StoredRecordException::StoredRecordException(const std::string &entry, const std::string &field)
    : DeskException("StoredRecordException",
                    QStringLiteral("The stored entry %1 cannot be read (%2).")
                        .arg(QString::fromStdString(entry),
                             QString::fromStdString(field.empty() ? "not JSON" : field)))
    , m_entry(entry)
    , m_field(field)
{}

// An absent change means keep, so this cannot clear an expiry, clinic or location that is already
// set; withTokens can clear the expiries.
AuthSession AuthSession::copyWith(const Changes &changes) const
{
    AuthSession copy = *this;
    if (changes.accessToken)
        copy.accessToken = *changes.accessToken;
    if (changes.refreshToken)
        copy.refreshToken = *changes.refreshToken;
    if (changes.accessExpiresAt)
        copy.accessExpiresAt = changes.accessExpiresAt;
    if (changes.refreshExpiresAt)
        copy.refreshExpiresAt = changes.refreshExpiresAt;
    if (changes.activeClinicId)
        copy.activeClinicId = changes.activeClinicId;
    if (changes.activeLocationId)
        copy.activeLocationId = changes.activeLocationId;
    return copy;
}

AuthSession AuthSession::withTokens(const SessionTokens &tokens) const
{
    AuthSession copy = *this;
    copy.accessToken = tokens.accessToken;
    copy.refreshToken = tokens.refreshToken;
    // Copied even when absent: an old expiry must not stay beside a new token that came without
    // one.
    copy.accessExpiresAt = tokens.accessExpiresAt;
    copy.refreshExpiresAt = tokens.refreshExpiresAt;
    return copy;
}

SessionTokens AuthSession::tokens() const
{
    // Filled by position. Both tokens are QString, as both expiries share a type, so a swapped
    // pair would still compile.
    return {accessToken, refreshToken, accessExpiresAt, refreshExpiresAt};
}

namespace session_records {

namespace {

// Absent is written as null, so the key is always present; a value that is set but empty is
// written as "" and stays distinct from null.
Json nullableText(const std::optional<QString> &value)
{
    return value ? Json(json::utf8(*value)) : Json(nullptr);
}

Json parseStoredEntry(const std::string &stored, const char *entry)
{
    try {
        return json::parse(stored);
    } catch (const json::JsonError &) {
        // Only the entry name is carried over, never the parser's message, so no part of the
        // stored text reaches the error.
        throw StoredRecordException(entry, {});
    }
}

// Runs a read of typed fields; a field of the wrong type names the entry and the field.
template<typename Fn>
auto readFieldsOf(const char *entry, Fn fn)
{
    try {
        return fn();
    } catch (const json::JsonError &error) {
        throw StoredRecordException(entry, error.field());
    }
}

QString textOrEmpty(const Json &object, std::string_view field)
{
    return json::optional<QString>(object, field).value_or(QString());
}

}  // namespace

Json toJson(const AuthSession &session)
{
    return Json{{"access_token", json::utf8(session.accessToken)},
                {"refresh_token", json::utf8(session.refreshToken)},
                {"access_expires_at", nullableText(session.accessExpiresAt)},
                {"refresh_expires_at", nullableText(session.refreshExpiresAt)},
                {"active_clinic_id", nullableText(session.activeClinicId)},
                {"active_location_id", nullableText(session.activeLocationId)},
                {"user_timezone", json::utf8(session.userTimezone)}};
}

Json toJson(const WorkstationSetup &setup)
{
    return Json{{"clinic_id", json::utf8(setup.clinicId)},
                {"clinic_name", json::utf8(setup.clinicName)},
                {"location_id", json::utf8(setup.locationId)},
                {"location_name", json::utf8(setup.locationName)},
                {"pin_hash", json::utf8(setup.pinHash)},
                {"owner_user_id", json::utf8(setup.ownerUserId)}};
}

Json toJson(const OfflineUserCredential &account)
{
    return Json{{"token_version", account.tokenVersion},
                {"id", json::utf8(account.id)},
                {"display_name", json::utf8(account.displayName)},
                {"identifier", json::utf8(account.identifier)},
                {"password_hash", json::utf8(account.passwordHash)},
                {"last_online_at", json::utf8(account.lastOnlineAt)}};
}

Json toJson(const std::vector<OfflineUserCredential> &accounts)
{
    // Starts as an explicit array so that no accounts are written as []. A default Json is null,
    // which readOfflineUserObjects refuses.
    Json list = Json::array();
    for (const OfflineUserCredential &account : accounts)
        list.push_back(toJson(account));
    return list;
}

Json toJson(const PinLockoutSnapshot &snapshot)
{
    return Json{{"failed_attempts", snapshot.failedAttempts},
                {"total_failures", snapshot.totalFailures},
                {"blocked_until",
                 snapshot.blockedUntil ? Json(json::utf8(db::utcIsoText(*snapshot.blockedUntil)))
                                       : Json(nullptr)},
                {"requires_online_reset", snapshot.requiresOnlineReset}};
}

std::optional<AuthSession> readSession(const std::string &stored)
{
    const Json value = parseStoredEntry(stored, kSessionEntry);
    // A wrong kind counts as signed out, but a wrongly typed field inside an object still throws
    // below.
    if (!value.is_object())
        return std::nullopt;
    return readFieldsOf(kSessionEntry, [&] {
        AuthSession session;
        session.accessToken = textOrEmpty(value, "access_token");
        session.refreshToken = textOrEmpty(value, "refresh_token");
        session.accessExpiresAt = json::optional<QString>(value, "access_expires_at");
        session.refreshExpiresAt = json::optional<QString>(value, "refresh_expires_at");
        session.activeClinicId = json::optional<QString>(value, "active_clinic_id");
        session.activeLocationId = json::optional<QString>(value, "active_location_id");
        session.userTimezone = json::optional<QString>(value, "user_timezone")
                                   .value_or(QString::fromLatin1(AuthSession::kDefaultTimezone));
        return session;
    });
}

WorkstationSetup readSetup(const std::string &stored)
{
    const Json value = parseStoredEntry(stored, kSetupEntry);
    // The field slot carries the reason here, so the message ends in "(not an object)".
    if (!value.is_object())
        throw StoredRecordException(kSetupEntry, "not an object");
    return readFieldsOf(kSetupEntry, [&] {
        // Filled by position in the order WorkstationSetup declares its members. All six are
        // QString, so reordering either side alone would mix up values without a compile error.
        return WorkstationSetup{textOrEmpty(value, "clinic_id"),
                                textOrEmpty(value, "clinic_name"),
                                textOrEmpty(value, "location_id"),
                                textOrEmpty(value, "location_name"),
                                textOrEmpty(value, "pin_hash"),
                                textOrEmpty(value, "owner_user_id")};
    });
}

OfflineUserCredential readOfflineUser(const Json &object)
{
    // Errors name the whole list's entry, not the account. Since readOfflineUsers does not catch
    // them, one wrongly typed field fails the read of every account.
    return readFieldsOf(kOfflineUsersEntry, [&] {
        OfflineUserCredential account;
        account.id = textOrEmpty(object, "id");
        account.displayName = textOrEmpty(object, "display_name");
        account.identifier = textOrEmpty(object, "identifier");
        account.passwordHash = textOrEmpty(object, "password_hash");
        account.lastOnlineAt = textOrEmpty(object, "last_online_at");
        account.tokenVersion = json::optional<qint64>(object, "token_version").value_or(0);
        return account;
    });
}

std::vector<OfflineUserCredential> readOfflineUsers(const std::string &stored)
{
    std::vector<OfflineUserCredential> accounts;
    // Reads through the raw reader, so both lists hold the same accounts in the same order.
    for (const Json &element : readOfflineUserObjects(stored))
        accounts.push_back(readOfflineUser(element));
    return accounts;
}

Json readOfflineUserObjects(const std::string &stored)
{
    const Json value = parseStoredEntry(stored, kOfflineUsersEntry);
    if (!value.is_array())
        throw StoredRecordException(kOfflineUsersEntry, "not an array");
    Json objects = Json::array();
    for (const Json &element : value) {
        // Elements that are not objects are dropped, so a caller that writes this result back
        // removes them from the entry too.
        if (element.is_object())
            objects.push_back(element);
    }
    return objects;
}

PinLockoutSnapshot readPinLockout(const std::string &stored)
{
    return readPinLockout(parseStoredEntry(stored, kPinLockoutEntry));
}

std::map<QString, PinLockoutSnapshot> readOfflineLockouts(const std::string &stored)
{
    std::map<QString, PinLockoutSnapshot> lockouts;
    const Json value = parseStoredEntry(stored, kOfflineLockoutEntry);
    if (!value.is_object())
        return lockouts;
    for (auto it = value.begin(); it != value.end(); ++it) {
        // The member name is the user id. A skipped member leaves that user without counters, the
        // same as one who never failed.
        if (it.value().is_object())
            lockouts[json::qstring(it.key())] = readPinLockout(it.value());
    }
    return lockouts;
}

Json toJson(const std::map<QString, PinLockoutSnapshot> &lockouts)
{
    // An explicit object keeps an empty map as {} instead of null.
    Json value = Json::object();
    for (const auto &[userId, lockout] : lockouts)
        value[json::utf8(userId)] = toJson(lockout);
    return value;
}

PinLockoutSnapshot readPinLockout(const Json &value)
{
    if (!value.is_object())
        return {};
    return readFieldsOf(kPinLockoutEntry, [&] {
        PinLockoutSnapshot snapshot;
        snapshot.failedAttempts = json::optional<qint64>(value, "failed_attempts").value_or(0);
        snapshot.totalFailures = json::optional<qint64>(value, "total_failures").value_or(0);
        // Checked before the block time is read, so damaged counters replace the whole record.
        // Example: failed_attempts -1 with total_failures 3 gives 0 failed attempts, a total of
        // kPinFailuresBeforeReset, no block time and the online reset required.
        if (snapshot.failedAttempts < 0 || snapshot.totalFailures < 0) {
            PinLockoutSnapshot damaged;
            damaged.totalFailures = kPinFailuresBeforeReset;
            damaged.requiresOnlineReset = true;
            return damaged;
        }
        // Looked up by hand instead of through json::optional: a missing, null, non-string or
        // empty value, or text that does not parse as a date-time, leaves no block time and does
        // not throw.
        const auto blocked = value.find("blocked_until");
        if (blocked != value.end() && blocked->is_string()
            && !blocked->get_ref<const std::string &>().empty())
            snapshot.blockedUntil = parseRecordDateTime(json::toQString(*blocked));
        const auto reset = value.find("requires_online_reset");
        // The kind is tested before get<bool>(), which would throw on anything but a boolean; only
        // a stored true sets the reset.
        snapshot.requiresOnlineReset
            = reset != value.end() && reset->is_boolean() && reset->get<bool>();
        return snapshot;
    });
}

}  // namespace session_records

}  // namespace navira
