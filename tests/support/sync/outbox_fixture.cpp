/*
 * Helpers that put actions into the outbox and then read or alter the stored rows. A draft is
 * built by draft or confirm, goes through enqueue into the repository, and is found again by its
 * client action id. Reading and shaping of rows go straight to the tables, past the repository,
 * while batchIds asks the repository what it would send next. The database helpers wait for their
 * task, so the effect is in place when they return.
 */
#include "support/sync/outbox_fixture.h"

#include "core/db/typed/table_operations.h"
#include "support/database/row_builders.h"

#include <string_view>
#include <utility>

namespace navira {

OutboxFixture::OutboxFixture()
{
    remakeOutbox();
}

void OutboxFixture::remakeOutbox()
{
    // Only the repository object is new: the rows live in the database, so the new one starts from
    // what the old one stored.
    outbox = std::make_unique<OutboxRepository>(database, clock);
}

OutboxDraftScope OutboxFixture::scope(const char *device, const char *actor)
{
    return {QStringLiteral("clinic-1"),
            QStringLiteral("location-1"),
            QString::fromLatin1(device),
            QString::fromLatin1(actor)};
}

OutboxDraft OutboxFixture::draft(const char *actionType,
                                 const char *entityType,
                                 const char *entityId,
                                 const char *payload,
                                 const OutboxDraftScope &s)
{
    OutboxDraft d;
    d.clinicId = s.clinicId;
    d.locationId = s.locationId;
    d.deviceId = s.deviceId;
    d.actorUserId = s.actorUserId;
    d.actionType = QString::fromLatin1(actionType);
    d.entityType = QString::fromLatin1(entityType);
    // A null identifier leaves the field at its default, for callers that fill it in afterwards,
    // as queueDayNote does.
    if (entityId)
        d.entityId = QString::fromLatin1(entityId);
    d.payload = json::parse(std::string_view(payload));
    d.localSummary = QStringLiteral("label");
    return d;
}

OutboxDraft OutboxFixture::confirm(const char *appointmentId, const char *actionId)
{
    OutboxDraft d = draft("ConfirmAppointment", "appointment", appointmentId);
    // Naming the action lets a test know its id before it is queued.
    if (actionId)
        d.clientActionId = QString::fromLatin1(actionId);
    return d;
}

QString OutboxFixture::enqueue(const OutboxDraft &d, EnqueueOptions options)
{
    return await(outbox->enqueue(d, std::move(options)));
}

std::optional<db::SyncOutboxData> OutboxFixture::row(const QString &clientActionId)
{
    return await(database->read([=](sql::Connection &c) {
        return db::selectOne<Outbox>(c,
                                     db::Where<Outbox>::eq(Outbox::clientActionId, clientActionId));
    }));
}

std::vector<db::SyncOutboxData> OutboxFixture::rows()
{
    return await(database->read([](sql::Connection &c) { return db::select<Outbox>(c); }));
}

void OutboxFixture::setRow(const QString &clientActionId, const db::SyncOutboxCompanion &change)
{
    await(database->write([=](sql::Connection &c) {
        db::update<Outbox>(
            c, change, db::Where<Outbox>::eq(Outbox::clientActionId, clientActionId));
    }));
}

void OutboxFixture::setStatus(const QString &clientActionId, const char *status)
{
    // Only the status is set here, so the update leaves the row's other columns alone.
    db::SyncOutboxCompanion change;
    change.status = QString::fromLatin1(status);
    setRow(clientActionId, change);
}

void OutboxFixture::addConflict(const char *id, const char *clientActionId)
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

std::vector<QString> OutboxFixture::batchIds()
{
    // Keeps the order of the batch, so a test can check the order as well as the choice of
    // actions.
    std::vector<QString> ids;
    for (const auto &r : await(outbox->nextPushBatch()))
        ids.push_back(r.clientActionId);
    return ids;
}

}  // namespace navira
