/*
 * Passes sync's writes on to the two repositories behind it: server data to the bootstrap
 * repository, push results to the outbox. Each method awaits the repository's task, so it
 * completes when that task does, and an exception from it reaches the caller. The adapters keep
 * nothing but a shared pointer to their repository.
 */
#include "core/sync_engine/sync_mirror_adapters.h"

#include <utility>

namespace navira {

BootstrapSyncMirrorWriter::BootstrapSyncMirrorWriter(
    std::shared_ptr<DesktopBootstrapRepository> repository)
    : m_repository(std::move(repository))
{}

QCoro::Task<> BootstrapSyncMirrorWriter::applyDelta(bool advanceCursor,
                                                    QString clinicId,
                                                    DesktopDeltaPackage delta,
                                                    QString locationId)
{
    co_await m_repository->applyDelta(
        advanceCursor, std::move(clinicId), std::move(delta), std::move(locationId));
}

QCoro::Task<> BootstrapSyncMirrorWriter::applyPermissionSnapshot(QString clinicId,
                                                                 json::Json snapshot)
{
    co_await m_repository->applyPermissionSnapshot(std::move(clinicId), std::move(snapshot));
}

// The array is created up front, so an empty manifest arrives as [] and not as null.
QCoro::Task<qint64> BootstrapSyncMirrorWriter::reconcileFromManifest(QList<json::Json> manifest)
{
    // The repository reads the manifest as the server's one array of entries.
    json::Json entries = json::Json::array();
    // The list was taken by value, so its entries can be moved out without touching the caller's
    // list; their order is kept.
    for (json::Json &entry : manifest)
        entries.push_back(std::move(entry));
    co_return co_await m_repository->reconcileFromManifest(std::move(entries));
}

QCoro::Task<> BootstrapSyncMirrorWriter::requireBootstrap()
{
    co_await m_repository->requireBootstrap();
}

OutboxSyncPushResultWriter::OutboxSyncPushResultWriter(std::shared_ptr<OutboxRepository> outbox)
    : m_outbox(std::move(outbox))
{}

QCoro::Task<> OutboxSyncPushResultWriter::applyPushResult(SyncPushResult result)
{
    co_await m_outbox->applyPushResult(std::move(result));
}

QCoro::Task<> OutboxSyncPushResultWriter::applyPushBatch(SyncPushBatchOutcome outcome)
{
    co_await m_outbox->applyPushBatch(std::move(outcome));
}

}  // namespace navira
