#pragma once

#include "core/connection/desktop_wire_models.h"
#include "core/connection/sync_push_result.h"
#include "core/sync/outbox_repository.h"
#include "foundation/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace navira {

// What sync asks of the only writer of server data into the mirror: delta pages, permission
// snapshots, the manifest's pruning and the wipe after a change of access.
class DesktopSyncMirrorWriter
{
public:
    virtual ~DesktopSyncMirrorWriter() = default;

    // One page in one transaction; the stored cursor moves only when `advanceCursor` is set.
    virtual QCoro::Task<> applyDelta(bool advanceCursor,
                                     QString clinicId,
                                     DesktopDeltaPackage delta,
                                     QString locationId)
        = 0;
    virtual QCoro::Task<> applyPermissionSnapshot(QString clinicId, json::Json snapshot) = 0;
    // The number of mirror rows the manifest removed.
    virtual QCoro::Task<qint64> reconcileFromManifest(QList<json::Json> manifest) = 0;
    // Hands over to an online sign-in and wipes the local data; never completes normally (it
    // fails with DesktopAccessChangedException).
    virtual QCoro::Task<> requireBootstrap() = 0;
};

// Applies the server's verdict on one outbox action: its row, the mirror record, identifier
// maps and conflicts, in one transaction.
class SyncPushResultWriter
{
public:
    virtual ~SyncPushResultWriter() = default;
    virtual QCoro::Task<> applyPushResult(SyncPushResult result) = 0;
    // Everything one push batch comes to (the verdicts and the rows to send again) in one
    // transaction: a stop anywhere leaves the batch's rows claimed, for the next run to look up.
    virtual QCoro::Task<> applyPushBatch(SyncPushBatchOutcome outcome) = 0;
};

}  // namespace navira
