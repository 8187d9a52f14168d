#pragma once

// The server's permission snapshot of one user, held as JSON text (a grant row's and a clinic
// connection's permissions_json). None of these functions fails: text that is not JSON, not an
// object or has members of the wrong type gives the invalid, none or empty answer.

#include "foundation/time/instant.h"

#include <QSet>
#include <QString>

#include <optional>

namespace navira {

// What emptied grants hold; never valid.
inline constexpr const char *kEmptiedGrants = "{}";

// What a connection's grants become when they are emptied: "{}", keeping only the scope version
// of the snapshot when it had one. The scope last in force is what tells a new permission scope
// from the same one after a refused session, so the next bootstrap does not wipe unsent work.
// Never valid.
QString emptiedConnectionGrants(const QString &snapshot);

// expires_at, when it is text and parses as an ISO-8601 date-time (without a zone: local time).
std::optional<Instant> permissionSnapshotExpiry(const QString &snapshot);

// scope_version, when the snapshot is an object and the member is text.
std::optional<QString> permissionSnapshotScope(const QString &snapshot);

// token_version, when the snapshot is an object and the member is a JSON integer.
std::optional<qint64> permissionSnapshotTokenVersion(const QString &snapshot);

// Valid only when the text is a JSON object whose permissions is an array of text (empty is
// valid), whose token_version is an integer above 0 (1.0 and "1" are no integers), whose
// scope_version is non-empty text and whose expires_at lies strictly after `now`.
bool permissionSnapshotValid(const QString &snapshot, Instant now);

// The permission keys: the text elements of permissions, trimmed, without empty ones or
// duplicates; empty for anything that is not such an object.
QSet<QString> decodePermissionSnapshot(const QString &snapshot);

}  // namespace navira
