// Delta pages, their tombstones and availability changes, and the manifest reconciliation.

#include "core/bootstrap/bootstrap_privacy_guard.h"
#include "core/bootstrap/bootstrap_rows.h"
#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/server_rows/server_record.h"
#include "core/db/server_rows/server_row_mappers.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"

#include <QHash>

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace navira {

namespace {

namespace rows = bootstrap_rows;

// Entity types come from the server's data; they only select one of these fixed entries, so no
// text of a page or manifest ever becomes part of a statement.
template<class D>
void markServerDeleted(sql::Connection &connection,
                       const QString &id,
                       Instant deletedAt,
                       Instant now)
{
    // The row stays in its table and is only marked, so an id the mirror does not hold changes
    // nothing. Columns left unset in the companion are not touched.
    typename D::Companion row;
    row.serverDeletedAt = deletedAt;
    // "deleted" is one of the two states pruneTableToManifest may remove, so a later manifest that
    // lists this entity type without the id takes the row away for good.
    row.syncState = QStringLiteral("deleted");
    row.localUpdatedAt = now;
    db::update<D>(connection, row, db::Where<D>::eq(D::id, id));
    // Runs in the same transaction as the marking, so a page that fails leaves the note of a
    // skipped record in place too.
    db::forgetSkippedServerRecord(connection, D::kEntityName, id);
}

// A file has no deletion marking: the server's copy of it goes from the mirror. A file this
// workstation has not uploaded yet is the desk's own and stays; the stored path is never
// followed, since it may have come from the server.
void deleteServerFile(sql::Connection &connection, const QString &id, Instant, Instant)
{
    using Files = db::LocalFilesTable;
    using W = db::Where<Files>;
    // The upload status decides: a row marked "uploaded" goes, while one marked "local" or
    // "staged" stays even though the server named its id.
    db::deleteWhere<Files>(connection,
                           W::eq(Files::id, id)
                               && !W::in(Files::uploadStatus,
                                         {db::SqlValue(QStringLiteral("local")),
                                          db::SqlValue(QStringLiteral("staged"))}));
}

// Pairs an entity type with the function that applies its tombstone. The functions share one
// signature so that they fit one table, which is why deleteServerFile takes two instants it does
// not use.
struct DeltaTombstoneTarget
{
    std::string_view entityType;
    void (*apply)(sql::Connection &, const QString &id, Instant deletedAt, Instant now);
};

// The array size has to follow the entries: too small does not compile, too large leaves a blank
// entry whose function pointer is null. A type without an entry, such as "patient_call", is passed
// over silently.
constexpr std::array<DeltaTombstoneTarget, 9> kDeltaTombstoneTargets = {{
    {"appointment", markServerDeleted<db::AppointmentsTable>},
    {"patient", markServerDeleted<db::PatientsTable>},
    {"day_note", markServerDeleted<db::DayNotesTable>},
    {"holiday_occurrence", markServerDeleted<db::HolidayOccurrencesTable>},
    {"waitlist_entry", markServerDeleted<db::WaitlistEntriesTable>},
    {"receivable_summary", markServerDeleted<db::ReceivableSummariesTable>},
    {"invoice_summary", markServerDeleted<db::InvoiceSummariesTable>},
    {"payment", markServerDeleted<db::LocalPaymentRecordsTable>},
    {"file", deleteServerFile},
}};

// Expects to run inside the page's transaction, after the page's upserts, so a record that is both
// sent and deleted in one page ends as deleted.
void applyDeltaTombstone(sql::Connection &connection,
                         const DesktopTombstone &tombstone,
                         const QString &clinicId,
                         const QString &locationId,
                         Instant now)
{
    // This type stands for the cached lists of the clinic and location as a whole, not for a row,
    // so the tombstone's id and time play no part and the table below is not consulted.
    if (tombstone.entityType == QLatin1String("reference_data")) {
        db::ReferenceCacheRepository::clearScopeIn(connection, clinicId, locationId);
        return;
    }
    for (const DeltaTombstoneTarget &target : kDeltaTombstoneTargets) {
        if (tombstone.entityType == rows::keyText(target.entityType)) {
            target.apply(connection, tombstone.entityId, tombstone.deletedAt, now);
            return;
        }
    }
}

// A row's `id` for the cached lists: text, or none when absent or null; another type is a
// malformed list that fails the page.
std::optional<QString> cachedRowId(const json::Json &row, const char *what)
{
    const auto it = row.find("id");
    if (it == row.end() || it->is_null())
        return std::nullopt;
    return json::as<QString>(*it, what);
}

// Merges a page's rows into the cached list under the key: rows replace the stored row of the
// same id in its place or join at the end, rows carrying server_deleted_at leave; `keep`, when
// given, then filters the whole list.
void mergeCollectionCache(sql::Connection &connection,
                          const QString &key,
                          const QString &clinicId,
                          const QString &locationId,
                          Instant now,
                          const json::Json &incoming,
                          const std::function<bool(const json::Json &)> &keep = {})
{
    // A removed row leaves an empty slot instead of being erased, because `index` holds positions
    // and erasing would shift the later ones. Stored A, B, C with a page that deletes B, changes C
    // and adds D gives A, empty, new C, D, and is written as A, C, D.
    std::vector<std::optional<json::Json>> merged;
    QHash<QString, std::size_t> index;
    // Both the stored rows and the page's rows go through here, so the last row seen for an id
    // wins but keeps the position of the first one.
    const auto put = [&](const QString &id, json::Json row) {
        const auto found = index.constFind(id);
        if (found != index.constEnd()) {
            merged[*found] = std::move(row);
        } else {
            index.insert(id, merged.size());
            merged.emplace_back(std::move(row));
        }
    };
    if (const auto stored
        = db::ReferenceCacheRepository::readIn(connection, key, clinicId, locationId)) {
        json::Json list = json::parse(*stored);
        // A stored value that is not an array counts as an empty list, and the merged result then
        // replaces it.
        if (list.is_array()) {
            for (json::Json &row : list) {
                if (!row.is_object())
                    continue;
                // Rows without an id are dropped from the rewritten list, as no later page could
                // replace or remove them. The id is copied out before the row is moved.
                if (const auto id = cachedRowId(row, "cached row id"))
                    put(*id, std::move(row));
            }
        }
    }
    for (const json::Json *row : db::serverListOfObjects(incoming)) {
        const auto id = cachedRowId(*row, "page row id");
        if (!id)
            continue;
        // A null server_deleted_at means the row is live. A deletion of an id that is not in the
        // list is ignored, and is never stored as a row.
        const auto deleted = row->find("server_deleted_at");
        if (deleted != row->end() && !deleted->is_null()) {
            const auto found = index.constFind(*id);
            if (found != index.constEnd()) {
                merged[*found].reset();
                // With the id forgotten, the same id arriving again later in this page joins at
                // the end rather than filling the emptied slot.
                index.erase(found);
            }
            continue;
        }
        put(*id, *row);
    }
    json::Json result = json::Json::array();
    for (auto &row : merged) {
        // The filter sees stored rows as well as new ones, so rows cached by earlier pages can
        // drop out here.
        if (row && (!keep || keep(*row)))
            result.push_back(std::move(*row));
    }
    rows::persistCollectionCache(connection, key, clinicId, locationId, now, result);
}

// Brings the page's availability lists into the reference cache. A collection the page does not
// carry leaves its cached list as it was; a present but empty one still goes through the merge.
void mergeAvailabilityDelta(sql::Connection &connection,
                            const DesktopDeltaPackage &delta,
                            const QString &clinicId,
                            const QString &locationId,
                            Instant now)
{
    if (!rows::isEmptyJson(delta.availabilityScope))
        rows::persistCollectionCache(connection,
                                     QStringLiteral("data:availability_scope"),
                                     clinicId,
                                     locationId,
                                     now,
                                     delta.availabilityScope);
    // None when the page has no scope or no readable from_at; the slots are then merged without a
    // filter.
    const std::optional<Instant> fromAt
        = db::serverDate(db::serverMetadataValue(delta.availabilityScope, "from_at"));

    const json::Json &slotRows = db::serverMetadataValue(delta.upserts, "bookable_slots");
    if (!slotRows.is_null()) {
        std::function<bool(const json::Json &)> keep;
        if (fromAt) {
            keep = [from = *fromAt](const json::Json &slot) {
                const auto start = db::serverDate(db::serverMetadataValue(slot, "start_at"));
                // The bound is inclusive, and a slot without a readable start is kept. With
                // from_at 09:00, a cached slot starting 08:45 goes and one starting 09:00 stays.
                return !start || *start >= from;
            };
        }
        mergeCollectionCache(connection,
                             QStringLiteral("data:bookable_slots"),
                             clinicId,
                             locationId,
                             now,
                             slotRows,
                             keep);
    }
    // These keys are what the lists are stored under, so readers must use them exactly; the second
    // one has no "data:" prefix.
    const std::array<std::pair<std::string_view, QString>, 2> unfiltered = {{
        {"therapist_availability_windows", QStringLiteral("data:therapist_availability_windows")},
        {"therapist_booking_defaults", QStringLiteral("therapist_booking_defaults")},
    }};
    for (const auto &[collection, key] : unfiltered) {
        const json::Json &rowsOfPage = db::serverMetadataValue(delta.upserts, collection);
        if (!rowsOfPage.is_null())
            mergeCollectionCache(connection, key, clinicId, locationId, now, rowsOfPage);
    }
}

// Deletes the rows the manifest no longer names and returns how many went. With ids p1 and p2
// listed, a clean p3 is deleted, while a p4 in a state other than "clean" or "deleted" stays
// because it may hold local work.
template<class D>
qint64 pruneTableToManifest(sql::Connection &connection, const std::vector<db::SqlValue> &ids)
{
    using W = db::Where<D>;
    return db::deleteWhere<D>(
        connection,
        W::in(D::syncState,
              {db::SqlValue(QStringLiteral("clean")), db::SqlValue(QStringLiteral("deleted"))})
            && !W::in(D::id, ids));
}

struct ManifestPruneTarget
{
    std::string_view entityType;
    qint64 (*prune)(sql::Connection &, const std::vector<db::SqlValue> &ids);
};

// The tables a manifest prunes, in this order; the others are never pruned.
constexpr std::array<ManifestPruneTarget, 8> kManifestPruneTargets = {{
    {"appointment", pruneTableToManifest<db::AppointmentsTable>},
    {"patient", pruneTableToManifest<db::PatientsTable>},
    {"patient_call", pruneTableToManifest<db::PatientCallsTable>},
    {"day_note", pruneTableToManifest<db::DayNotesTable>},
    {"holiday_occurrence", pruneTableToManifest<db::HolidayOccurrencesTable>},
    {"waitlist_entry", pruneTableToManifest<db::WaitlistEntriesTable>},
    {"receivable_summary", pruneTableToManifest<db::ReceivableSummariesTable>},
    {"invoice_summary", pruneTableToManifest<db::InvoiceSummariesTable>},
}};

// The listed ids by entity type, each id once. An entry with a present but non-text entity type
// or id fails the whole reconciliation before anything is deleted.
std::map<std::string, std::vector<db::SqlValue>> manifestIdsByType(const json::Json &manifest)
{
    // A type gets a list here only together with its first usable id, so no list is ever empty.
    // That matters for pruning: an empty list would match no id and clear out the table's
    // synchronised rows.
    std::map<std::string, std::vector<db::SqlValue>> byType;
    std::map<std::string, QSet<QString>> seen;
    for (const json::Json *entry : db::serverListOfObjects(manifest)) {
        const auto type = json::optional<std::string>(*entry, "entity_type");
        const auto id = json::optional<QString>(*entry, "id");
        // A missing or empty value skips just this entry, unlike a value of the wrong type, which
        // throws.
        if (!type || !id || id->isEmpty())
            continue;
        if (!seen[*type].contains(*id)) {
            seen[*type].insert(*id);
            byType[*type].emplace_back(*id);
        }
    }
    return byType;
}

// The database jobs are made outside the coroutines: a coroutine frame may not hold a lambda.
QCoro::Task<> writeDeltaPage(db::LocalDatabase &database,
                             AcceptedPermissionSnapshot snapshot,
                             bool advanceCursor,
                             QString clinicId,
                             DesktopDeltaPackage delta,
                             QString locationId,
                             Instant now)
{
    // The snapshot is written with the page: a page that fails keeps the grants as they were.
    return database.transaction([snapshot = std::move(snapshot),
                                 delta = std::move(delta),
                                 advanceCursor,
                                 clinicId,
                                 locationId,
                                 now](sql::Connection &c) {
        rows::writePermissionSnapshotWithin(c, snapshot, now);
        // Comes before the tombstones, which must have the last word on a record named in both.
        db::upsertServerReadModels(
            c, delta.upserts, db::ServerRowContext{clinicId, locationId, now, std::nullopt, false});
        mergeAvailabilityDelta(c, delta, clinicId, locationId, now);
        for (const DesktopTombstone &tombstone : delta.deletes)
            applyDeltaTombstone(c, tombstone, clinicId, locationId, now);
        // Moving the cursor in this transaction ties it to the rows: if anything here throws, the
        // old cursor remains and the same changes can be pulled again.
        if (advanceCursor)
            rows::upsertBootstrapCursor(c, clinicId, locationId, delta.toCursor, now);

        using Connections = db::ClinicConnectionsTable;
        using W = db::Where<Connections>;
        // Records the time of the page whether or not the cursor moved. Without an active
        // connection for this clinic and location the update matches no row.
        db::ClinicConnectionsCompanion touched;
        touched.lastDeltaAt = now;
        db::update<Connections>(c,
                                touched,
                                W::eq(Connections::clinicId, clinicId)
                                    && W::eq(Connections::locationId, locationId)
                                    && W::eq(Connections::isActive, true));
        // The server's time is stored with the moment the page was received, not with `now`, which
        // is taken later, after the permission checks.
        rows::cacheServerClock(c, delta.serverTime, delta.receivedAt, clinicId, locationId);
    });
}

QCoro::Task<qint64> pruneToManifest(db::LocalDatabase &database,
                                    std::map<std::string, std::vector<db::SqlValue>> byType)
{
    // The job owns the ids because this function returns its task before the work need be done.
    // All tables are pruned in one transaction, so a failure in one keeps the rows of the others.
    return database.transaction([byType = std::move(byType)](sql::Connection &c) {
        qint64 removed = 0;
        for (const ManifestPruneTarget &target : kManifestPruneTargets) {
            const auto ids = byType.find(std::string(target.entityType));
            // A type the manifest does not list is left alone rather than emptied, and a listed
            // type without a prune target is ignored.
            if (ids != byType.end())
                removed += target.prune(c, ids->second);
        }
        return removed;
    });
}

}  // namespace

QCoro::Task<> DesktopBootstrapRepository::applyDelta(bool advanceCursor,
                                                     QString clinicId,
                                                     DesktopDeltaPackage delta,
                                                     QString locationId)
{
    // Goes first because it can end the call: a rejected snapshot throws, and a changed scope
    // wipes the mirror and throws, so no row of the page is written under the old access. The
    // clinic id is passed as a copy since it is needed again below.
    AcceptedPermissionSnapshot snapshot
        = co_await acceptPermissionSnapshot(clinicId, delta.permissionSnapshot);
    // Checked before the transaction opens, so a rejected payload leaves the mirror, the grants
    // and the cursor untouched.
    DesktopBootstrapPrivacyGuard::validatePayload(delta.upserts);
    // One instant serves the whole page, so its rows, tombstones and connection carry the same
    // local time.
    const Instant now = m_clock->now();

    co_await writeDeltaPage(*m_database,
                            std::move(snapshot),
                            advanceCursor,
                            std::move(clinicId),
                            std::move(delta),
                            std::move(locationId),
                            now);
}

QCoro::Task<qint64> DesktopBootstrapRepository::reconcileFromManifest(json::Json manifest)
{
    // The manifest is read to its end before the transaction starts, so a malformed entry throws
    // while nothing has been deleted.
    co_return co_await pruneToManifest(*m_database, manifestIdsByType(manifest));
}

}  // namespace navira
