#pragma once

#include "foundation/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace navira {

// The server's verdict on one pushed action.
enum class SyncPushStatus {
    accepted,
    adjusted,
    conflict,
    rejectedValidation,
    rejectedPermission,
    rejectedDeviceRevoked,
    retryLater,
    duplicateReplay,
};

// An identifier made on the workstation and the server's identifier for it.
struct SyncIdMapping
{
    QString localId;
    QString serverId;
    QString entityType;

    friend bool operator==(const SyncIdMapping &, const SyncIdMapping &) = default;
};

// A conflict as the server reported it, ready to be stored.
struct SyncConflictDraft
{
    QString conflictId;
    QString type;
    QString severity;
    QString localSnapshotJson;
    QString serverSnapshotJson;
    QString resolutionOptionsJson;

    friend bool operator==(const SyncConflictDraft &, const SyncConflictDraft &) = default;
};

// One verdict, whether it came from a push batch, the lookup of an interrupted action or a
// conflict resolution.
struct SyncPushResult
{
    QString clientActionId;
    SyncPushStatus status = SyncPushStatus::retryLater;
    QString entityType;
    std::optional<QString> entityId;
    std::optional<qint64> serverRevision;
    json::Json serverSnapshot = json::Json::object();
    QList<SyncIdMapping> idMap;
    std::optional<SyncConflictDraft> conflict;
    std::optional<json::Json> resultData;
    // The server's object as received (plus a default `rejection_scope` on a rejection), stored
    // as the outbox row's server response.
    QString rawJson;
    // Looked up by the action's client action id after the answer to its send was lost, rather
    // than the answer to a push: the server's verdict on this desk's own earlier send.
    bool lookedUp = false;
};

// Reads one verdict object. A `status` that is present but not text is a malformed answer
// (JsonError naming "status"); every other odd value falls back to its default.
SyncPushResult parseSyncPushResult(const json::Json &object,
                                   const std::optional<QString> &fallbackClientActionId
                                   = std::nullopt);

// Exact and case-sensitive; an unknown or missing status is retryLater, so a verdict the desk
// does not understand is asked for again rather than taken as final.
SyncPushStatus parseSyncPushStatus(const std::optional<QString> &status);

// None unless `conflict_id`, `type` and `severity` are all non-blank texts.
std::optional<SyncConflictDraft> parseSyncConflict(const json::Json &object);

// The complete mappings of a list, in order; anything but a list gives none.
QList<SyncIdMapping> parseSyncIdMaps(const json::Json &value);

// The value when it is an object, else an empty object.
json::Json objectMap(const json::Json &value);

}  // namespace navira
