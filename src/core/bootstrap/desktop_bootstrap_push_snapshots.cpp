/*
 * Writes the server's answer to a pushed action into the local tables. A snapshot is first brought
 * to one shape, a map of collection keys to record lists, then split so that only the action's own
 * record is forced over local changes. When the answer does not contain that record, its row is
 * just marked clean. A payment settled under another identifier, a finished file upload and a bulk
 * shift each take a path of their own. The methods work on the connection they are handed, and
 * only the bulk shift opens a transaction itself.
 */
#include "core/bootstrap/desktop_bootstrap_repository.h"

#include "core/db/server_rows/server_record.h"
#include "core/db/server_rows/server_row_mappers.h"
#include "core/db/table_registry.h"
#include "core/db/typed/column.h"
#include "core/db/typed/typed_table.h"

#include <QLoggingCategory>

#include <array>
#include <string_view>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcPushSnapshots, "navira.bootstrap.push")

using json::Json;

// The collections a snapshot may carry whole, in the order they are copied.
constexpr std::array<std::string_view, 13> kSnapshotCollectionKeys{
    "appointments",
    "patients",
    "receivable_summaries",
    "invoice_summaries",
    "local_payment_records",
    "payment_records",
    "payments",
    "local_files",
    "files",
    "appointment_index",
    "patient_guardians",
    "call_logs",
    "patient_calls",
};

struct SnapshotSingleRecord
{
    std::string_view recordKey;
    std::string_view collectionKey;
};

// A single record replaces a collection copied under the same key; later entries win, so
// "payment_record" wins over "payment".
constexpr std::array<SnapshotSingleRecord, 8> kSnapshotSingleRecords{{
    {"appointment", "appointments"},
    {"patient", "patients"},
    {"patient_call", "patient_calls"},
    {"receivable_summary", "receivable_summaries"},
    {"invoice_summary", "invoice_summaries"},
    {"payment", "payment_records"},
    {"payment_record", "payment_records"},
    {"file", "files"},
}};

// Names the collection for a snapshot that is itself the record, with no collection or
// single-record key around it.
struct EntityCollection
{
    std::string_view entityType;
    std::string_view collectionKey;
};

// An entity type missing here, such as day_note, gives an empty payload for a bare record, so
// applyPushSnapshotIn goes on to the sync mark instead.
constexpr std::array<EntityCollection, 7> kEntityCollections{{
    {"appointment", "appointments"},
    {"patient", "patients"},
    {"receivable_summary", "receivable_summaries"},
    {"invoice_summary", "invoice_summaries"},
    {"payment", "payment_records"},
    {"file", "files"},
    {"waitlist_entry", "waitlist_entries"},
}};

// The collection keys a mapper reads an entity type's records from, first to last: the first one
// present and not null is read, the others are not.
struct EntityRecordKeys
{
    std::string_view entityType;
    // Slots left unfilled are empty views, and splitOwnRecord takes the first empty one as the end
    // of the list.
    std::array<std::string_view, 3> keys;
};

constexpr std::array<EntityRecordKeys, 9> kEntityRecordKeys{{
    {"appointment", {"appointments"}},
    {"patient", {"patients"}},
    {"patient_call", {"patient_calls", "call_logs"}},
    {"day_note", {"day_notes"}},
    {"receivable_summary", {"receivable_summaries"}},
    {"invoice_summary", {"invoice_summaries"}},
    {"payment", {"local_payment_records", "payment_records", "payments"}},
    {"file", {"local_files", "files"}},
    {"waitlist_entry", {"waitlist_entries"}},
}};

// Which table holds an entity type's records, and what a sync-state write touches there.
struct EntityStateTable
{
    std::string_view entityType;
    std::string_view table;
    // Files keep no sync state: only their error message is written.
    bool messageOnly;
    // Whether the sync-state write also sets local_conflict_level; appointments are the one entry
    // that does.
    bool conflictLevel;
};

// An entity type without an entry here, such as patient_call, makes markEntitySyncStateIn do
// nothing.
constexpr std::array<EntityStateTable, 8> kEntityStateTables{{
    {"appointment", "appointments", false, true},
    {"patient", "patients", false, false},
    {"receivable_summary", "receivable_summaries", false, false},
    {"invoice_summary", "invoice_summaries", false, false},
    {"payment", "local_payment_records", false, false},
    {"day_note", "day_notes", false, false},
    {"file", "local_files", true, false},
    {"waitlist_entry", "waitlist_entries", false, false},
}};

// The raw statements in this file bind their instants through this one conversion, so the times
// they write share one unit.
qint64 snapshotStoredSeconds(Instant instant)
{
    return db::detail::storedSeconds(instant);
}

bool sameKey(const QString &text, std::string_view key)
{
    return text == QLatin1String(key.data(), qsizetype(key.size()));
}

// Lenient on purpose of the lookup: a missing member and one of another type both give none,
// whereas bulkShiftText throws on the wrong type.
std::optional<QString> snapshotText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return json::qstring(it->get<std::string>());
}

// Keeps the local row under its local identifier and records the server's beside it. A missing
// transaction or revision leaves the stored one in place through COALESCE. The two identifiers
// must differ, which the caller checks: if they were equal, the DELETE at the end would remove the
// row just updated.
void applyPaymentSettlementSnapshot(sql::Connection &connection,
                                    Instant now,
                                    const QString &localPaymentId,
                                    std::optional<qint64> serverRevision,
                                    const QString &serverPaymentId,
                                    const std::optional<QString> &transactionId)
{
    connection.execute(
        "UPDATE local_payment_records SET server_payment_request_id = ?1, "
        "server_transaction_id = COALESCE(?2, server_transaction_id), "
        "server_revision = COALESCE(?3, server_revision), local_updated_at = ?4, "
        "sync_state = 'clean', last_error_message = NULL WHERE id = ?5",
        serverPaymentId,
        transactionId,
        serverRevision,
        snapshotStoredSeconds(now),
        localPaymentId);
    // A delta may have brought the same payment under the server's identifier: list it once.
    connection.execute("DELETE FROM local_payment_records WHERE id = ?", serverPaymentId);
}

// The payload split in two: the action's own record (forced over unsent local changes) and
// everything else, which the overwrite rule decides. The collection that holds the record keeps
// its key in both halves, so each half reads the same collection the whole payload would.
struct SplitSnapshot
{
    Json own = Json::object();
    Json others;
    // Only feeds the log line in applyPushSnapshotIn; it does not decide what is written.
    qint64 otherRecords = 0;
};

// For a payment "p1" and a payload of payment_records [p1, p2] and patients [x], own becomes
// payment_records [p1], others becomes payment_records [p2] with patients [x], and otherRecords
// goes from 3 to 2.
SplitSnapshot splitOwnRecord(const Json &payload,
                             const QString &entityId,
                             const QString &entityType)
{
    SplitSnapshot split;
    // Starting from the full payload means that every early way out leaves all records under the
    // overwrite rule and none forced.
    split.others = payload;
    const EntityRecordKeys *keys = nullptr;
    for (const EntityRecordKeys &entry : kEntityRecordKeys) {
        if (sameKey(entityType, entry.entityType))
            keys = &entry;
    }
    const std::string id = json::utf8(entityId);
    // Counts the elements of every list first; the own records are taken off again once they are
    // found.
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (it->is_array())
            split.otherRecords += qint64(it->size());
    }
    if (!keys)
        return split;
    // Stops at the first key present, because the mapper reads that one alone. Taking the record
    // from a later key would force data the mapper would otherwise have ignored.
    for (std::string_view key : keys->keys) {
        if (key.empty())
            break;
        const auto it = payload.find(key);
        if (it == payload.end() || it->is_null())
            continue;
        // The mapper would still pick this key, so the search ends here and the value stays in
        // others untouched.
        if (!it->is_array())
            break;
        Json own = Json::array();
        Json rest = Json::array();
        for (const Json &record : *it) {
            // The order of the tests matters: value() throws on anything but an object, and the
            // const lookup of "id" needs the member to exist. A numeric id never matches, so such
            // a record stays with the others.
            const bool mine = record.is_object() && record.value("id", Json()).is_string()
                              && record["id"].get<std::string>() == id;
            (mine ? own : rest).push_back(record);
        }
        split.otherRecords -= qint64(own.size());
        if (!own.empty())
            split.own[std::string(key)] = std::move(own);
        // Stored even when the list is now empty. With local_payment_records [p1] and payments
        // [p1], the empty first list still stops the mapper from reading payments in the unforced
        // half.
        split.others[std::string(key)] = std::move(rest);
        break;
    }
    return split;
}

// A text, a null or a missing value; anything else fails the outcome.
std::optional<QString> bulkShiftText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw json::JsonError(std::string("bulk shift outcome: ") + key + " is not text", key);
    return json::qstring(it->get<std::string>());
}

}  // namespace

std::optional<std::string> DesktopBootstrapRepository::collectionKeyForEntity(
    const QString &entityType)
{
    for (const EntityCollection &entry : kEntityCollections) {
        if (sameKey(entityType, entry.entityType))
            return std::string(entry.collectionKey);
    }
    return std::nullopt;
}

// Accepts three shapes: whole collections, single records under their own key, and a bare record.
// The first two may be mixed; the third is tried only when neither gave anything. An empty result
// tells applyPushSnapshotIn that the server sent no record it can write.
Json DesktopBootstrapRepository::pushSnapshotPayload(const std::optional<QString> &entityId,
                                                     const QString &entityType,
                                                     std::optional<qint64> serverRevision,
                                                     const Json &snapshot)
{
    Json payload = Json::object();
    if (!snapshot.is_object() || snapshot.empty())
        return payload;
    for (std::string_view key : kSnapshotCollectionKeys) {
        const auto it = snapshot.find(key);
        if (it != snapshot.end() && !it->is_null())
            payload[std::string(key)] = *it;
    }
    // Runs after the collections so that a single record can replace a list already copied:
    // "patients" with three records plus a "patient" object ends as a list of one.
    for (const SnapshotSingleRecord &single : kSnapshotSingleRecords) {
        const auto it = snapshot.find(single.recordKey);
        if (it != snapshot.end() && it->is_object())
            payload[std::string(single.collectionKey)] = Json::array({*it});
    }
    // One known key is enough to treat the snapshot as a wrapper, so its remaining members are not
    // taken for a record.
    if (!payload.empty())
        return payload;

    const std::optional<std::string> collection = collectionKeyForEntity(entityType);
    if (!collection)
        return payload;
    // Works on a copy and fills only what is absent or null; a value the server sent wins. For
    // appointment "a1" at revision 7, {"status": "booked"} becomes appointments [{"status":
    // "booked", "id": "a1", "server_revision": 7}].
    Json record = snapshot;
    const auto id = record.find("id");
    if ((id == record.end() || id->is_null()) && entityId)
        record["id"] = json::utf8(*entityId);
    const auto revision = record.find("server_revision");
    if ((revision == record.end() || revision->is_null()) && serverRevision)
        record["server_revision"] = *serverRevision;
    payload[*collection] = Json::array({std::move(record)});
    return payload;
}

// Tries three outcomes in order: settle a payment the server renamed, write the records the
// snapshot carries, or mark the row clean. The last one is reached with an empty payload, and also
// when the payload holds only other records. Without an entity identifier, or when forcing is not
// allowed, nothing is forced and no row is marked.
void DesktopBootstrapRepository::applyPushSnapshotIn(sql::Connection &connection,
                                                     const QString &clinicId,
                                                     const std::optional<QString> &entityId,
                                                     const QString &entityType,
                                                     const QString &locationId,
                                                     Instant now,
                                                     std::optional<qint64> serverRevision,
                                                     const Json &snapshot,
                                                     bool ownRecordMayBeForced)
{
    const bool hasEntityId = entityId && !entityId->isEmpty();
    // A different identifier means the server stored the payment under its own. Going on as usual
    // would write a second row beside the local one, so the settlement updates the local row and
    // ends the work.
    if (entityType == u"payment" && hasEntityId && snapshot.is_object()) {
        const std::optional<QString> serverId = snapshotText(snapshot, "id");
        if (serverId && *serverId != *entityId) {
            applyPaymentSettlementSnapshot(connection,
                                           now,
                                           *entityId,
                                           serverRevision,
                                           *serverId,
                                           snapshotText(snapshot, "transaction_id"));
            return;
        }
    }

    const Json payload = pushSnapshotPayload(entityId, entityType, serverRevision, snapshot);
    const bool confirmsOwn = hasEntityId && ownRecordMayBeForced;
    if (!payload.empty()) {
        db::ServerRowContext context;
        context.clinicId = clinicId;
        context.locationId = locationId;
        context.appliedAt = now;
        // Only the action's own record is the verdict's to force: any other record the snapshot
        // carries may hold another unsent change here, and is written as a delta would write it.
        SplitSnapshot split
            = splitOwnRecord(payload, confirmsOwn ? *entityId : QString(), entityType);
        if (split.otherRecords > 0)
            qCInfo(lcPushSnapshots) << "push snapshot: records besides the action's own kept "
                                       "under the overwrite rule:"
                                    << split.otherRecords;
        // The others go first because the same context is reused: once force is set below, it
        // would apply to them too.
        db::upsertServerReadModels(connection, split.others, context);
        if (!split.own.empty()) {
            context.force = true;
            db::upsertServerReadModels(connection, split.own, context);
            return;
        }
    }
    // The server confirmed the record without sending it.
    if (confirmsOwn)
        markEntitySyncStateIn(
            connection, *entityId, entityType, now, QStringLiteral("clean"), serverRevision);
}

// Sets the outcome of a push on one row. An absent revision keeps the stored one, while an absent
// error message clears the old text. An empty identifier or an entity type without a table entry
// is ignored, and an identifier that matches no row changes nothing.
void DesktopBootstrapRepository::markEntitySyncStateIn(sql::Connection &connection,
                                                       const QString &entityId,
                                                       const QString &entityType,
                                                       Instant now,
                                                       const QString &syncState,
                                                       std::optional<qint64> serverRevision,
                                                       const std::optional<QString> &errorMessage)
{
    if (entityId.isEmpty())
        return;
    const EntityStateTable *target = nullptr;
    for (const EntityStateTable &entry : kEntityStateTables) {
        if (sameKey(entityType, entry.entityType))
            target = &entry;
    }
    if (!target)
        return;
    // The table name is one of the fixed entries above, checked against the declarations.
    const QString table
        = QString::fromLatin1(target->table.data(), qsizetype(target->table.size()));
    db::checkedColumn(table, u"last_error_message");
    if (target->messageOnly) {
        // A table name cannot be a bound parameter, so it is quoted into the text; the values are
        // still bound.
        connection.execute(QStringLiteral("UPDATE %1 SET last_error_message = ? WHERE id = ?")
                               .arg(db::quoteIdentifier(table)),
                           errorMessage,
                           entityId);
        return;
    }
    QString sql = QStringLiteral(
                      "UPDATE %1 SET sync_state = ?1, local_updated_at = ?2, "
                      "last_error_message = ?3, server_revision = COALESCE(?4, server_revision)")
                      .arg(db::quoteIdentifier(table));
    // The numbered placeholders let this assignment stand before the WHERE clause while keeping
    // number 6, so the first five bindings are the same for every table.
    if (target->conflictLevel)
        sql += QStringLiteral(", local_conflict_level = ?6");
    sql += QStringLiteral(" WHERE id = ?5");
    auto statement = connection.prepare(sql);
    statement.bind(1, syncState);
    statement.bind(2, snapshotStoredSeconds(now));
    statement.bind(3, errorMessage);
    statement.bind(4, serverRevision);
    statement.bind(5, entityId);
    // Must follow the same condition as the text above, since parameter 6 exists only then. Any
    // state other than "conflicted" sets the level back to NONE.
    if (target->conflictLevel)
        statement.bind(
            6, syncState == u"conflicted" ? QStringLiteral("SERVER") : QStringLiteral("NONE"));
    statement.run();
}

// Files track their progress in upload_status rather than sync_state, so they are finished here.
// Without an object key, the stored one is kept.
void DesktopBootstrapRepository::markLocalFileUploadedIn(
    sql::Connection &connection,
    const QString &localFileId,
    const std::optional<QString> &serverObjectKey)
{
    if (localFileId.isEmpty())
        return;
    connection.execute(
        "UPDATE local_files SET upload_status = 'uploaded', "
        "server_object_key = COALESCE(?1, server_object_key), last_error_message = NULL "
        "WHERE id = ?2",
        serverObjectKey,
        localFileId);
}

// Moves the appointments that the server reports as applied and leaves the rest as they are. A
// result that is not an object, or has no usable list, changes nothing.
void DesktopBootstrapRepository::applyBulkShiftOutcomeIn(sql::Connection &connection,
                                                         Instant now,
                                                         const Json &resultData,
                                                         const QStringList &appointmentIds,
                                                         const QString &clinicId)
{
    const Json *appointments = nullptr;
    if (resultData.is_object()) {
        const auto it = resultData.find("appointments");
        if (it != resultData.end())
            appointments = &*it;
    }
    if (!appointments)
        return;
    const std::vector<const Json *> items = db::serverListOfObjects(*appointments);
    if (items.empty())
        return;
    qint64 foreign = 0;
    // One transaction spans the whole list. A member of the wrong type throws out of it, so no
    // later item is handled.
    connection.transaction([&](sql::Connection &c) {
        for (const Json *item : items) {
            const std::optional<QString> id = bulkShiftText(*item, "appointment_id");
            const std::optional<QString> status = bulkShiftText(*item, "status");
            // A missing status compares unequal to "applied" and is skipped as well.
            if (!id || id->isEmpty() || status != u"applied")
                continue;
            // Only the appointments the action moved; any other the outcome names is dropped.
            if (!appointmentIds.contains(*id)) {
                // Counted after the status test, so only applied items outside the action appear
                // in the warning.
                ++foreign;
                continue;
            }
            const std::optional<Instant> start
                = db::serverDate(item->value("proposed_start_at", Json()));
            const std::optional<Instant> end
                = db::serverDate(item->value("proposed_end_at", Json()));
            // A time that could not be read is bound as null and keeps the stored value: with only
            // a new start, the end stays put. The clinic condition keeps a matching identifier in
            // another clinic from being touched.
            c.execute(
                "UPDATE appointments SET start_at = COALESCE(?1, start_at), "
                "end_at = COALESCE(?2, end_at), local_updated_at = ?3, "
                "sync_state = 'clean' WHERE id = ?4 AND clinic_id = ?5",
                start ? std::optional<qint64>(snapshotStoredSeconds(*start)) : std::nullopt,
                end ? std::optional<qint64>(snapshotStoredSeconds(*end)) : std::nullopt,
                snapshotStoredSeconds(now),
                *id,
                clinicId);
        }
    });
    // Logged once after the transaction, as a number without the identifiers.
    if (foreign > 0)
        qCWarning(lcPushSnapshots)
            << "bulk shift outcome: appointments outside the action dropped:" << foreign;
}

}  // namespace navira
