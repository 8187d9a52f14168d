#pragma once

#include "foundation/json/json.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>

#include <optional>
#include <string>

namespace navira {

// The only writer of server data into the mirror.
class DesktopBootstrapRepository
{
public:
    // --- push snapshots and entity sync states ------------------------------------------------
    //
    // The server's verdict on one pushed action, brought into the mirror. Every form runs inside
    // the caller's transaction (the result application of the outbox), so the verdict, the outbox
    // row and the mirror commit together or not at all; a failure propagates.

    // Writes the server's snapshot of an accepted record over the local row even when the row
    // holds unsynced changes. A counter payment the server settled under its own identifier is
    // re-keyed instead; an empty snapshot only marks the record "clean".
    static void applyPushSnapshotIn(sql::Connection &connection,
                                    const QString &clinicId,
                                    const std::optional<QString> &entityId,
                                    const QString &entityType,
                                    const QString &locationId,
                                    Instant now,
                                    std::optional<qint64> serverRevision,
                                    const json::Json &snapshot);

    // Sets one record's sync state and error message (the message is always written, so a state
    // without one clears an earlier message) and its server revision when given. An empty
    // identifier or an entity type without a mirrored table writes nothing.
    static void markEntitySyncStateIn(sql::Connection &connection,
                                      const QString &entityId,
                                      const QString &entityType,
                                      Instant now,
                                      const QString &syncState,
                                      std::optional<qint64> serverRevision = std::nullopt,
                                      const std::optional<QString> &errorMessage = std::nullopt);

    // Finishes a document upload: "uploaded", the server's object key when there is one.
    static void markLocalFileUploadedIn(sql::Connection &connection,
                                        const QString &localFileId,
                                        const std::optional<QString> &serverObjectKey);

    // Moves the appointments of an accepted bulk shift to their new times, all or none. An
    // identifier or status that is neither text nor null throws json::JsonError naming the key.
    static void applyBulkShiftOutcomeIn(sql::Connection &connection,
                                        Instant now,
                                        const json::Json &resultData);

    // The collections a snapshot feeds, as one object keyed as the server-row mappers read it
    // (possibly empty).
    static json::Json pushSnapshotPayload(const std::optional<QString> &entityId,
                                          const QString &entityType,
                                          std::optional<qint64> serverRevision,
                                          const json::Json &snapshot);
    // The collection a snapshot that is the record itself belongs to; none for other types.
    static std::optional<std::string> collectionKeyForEntity(const QString &entityType);
};

}  // namespace navira
