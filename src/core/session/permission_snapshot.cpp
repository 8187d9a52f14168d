/*
 * Reads single members out of a permission snapshot's JSON text and decides whether the snapshot
 * is in force. Each public function parses the text anew and keeps no state. Parsing turns bad
 * input into a JSON null, and the member lookup turns that into a null pointer, so callers need
 * one check for missing or mistyped data.
 */
#include "core/session/permission_snapshot.h"

#include "core/session/session_time.h"
#include "foundation/json/json.h"

namespace navira {

namespace {

// The snapshot as a JSON object, or null for anything else.
json::Json snapshotObject(const QString &snapshot)
{
    if (snapshot.trimmed().isEmpty())
        return nullptr;
    try {
        json::Json value = json::parse(snapshot);
        return value.is_object() ? value : json::Json(nullptr);
    } catch (const json::JsonError &) {
        return nullptr;
    }
}

// The pointer refers into `object`, so the parsed value must outlive it. That is why callers keep
// the object in a local variable.
const json::Json *snapshotMember(const json::Json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::optional<Instant> expiryOf(const json::Json &object)
{
    const json::Json *member = snapshotMember(object, "expires_at");
    if (!member || !member->is_string())
        return std::nullopt;
    return parseRecordDateTime(json::toQString(*member));
}

}  // namespace

std::optional<Instant> permissionSnapshotExpiry(const QString &snapshot)
{
    return expiryOf(snapshotObject(snapshot));
}

std::optional<QString> permissionSnapshotScope(const QString &snapshot)
{
    const json::Json object = snapshotObject(snapshot);
    const json::Json *member = snapshotMember(object, "scope_version");
    if (!member || !member->is_string())
        return std::nullopt;
    return json::toQString(*member);
}

// The result has no permissions, token version or expiry, so the validity check refuses it, while
// permissionSnapshotScope still reads the same scope from it.
QString emptiedConnectionGrants(const QString &snapshot)
{
    const auto scope = permissionSnapshotScope(snapshot);
    if (!scope)
        return QString::fromLatin1(kEmptiedGrants);
    json::Json emptied = json::Json::object();
    emptied["scope_version"] = json::utf8(*scope);
    return QString::fromStdString(json::dump(emptied));
}

std::optional<qint64> permissionSnapshotTokenVersion(const QString &snapshot)
{
    const json::Json object = snapshotObject(snapshot);
    const json::Json *member = snapshotMember(object, "token_version");
    // Integers only: a number written with a fraction or an exponent is a float to the parser.
    if (!member || !member->is_number_integer())
        return std::nullopt;
    // The parser keeps large positive integers as unsigned. 9223372036854775808 is one above the
    // signed maximum and would turn negative in the conversion below, so it is refused first.
    if (member->is_number_unsigned() && member->get<quint64>() > quint64(INT64_MAX))
        return std::nullopt;
    return member->get<qint64>();
}

bool permissionSnapshotValid(const QString &snapshot, Instant now)
{
    const json::Json object = snapshotObject(snapshot);
    if (!object.is_object())
        return false;
    const json::Json *permissions = snapshotMember(object, "permissions");
    if (!permissions || !permissions->is_array())
        return false;
    // One element that is not text makes the whole snapshot invalid, whereas
    // decodePermissionSnapshot just skips it.
    for (const json::Json &element : *permissions) {
        if (!element.is_string())
            return false;
    }
    const auto version = permissionSnapshotTokenVersion(snapshot);
    if (!version || *version <= 0)
        return false;
    const json::Json *scope = snapshotMember(object, "scope_version");
    if (!scope || !scope->is_string() || scope->get_ref<const std::string &>().empty())
        return false;
    const auto expiry = expiryOf(object);
    // A snapshot that expires exactly at `now` is already invalid, and so is one without a
    // readable expiry.
    return expiry && *expiry > now;
}

// Looks at neither expiry, token version nor scope, so an expired snapshot still yields its keys.
// Whether they may be used is for permissionSnapshotValid to say. For example, [" a ", "a", 5, ""]
// gives the single key "a".
QSet<QString> decodePermissionSnapshot(const QString &snapshot)
{
    QSet<QString> keys;
    const json::Json object = snapshotObject(snapshot);
    const json::Json *permissions = snapshotMember(object, "permissions");
    if (!permissions || !permissions->is_array())
        return keys;
    for (const json::Json &element : *permissions) {
        if (!element.is_string())
            continue;
        const QString key = json::toQString(element).trimmed();
        if (!key.isEmpty())
            keys.insert(key);
    }
    return keys;
}

}  // namespace navira
