#include "features/outbox_review/data/outbox_review_repository.h"

#include "core/db/money_to_return.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/table_registry.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/tables/money_tables.h"
#include "core/db/tables/patient_tables.h"
#include "core/db/tables/waitlist_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/db/utc_iso_text.h"
#include "core/session/desk_actor_repository.h"
#include "core/sync/desk_revert.h"
#include "core/sync/id_map_repository.h"
#include "core/sync/outbox_repository.h"

#include <QHash>

#include <map>

namespace navira {

namespace {

using Outbox = db::SyncOutboxTable;
using Conflicts = db::SyncConflictsTable;
using Appointments = db::AppointmentsTable;
using Patients = db::PatientsTable;
using Payments = db::LocalPaymentRecordsTable;
using Grants = db::DeskActorGrantsTable;
using Waitlist = db::WaitlistEntriesTable;
using json::Json;

std::vector<db::SqlValue> sqlValues(const QStringList &ids)
{
    std::vector<db::SqlValue> values;
    values.reserve(std::size_t(ids.size()));
    for (const QString &id : ids)
        values.push_back(db::sqlValue(id));
    return values;
}

void addOnce(QStringList &list, const QString &value)
{
    if (!value.isEmpty() && !list.contains(value))
        list << value;
}

// The display name of the patient each row concerns: the patient itself, or the patient of the
// appointment or payment the row names.
QHash<QString, QString> entityLabels(sql::Connection &c,
                                     const std::vector<db::SyncOutboxData> &rows)
{
    QStringList patientIds;
    QStringList appointmentIds;
    QStringList paymentIds;
    QStringList waitlistIds;
    for (const db::SyncOutboxData &row : rows) {
        const QString id = row.entityId.value_or(QString());
        if (row.entityType == u"patient")
            addOnce(patientIds, id);
        else if (row.entityType == u"appointment")
            addOnce(appointmentIds, id);
        else if (row.entityType == u"payment")
            addOnce(paymentIds, id);
        else if (row.entityType == u"waitlist_entry")
            addOnce(waitlistIds, id);
    }
    QHash<QString, QString> patientOf;
    // An entry carries the name the server gave it, for a patient this mirror may not hold.
    QHash<QString, QString> entryNames;
    if (!waitlistIds.isEmpty()) {
        for (const db::WaitlistEntry &e :
             db::select<Waitlist>(c,
                                  db::Where<Waitlist>::in(Waitlist::id, sqlValues(waitlistIds))
                                      && activeClinicScope<Waitlist>(Waitlist::clinicId))) {
            patientOf.insert(e.id, e.patientId);
            addOnce(patientIds, e.patientId);
            if (!e.patientDisplayName.trimmed().isEmpty())
                entryNames.insert(e.id, e.patientDisplayName.trimmed());
        }
    }
    if (!appointmentIds.isEmpty()) {
        for (const db::Appointment &a : db::select<Appointments>(
                 c,
                 db::Where<Appointments>::in(Appointments::id, sqlValues(appointmentIds))
                     && activeClinicScope<Appointments>(Appointments::clinicId))) {
            if (a.patientId && !a.patientId->isEmpty()) {
                patientOf.insert(a.id, *a.patientId);
                addOnce(patientIds, *a.patientId);
            }
        }
    }
    if (!paymentIds.isEmpty()) {
        for (const db::LocalPaymentRecord &p :
             db::select<Payments>(c,
                                  db::Where<Payments>::in(Payments::id, sqlValues(paymentIds))
                                      && activeClinicScope<Payments>(Payments::clinicId))) {
            patientOf.insert(p.id, p.patientId);
            addOnce(patientIds, p.patientId);
        }
    }
    QHash<QString, QString> names;
    if (!patientIds.isEmpty()) {
        for (const db::Patient &p :
             db::select<Patients>(c,
                                  db::Where<Patients>::in(Patients::id, sqlValues(patientIds))
                                      && activeClinicScope<Patients>(Patients::clinicId))) {
            names.insert(p.id, p.displayName);
        }
    }
    QHash<QString, QString> labels;
    for (const db::SyncOutboxData &row : rows) {
        const QString id = row.entityId.value_or(QString());
        if (id.isEmpty())
            continue;
        QString patient;
        if (row.entityType == u"patient")
            patient = id;
        else if (row.entityType == u"appointment" || row.entityType == u"payment"
                 || row.entityType == u"waitlist_entry")
            patient = patientOf.value(id);
        QString name = names.value(patient).trimmed();
        if (name.isEmpty())
            name = entryNames.value(id);
        if (!name.isEmpty())
            labels.insert(row.clientActionId, name);
    }
    return labels;
}

QHash<QString, Json> appointmentMirrors(sql::Connection &c, const QStringList &ids)
{
    QHash<QString, Json> mirrors;
    if (ids.isEmpty())
        return mirrors;
    for (const db::Appointment &a :
         db::select<Appointments>(c,
                                  db::Where<Appointments>::in(Appointments::id, sqlValues(ids))
                                      && activeClinicScope<Appointments>(Appointments::clinicId))) {
        Json mirror = Json::object();
        mirror["therapist_profile_id"] = json::utf8(a.therapistProfileId);
        if (a.locationId && !a.locationId->isEmpty())
            mirror["location_id"] = json::utf8(*a.locationId);
        mirror["start_at"] = json::utf8(db::utcIsoText(a.startAt));
        mirror["end_at"] = json::utf8(db::utcIsoText(a.endAt));
        mirror["status"] = json::utf8(a.status);
        mirror["final_amount"] = a.finalAmount;
        mirrors.insert(a.id, std::move(mirror));
    }
    return mirrors;
}

// Whether the row was stopped only because an action it waited for could not go.
bool blockedByItsDependencies(const db::SyncOutboxData &row)
{
    if (row.status != u"blocked" || !row.serverResponseJson)
        return false;
    const std::optional<Json> note = json::tryParse(row.serverResponseJson->toUtf8());
    if (!note || !note->is_object())
        return false;
    const auto reason = note->find("reason");
    if (reason == note->end() || !reason->is_string())
        return false;
    const std::string &text = reason->get_ref<const std::string &>();
    return text == "dependency_terminal_state" || text == "dependency_missing";
}

// The dependants of a creation the server answered with an existing record no longer wait for it.
// One stopped only because the creation could not go (queued while its conflict was open) goes
// back in the queue, where the push judges what it still waits for.
void releaseDependenciesOn(sql::Connection &c, const QString &clientActionId, Instant now)
{
    for (const db::SyncOutboxData &row : db::select<Outbox>(c)) {
        QStringList ids = OutboxRepository::decodeDependencyIds(row.dependsOnActionIdsJson);
        if (!ids.contains(clientActionId))
            continue;
        ids.removeAll(clientActionId);
        Json list = Json::array();
        for (const QString &id : ids)
            list.push_back(json::utf8(id));
        db::SyncOutboxCompanion change;
        change.dependsOnActionIdsJson = json::qstring(json::dump(list));
        change.updatedAtLocal = now;
        if (blockedByItsDependencies(row)) {
            change.status = QStringLiteral("queued");
            change.nextRetryAt = db::Value<Instant>::null();
        }
        db::update<Outbox>(
            c, change, db::Where<Outbox>::eq(Outbox::clientActionId, row.clientActionId));
    }
}

std::optional<QString> existingPatientId(const QString &serverSnapshotJson)
{
    const std::optional<Json> parsed = json::tryParse(serverSnapshotJson.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto id = parsed->find("id");
    if (id == parsed->end() || !id->is_string())
        return std::nullopt;
    const QString text = json::qstring(id->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void linkDuplicatePatient(sql::Connection &c,
                          const db::SyncOutboxData &action,
                          const db::SyncConflict &conflict,
                          Instant now)
{
    const QString localId = action.entityId.value_or(QString());
    if (localId.isEmpty())
        return;
    const std::optional<QString> existing = existingPatientId(conflict.serverSnapshotJson);
    if (!existing || *existing == localId)
        return;
    db::deleteWhere<Patients>(c, db::Where<Patients>::eq(Patients::id, localId));
    IdMapRepository::applyMappingsIn(
        c,
        action.clientActionId,
        now,
        {SyncIdMapping{localId, *existing, QStringLiteral("patient")}});
    releaseDependenciesOn(c, action.clientActionId, now);
}

// The desk's record is known to the server under an identifier of its own.
bool mappedToServer(sql::Connection &c, const QString &localId)
{
    return db::selectOne<db::SyncIdMapsTable>(
               c, db::Where<db::SyncIdMapsTable>::eq(db::SyncIdMapsTable::localId, localId))
        .has_value();
}

void cleanupAbandonedLocalCreate(sql::Connection &c, const db::SyncOutboxData &action)
{
    const QString localId = action.entityId.value_or(QString());
    if (action.actionType != u"CreateAppointment" || localId.isEmpty())
        return;
    if (mappedToServer(c, localId))
        return;
    // The conflict verdict stored the conflicting record's revision on this row, and the kept
    // server state marked it clean; neither means the server holds it. Unmapped, and created by
    // no action the server took, it is a booking the server never had.
    const bool takenElsewhere
        = c.queryValue(
               "SELECT 1 FROM sync_outbox WHERE entity_id = ?1 AND action_type = "
               "'CreateAppointment' AND status IN ('accepted', 'adjusted') LIMIT 1",
               localId)
              .has_value();
    if (takenElsewhere)
        return;
    db::deleteWhere<Appointments>(c, db::Where<Appointments>::eq(Appointments::id, localId));
}

// The mark on a closed action whose change stayed in place because another open action held its
// record.
constexpr const char *kRevertHeldBack = "revert_held_back";

// The last open action on the record `recordId` was closed: the record goes back to what the
// server has. The closed action's change to it is taken back, and so are those of the actions
// closed before it while this one held the record, newest first: a booking the server never had
// goes whichever of its refused actions closes last. Where changes closed earlier were put back
// now, what the server accepted on the record meanwhile is read again from the server. True when
// the closed action's own change was taken back.
bool settleClosedOn(sql::Connection &c, const db::SyncOutboxData &closed, const QString &recordId)
{
    bool ownReverted = false;
    struct Closed
    {
        QString clientActionId;
        std::optional<QString> revertJson;
    };
    std::vector<Closed> closedOn;
    auto rows = c.query(
        "SELECT client_action_id, revert_json FROM sync_outbox WHERE status = 'discarded' "
        "AND (client_action_id = ?3 OR (entity_type = ?1 AND entity_id = ?2 AND CASE WHEN "
        "json_valid(server_response_json) THEN json_extract(server_response_json, '$.' || ?4) "
        "END = 1)) ORDER BY rowid DESC",
        closed.entityType,
        recordId,
        closed.clientActionId,
        QString::fromLatin1(kRevertHeldBack));
    while (rows.step()) {
        const sql::Value revert = rows.value(1);
        closedOn.push_back(
            {rows.text(0),
             revert.isNull() ? std::nullopt : std::optional<QString>(revert.toText())});
    }
    QString table;
    bool earlier = false;
    for (const Closed &action : closedOn) {
        const bool own = action.clientActionId == closed.clientActionId;
        std::optional<DeskRevert> revert;
        if (own) {
            revert = DeskRevert::decode(action.revertJson);
            // A bulk shift's undo puts back every appointment it moved: here only this one.
            if (revert && closed.entityId.value_or(QString()).isEmpty()) {
                std::vector<RevertStep> steps;
                for (const RevertStep &step : revert->steps()) {
                    if (step.id == recordId)
                        steps.push_back(step);
                }
                revert = DeskRevert(std::move(steps));
            }
        } else {
            earlier = true;
            // A recipe nobody can read leaves that change in place; the re-read below mends it.
            try {
                revert = DeskRevert::decode(action.revertJson);
            } catch (const json::JsonError &) {
            }
            c.execute(
                "UPDATE sync_outbox SET server_response_json = json_remove(server_response_json, "
                "'$.' || ?2) WHERE client_action_id = ?1",
                action.clientActionId,
                QString::fromLatin1(kRevertHeldBack));
        }
        if (!revert)
            continue;
        // A record the server holds under its own id stays: an earlier create's revert, which
        // deletes it, is left out, and the re-read below brings the server's copy.
        if (!own && mappedToServer(c, recordId)) {
            std::vector<RevertStep> steps;
            for (const RevertStep &step : revert->steps()) {
                if (step.id == recordId && !step.row)
                    table = step.table;
                else
                    steps.push_back(step);
            }
            revert = DeskRevert(std::move(steps));
        }
        revert->apply(c);
        ownReverted = ownReverted || own;
        for (const RevertStep &step : revert->steps()) {
            if (step.id == recordId)
                table = step.table;
        }
    }
    if (!earlier || table.isEmpty())
        return ownReverted;
    const db::TableInfo *info = db::findTable(table);
    const bool kept = info != nullptr
                      && c.queryValue(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?")
                                          .arg(db::quoteIdentifier(info->name)),
                                      recordId)
                             .has_value();
    if (kept)
        db::markServerRecordForReread(c, recordId);
    return ownReverted;
}

// The last open action on its records was closed: each goes back to what the server has. A bulk
// shift names no record of its own and holds each appointment it moved: each is settled alone,
// with the changes closed while the shift held it.
bool settleLastClosedAction(sql::Connection &c, const db::SyncOutboxData &closed)
{
    if (closed.entityId && !closed.entityId->isEmpty())
        return settleClosedOn(c, closed, *closed.entityId);
    const std::optional<DeskRevert> revert = DeskRevert::decode(closed.revertJson);
    if (!revert)
        return false;
    QStringList records;
    if (closed.actionType == u"BulkShiftAppointments") {
        for (const RevertStep &step : revert->steps())
            addOnce(records, step.id);
    }
    if (records.isEmpty()) {
        revert->apply(c);
        return true;
    }
    bool reverted = false;
    for (const QString &record : records)
        reverted = settleClosedOn(c, closed, record) || reverted;
    return reverted;
}

// A booking whose conflict was settled with the server's version while another open action
// still stood on it (a payment stopped behind it) was kept for that action: once the last of them
// is closed, nothing holds it and no server version will come for it, so it leaves the mirror as
// it would have alone.
void dropKeptAbandonedBooking(sql::Connection &c, const db::SyncOutboxData &closed)
{
    if (closed.entityType != u"appointment" || !closed.entityId || closed.entityId->isEmpty()
        || closed.actionType == u"CreateAppointment")
        return;
    const std::optional<db::SyncOutboxData> booking = db::selectOne<Outbox>(
        c,
        db::Where<Outbox>::eq(Outbox::entityId, *closed.entityId)
            && db::Where<Outbox>::eq(Outbox::actionType, QStringLiteral("CreateAppointment"))
            && db::Where<Outbox>::eq(Outbox::status, QStringLiteral("discarded")));
    if (booking)
        cleanupAbandonedLocalCreate(c, *booking);
}

// Not a coroutine: the job's lambda stays out of the caller's coroutine frame.
QCoro::Task<OutboxSnapshot> readSnapshot(const std::shared_ptr<db::LocalDatabase> &database,
                                         std::optional<QString> actorId,
                                         std::optional<QString> pushUser,
                                         QDate today,
                                         QTimeZone zone)
{
    return database->read([actorId, pushUser, today, zone](sql::Connection &c) {
        return OutboxReviewRepository::loadSnapshotIn(c, actorId, pushUser, today, zone);
    });
}

}  // namespace

OutboxReviewRepository::OutboxReviewRepository(std::shared_ptr<db::LocalDatabase> database,
                                               std::shared_ptr<const Clock> clock)
    : m_database(std::move(database)), m_clock(std::move(clock))
{}

OutboxSnapshot OutboxReviewRepository::loadSnapshotIn(sql::Connection &c,
                                                      const std::optional<QString> &actorUserId,
                                                      const std::optional<QString> &pushUserId,
                                                      QDate today,
                                                      const QTimeZone &zone)
{
    const std::vector<db::SyncOutboxData> rows = db::select<Outbox>(
        c,
        activeClinicScope<Outbox>(Outbox::clinicId)
            && db::Where<Outbox>::ne(Outbox::status, QStringLiteral("discarded")),
        {{Outbox::updatedAtLocal, true}, {Outbox::createdAtLocal, true}});
    std::map<QString, db::SyncConflict> open;
    for (db::SyncConflict &conflict : db::select<Conflicts>(
             c,
             activeClinicScope<Conflicts>(Conflicts::clinicId)
                 && db::Where<Conflicts>::eq(Conflicts::status, QStringLiteral("open")))) {
        QString key = conflict.clientActionId;
        open.insert_or_assign(std::move(key), std::move(conflict));
    }
    const QHash<QString, QString> labels = entityLabels(c, rows);
    QStringList conflicted;
    for (const db::SyncOutboxData &row : rows) {
        if (row.entityType == u"appointment" && open.contains(row.clientActionId))
            addOnce(conflicted, row.entityId.value_or(QString()));
    }
    const QHash<QString, Json> mirrors = appointmentMirrors(c, conflicted);
    QHash<QString, QString> authors;
    for (const db::DeskActorGrant &grant : db::select<Grants>(c))
        authors.insert(grant.userId, grant.displayName);

    std::vector<OutboxItemModel> items;
    items.reserve(rows.size());
    for (const db::SyncOutboxData &row : rows) {
        const auto conflict = open.find(row.clientActionId);
        const auto author = authors.constFind(row.actorUserId);
        const auto label = labels.constFind(row.clientActionId);
        items.push_back(OutboxItemModel::fromRows(
            row,
            actorUserId,
            author != authors.constEnd() && !author->trimmed().isEmpty()
                ? std::optional<QString>(*author)
                : std::nullopt,
            conflict != open.end() ? std::optional<db::SyncConflict>(conflict->second)
                                   : std::nullopt,
            label != labels.constEnd() ? std::optional<QString>(*label) : std::nullopt,
            mirrors.value(row.entityId.value_or(QString()), Json::object()),
            pushUserId));
    }
    return OutboxSnapshot::fromItems(std::move(items), today, zone);
}

namespace {

// Holds the database and the clock itself: the repository may be gone before the reads end (a
// screen closed while its snapshot loads).
QCoro::Task<OutboxSnapshot> loadSnapshotFrom(std::shared_ptr<db::LocalDatabase> database,
                                             std::shared_ptr<const Clock> clock,
                                             QDate today,
                                             QTimeZone zone)
{
    DeskActorRepository actors(database, clock);
    const std::optional<DeskActor> actor = co_await actors.resolveActor();
    const std::optional<QString> pushUser = co_await actors.resolvePushSessionUserId();
    std::optional<QString> actorId;
    if (actor && !actor->userId.isEmpty())
        actorId = actor->userId;
    co_return co_await readSnapshot(database, actorId, pushUser, today, zone);
}

}  // namespace

QCoro::Task<OutboxSnapshot> OutboxReviewRepository::loadSnapshot(QDate today, QTimeZone zone)
{
    return loadSnapshotFrom(m_database, m_clock, today, std::move(zone));
}

QCoro::Task<std::optional<db::SyncOutboxData>> OutboxReviewRepository::action(
    QString clientActionId)
{
    return m_database->read([id = std::move(clientActionId)](sql::Connection &c) {
        return db::selectOne<Outbox>(c, db::Where<Outbox>::eq(Outbox::clientActionId, id));
    });
}

QCoro::Task<std::optional<db::SyncConflict>> OutboxReviewRepository::conflict(QString conflictId)
{
    return m_database->read([id = std::move(conflictId)](sql::Connection &c) {
        return db::selectOne<Conflicts>(c, db::Where<Conflicts>::eq(Conflicts::id, id));
    });
}

QCoro::Task<std::optional<db::Appointment>> OutboxReviewRepository::appointment(
    QString appointmentId)
{
    return m_database->read([id = std::move(appointmentId)](sql::Connection &c) {
        return db::selectOne<Appointments>(c, db::Where<Appointments>::eq(Appointments::id, id));
    });
}

QCoro::Task<std::optional<QString>> OutboxReviewRepository::actingUserId()
{
    DeskActorRepository actors(m_database, m_clock);
    const std::optional<DeskActor> actor = co_await actors.resolveActor();
    if (!actor || actor->userId.isEmpty())
        co_return std::nullopt;
    co_return actor->userId;
}

QCoro::Task<std::optional<QString>> OutboxReviewRepository::activeDeviceId()
{
    const std::optional<ConnectionRecord> connection
        = co_await resolveActiveConnection(*m_database);
    if (!connection)
        co_return std::nullopt;
    co_return connection->id;
}

bool OutboxReviewRepository::hasOpenActionOn(sql::Connection &c, const db::SyncOutboxData &row)
{
    if (!row.entityId || row.entityId->isEmpty())
        return false;
    // A bulk shift names no record of its own, yet holds every appointment it moved.
    return OutboxRepository::heldByAnotherOpenActionIn(c, *row.entityId, row.clientActionId);
}

namespace {

std::vector<db::SyncConflict> unreadableConflictsOf(sql::Connection &c, const QString &actionId)
{
    std::vector<db::SyncConflict> unreadable;
    for (db::SyncConflict &conflict : db::select<Conflicts>(
             c,
             db::Where<Conflicts>::eq(Conflicts::clientActionId, actionId)
                 && db::Where<Conflicts>::eq(Conflicts::status, QStringLiteral("open")))) {
        try {
            static_cast<void>(OutboxResolutionOption::list(conflict.resolutionOptionsJson));
        } catch (const OutboxOptionsError &) {
            unreadable.push_back(std::move(conflict));
        }
    }
    return unreadable;
}

bool inFlightOrFinal(const QString &status)
{
    return status == u"pushing" || status == u"accepted" || status == u"adjusted"
           || status == u"discarded";
}

}  // namespace

bool OutboxReviewRepository::hasUnreadableConflict(sql::Connection &c, const QString &actionId)
{
    return !unreadableConflictsOf(c, actionId).empty();
}

QCoro::Task<bool> OutboxReviewRepository::hasUnreadableConflict(QString clientActionId)
{
    return m_database->read([id = std::move(clientActionId)](sql::Connection &c) {
        return hasUnreadableConflict(c, id);
    });
}

QCoro::Task<OutboxReviewRepository::Discarded> OutboxReviewRepository::discardRejectedAction(
    QString clientActionId, QString userId, QString reason, db::ServerLookup lookup)
{
    const Instant now = m_clock->now();
    return m_database->transaction([id = std::move(clientActionId),
                                    userId = std::move(userId),
                                    reason = std::move(reason),
                                    lookup,
                                    now](sql::Connection &c) {
        const std::optional<db::SyncOutboxData> row
            = db::selectOne<Outbox>(c, db::Where<Outbox>::eq(Outbox::clientActionId, id));
        // Closed, it would be money to return, while the server may hold it as taken.
        if (row && db::counterPaymentMayBeOnServer(*row)
            && !db::MoneyToReturn::mayMark(*row, lookup)) {
            Discarded kept;
            kept.notLookedUp = true;
            return kept;
        }
        Json record = Json::object();
        record["discarded_by_user_id"] = json::utf8(userId);
        record["discarded_at"] = json::utf8(db::utcIsoText(now));
        record["reason"] = json::utf8(reason.trimmed());
        // A conflict nobody can settle (its options cannot be read) is closed with its action.
        const std::vector<db::SyncConflict> unreadable = row && !inFlightOrFinal(row->status)
                                                             ? unreadableConflictsOf(c, id)
                                                             : std::vector<db::SyncConflict>{};
        const bool closable
            = row
              && (row->status == u"rejected" || row->status == u"blocked" || !unreadable.empty());
        // Another open action on the record keeps this one's change in place for now: it is
        // taken back when the last of them closes.
        const bool heldBack = closable && hasOpenActionOn(c, *row);
        if (heldBack)
            record[kRevertHeldBack] = true;
        db::SyncOutboxCompanion change;
        change.status = QStringLiteral("discarded");
        change.updatedAtLocal = now;
        change.serverResponseJson = json::qstring(json::dump(record));
        qint64 changed = 0;
        if (unreadable.empty()) {
            changed = db::update<Outbox>(
                c,
                change,
                db::Where<Outbox>::eq(Outbox::clientActionId, id)
                    && (db::Where<Outbox>::eq(Outbox::status, QStringLiteral("rejected"))
                        || db::Where<Outbox>::eq(Outbox::status, QStringLiteral("blocked"))));
        } else {
            changed = db::update<Outbox>(c,
                                         change,
                                         db::Where<Outbox>::eq(Outbox::clientActionId, id)
                                             && db::Where<Outbox>::eq(Outbox::status, row->status));
            Json closed = record;
            closed["state"] = "discarded";
            db::SyncConflictsCompanion close;
            close.selectedResolutionJson = json::qstring(json::dump(closed));
            close.resolvedByUserId = userId;
            close.resolvedAt = now;
            close.status = QStringLiteral("resolved");
            for (const db::SyncConflict &conflict : unreadable)
                db::update<Conflicts>(
                    c, close, db::Where<Conflicts>::eq(Conflicts::id, conflict.id));
        }
        Discarded outcome;
        outcome.closed = changed > 0;
        if (!row)
            return outcome;
        // A counter payment the server never accepted leaves its money in this desk's drawer.
        if (outcome.closed)
            db::MoneyToReturn::markIn(c, *row, userId, now, lookup);
        if (outcome.closed && closable && !heldBack) {
            outcome.reverted = settleLastClosedAction(c, *row);
            // What the server sent while the refused change held the row lands now.
            applyHeldServerVersions(c, now);
            dropKeptAbandonedBooking(c, *row);
        }
        // Older files may hold counter payments queued as their own rows: one that never reached
        // the server leaves with its action.
        if (row->entityType == u"payment" && row->entityId && !row->entityId->isEmpty()) {
            db::deleteWhere<Payments>(
                c,
                db::Where<Payments>::eq(Payments::id, *row->entityId)
                    && db::Where<Payments>::isNull(Payments::serverPaymentRequestId)
                    && db::Where<Payments>::isNull(Payments::serverRevision));
        }
        return outcome;
    });
}

QCoro::Task<bool> OutboxReviewRepository::withdrawUnsentAction(QString clientActionId)
{
    const Instant now = m_clock->now();
    return m_database->transaction([id = std::move(clientActionId), now](sql::Connection &c) {
        return OutboxRepository::undoActionIn(c, id, {}, now);
    });
}

QCoro::Task<qint64> OutboxReviewRepository::requeueAction(QString clientActionId)
{
    const Instant now = m_clock->now();
    return m_database->write([id = std::move(clientActionId), now](sql::Connection &c) {
        db::SyncOutboxCompanion change;
        change.status = QStringLiteral("queued");
        change.updatedAtLocal = now;
        change.attemptCount = qint64(0);
        change.nextRetryAt = db::Value<Instant>::null();
        return db::update<Outbox>(
            c,
            change,
            db::Where<Outbox>::eq(Outbox::clientActionId, id)
                && (db::Where<Outbox>::eq(Outbox::status, QStringLiteral("blocked"))
                    || db::Where<Outbox>::eq(Outbox::status, QStringLiteral("failed"))));
    });
}

QCoro::Task<> OutboxReviewRepository::recordConflictResolutionChoice(QString conflictId,
                                                                     QString record)
{
    return m_database->write(
        [id = std::move(conflictId), record = std::move(record)](sql::Connection &c) {
            db::SyncConflictsCompanion change;
            change.selectedResolutionJson = record;
            db::update<Conflicts>(c, change, db::Where<Conflicts>::eq(Conflicts::id, id));
        });
}

QCoro::Task<> OutboxReviewRepository::markConflictResolution(QString conflictId,
                                                             QString userId,
                                                             QString record,
                                                             bool keepServer)
{
    const Instant now = m_clock->now();
    return m_database->transaction([id = std::move(conflictId),
                                    userId = std::move(userId),
                                    record = std::move(record),
                                    keepServer,
                                    now](sql::Connection &c) {
        db::SyncConflictsCompanion change;
        change.selectedResolutionJson = record;
        change.resolvedByUserId = userId;
        change.resolvedAt = now;
        change.status = QStringLiteral("resolved");
        db::update<Conflicts>(c, change, db::Where<Conflicts>::eq(Conflicts::id, id));
        if (!keepServer)
            return;
        const std::optional<db::SyncConflict> conflict
            = db::selectOne<Conflicts>(c, db::Where<Conflicts>::eq(Conflicts::id, id));
        if (!conflict)
            return;
        const std::optional<db::SyncOutboxData> action = db::selectOne<Outbox>(
            c, db::Where<Outbox>::eq(Outbox::clientActionId, conflict->clientActionId));
        db::SyncOutboxCompanion discarded;
        discarded.status = QStringLiteral("discarded");
        discarded.updatedAtLocal = now;
        db::update<Outbox>(
            c, discarded, db::Where<Outbox>::eq(Outbox::clientActionId, conflict->clientActionId));
        if (!action)
            return;
        // Cash or a card payment the server refused is still in this desk's drawer.
        db::MoneyToReturn::markIn(c, *action, userId, now);
        if (action->actionType == u"CreatePatient"
            && conflict->conflictType == u"PATIENT_DUPLICATE")
            linkDuplicatePatient(c, *action, *conflict, now);
        else
            cleanupAbandonedLocalCreate(c, *action);
    });
}

}  // namespace navira
