#pragma once

#include "core/db/tables/sync_tables.h"
#include "core/session/desk_actor_fixture.h"
#include "core/sync/outbox_repository.h"
#include "support/database/row_builders.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace navira {

// A workstation mirror with an outbox repository over it, and helpers that read and shape
// outbox rows directly.
class OutboxFixture : public DeskActorFixture
{
public:
    using Outbox = db::SyncOutboxTable;

    OutboxFixture();

    void remakeOutbox();

    static OutboxDraftScope scope(const char *device = "device-1", const char *actor = "user-1");

    // A conforming draft of an action type with an entity identifier.
    static OutboxDraft draft(const char *actionType,
                             const char *entityType,
                             const char *entityId,
                             const char *payload = "{}",
                             const OutboxDraftScope &s = scope());

    static OutboxDraft confirm(const char *appointmentId, const char *actionId = nullptr);

    QString enqueue(const OutboxDraft &d, EnqueueOptions options = {});

    std::optional<db::SyncOutboxData> row(const QString &clientActionId);
    std::vector<db::SyncOutboxData> rows();
    qint64 outboxCount() { return qint64(rows().size()); }

    // Sets columns of a row by hand (statuses that other parts of the engine would write).
    void setRow(const QString &clientActionId, const db::SyncOutboxCompanion &change);
    void setStatus(const QString &clientActionId, const char *status);

    // A conflict row of an outbox action.
    void addConflict(const char *id, const char *clientActionId);

    std::vector<QString> batchIds();

    std::unique_ptr<OutboxRepository> outbox;
};

}  // namespace navira
