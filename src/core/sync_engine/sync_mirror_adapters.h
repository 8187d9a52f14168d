#pragma once

#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/sync/outbox_repository.h"
#include "core/sync_engine/desktop_sync_mirror.h"

#include <memory>

namespace navira {

// Sync's mirror writer over the bootstrap repository, the one writer of server data.
class BootstrapSyncMirrorWriter final : public DesktopSyncMirrorWriter
{
public:
    explicit BootstrapSyncMirrorWriter(std::shared_ptr<DesktopBootstrapRepository> repository);

    QCoro::Task<> applyDelta(bool advanceCursor,
                             QString clinicId,
                             DesktopDeltaPackage delta,
                             QString locationId) override;
    QCoro::Task<> applyPermissionSnapshot(QString clinicId, json::Json snapshot) override;
    QCoro::Task<qint64> reconcileFromManifest(QList<json::Json> manifest) override;
    QCoro::Task<> requireBootstrap() override;

private:
    std::shared_ptr<DesktopBootstrapRepository> m_repository;
};

// Sync's verdict writer over the outbox, which settles the row, the mirror, the identifier maps
// and the conflicts together.
class OutboxSyncPushResultWriter final : public SyncPushResultWriter
{
public:
    explicit OutboxSyncPushResultWriter(std::shared_ptr<OutboxRepository> outbox);

    QCoro::Task<> applyPushResult(SyncPushResult result) override;
    QCoro::Task<> applyPushBatch(SyncPushBatchOutcome outcome) override;

private:
    std::shared_ptr<OutboxRepository> m_outbox;
};

}  // namespace navira
