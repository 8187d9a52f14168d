/*
 * Gives outbox tests a repository over the mirror database and clock, and two ways to reach its
 * rows. Drafts made by draft() or confirm() go in through enqueue(), which is the repository's own
 * path, while row(), setRow() and addConflict() go to the tables through the database and bypass
 * it. The helpers that touch the database wait in await(), so a test reads as a plain sequence.
 * The repository works on the database it was built with, so a test that replaces the database
 * must call remakeOutbox() before using the outbox again.
 */
#pragma once

#include "../session/desk_actor_fixture.h"
#include "core/db/tables/sync_tables.h"
#include "core/sync/outbox_repository.h"
#include "support/database/row_builders.h"

#include <gtest/gtest.h>

#include <memory>

namespace navira {

// A workstation mirror with an outbox repository over it, and helpers that read and shape
// outbox rows directly.
class OutboxFixture : public DeskActorFixture
{
public:
    using Outbox = db::SyncOutboxTable;

    OutboxFixture() { remakeOutbox(); }

    void remakeOutbox() { outbox = std::make_unique<OutboxRepository>(database, clock); }

    // Clinic and location are fixed, so two scopes can differ only in device and actor.
    static OutboxDraftScope scope(const char *device = "device-1", const char *actor = "user-1")
    {
        return {QStringLiteral("clinic-1"),
                QStringLiteral("location-1"),
                QString::fromLatin1(device),
                QString::fromLatin1(actor)};
    }

    // A conforming draft of an action type with an entity identifier.
    static OutboxDraft draft(const char *actionType,
                             const char *entityType,
                             const char *entityId,
                             const char *payload = "{}",
                             const OutboxDraftScope &s = scope())
    {
        OutboxDraft d;
        d.clinicId = s.clinicId;
        d.locationId = s.locationId;
        d.deviceId = s.deviceId;
        d.actorUserId = s.actorUserId;
        d.actionType = QString::fromLatin1(actionType);
        d.entityType = QString::fromLatin1(entityType);
        // A null entityId leaves the draft's field at its default instead of writing an empty
        // identifier.
        if (entityId)
            d.entityId = QString::fromLatin1(entityId);
        d.payload = json::parse(std::string_view(payload));
        d.localSummary = QStringLiteral("label");
        return d;
    }

    // Without an actionId the draft names none, and the caller works with the id that enqueue()
    // returns.
    static OutboxDraft confirm(const char *appointmentId, const char *actionId = nullptr)
    {
        OutboxDraft d = draft("ConfirmAppointment", "appointment", appointmentId);
        if (actionId)
            d.clientActionId = QString::fromLatin1(actionId);
        return d;
    }

    QString enqueue(const OutboxDraft &d, EnqueueOptions options = {})
    {
        return await(outbox->enqueue(d, std::move(options)));
    }

    std::optional<db::SyncOutboxData> row(const QString &clientActionId)
    {
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<Outbox>(
                c, db::Where<Outbox>::eq(Outbox::clientActionId, clientActionId));
        }));
    }
    std::vector<db::SyncOutboxData> rows()
    {
        return await(database->read([](sql::Connection &c) { return db::select<Outbox>(c); }));
    }
    qint64 outboxCount() { return qint64(rows().size()); }

    // Sets columns of a row by hand (statuses that other parts of the engine would write).
    void setRow(const QString &clientActionId, const db::SyncOutboxCompanion &change)
    {
        await(database->write([=](sql::Connection &c) {
            db::update<Outbox>(
                c, change, db::Where<Outbox>::eq(Outbox::clientActionId, clientActionId));
        }));
    }
    // Only the status is assigned, so the row's other columns, such as the retry time and attempt
    // count, keep what they held.
    void setStatus(const QString &clientActionId, const char *status)
    {
        db::SyncOutboxCompanion change;
        change.status = QString::fromLatin1(status);
        setRow(clientActionId, change);
    }

    // A conflict row of an outbox action.
    void addConflict(const char *id, const char *clientActionId)
    {
        await(database->write([=](sql::Connection &c) {
            testing::SyncConflictRowBuilder{}
                .id(id)
                .clientActionId(clientActionId)
                .entityType("appointment")
                .conflictType("overlap")
                .severity("high")
                .insertInto(c);
        }));
    }

    // This is more than a read: building the batch can turn rows with dead or missing dependencies
    // to blocked. It does not claim the rows it returns, so a second call can return the same ids.
    std::vector<QString> batchIds()
    {
        std::vector<QString> ids;
        for (const auto &r : await(outbox->nextPushBatch()))
            ids.push_back(r.clientActionId);
        return ids;
    }

    std::unique_ptr<OutboxRepository> outbox;
};

}  // namespace navira
