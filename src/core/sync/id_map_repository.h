#pragma once

#include "core/connection/sync_push_result.h"
#include "core/db/local_database.h"
#include "core/db/tables/sync_tables.h"
#include "core/db/typed/typed_table.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace navira {

// The JSON texts (outbox payloads that can still be sent, conflict snapshots) that name the
// identifiers mapped during one push batch, rewritten once for all of the batch's mappings rather
// than once per mapping: reading every queued payload at each accepted create made a long queue
// cost its length squared. Until the batch ends, the texts its later verdicts read are kept
// current: a bulk shift's payload (asked whether it holds a record) is rewritten with each
// mapping, and each verdict's own row is brought up to date as it is read. Everything is
// written in the batch's transaction.
class DeferredIdRewrite
{
public:
    // `row`, read for its verdict after the verdict's own mappings, with the mappings so far
    // applied to its payload: written back when it changed and the row can still be sent, as
    // the pass at the end would have done had the verdict not settled the row first.
    void bringUpToDate(sql::Connection &connection, std::optional<db::SyncOutboxData> &row) const;
    // Rewrites every payload that can still be sent and every conflict snapshot for all the
    // mappings so far, in their order (one read of each live text, one write of each that
    // changes), and forgets the mappings.
    void finish(sql::Connection &connection);

private:
    friend class IdMapRepository;
    QList<SyncIdMapping> m_mappings;
};

// The server's identifiers for records made on this workstation. A mapping is stored and then
// every local reference to the local identifier is rewritten: the outbox and conflict rows (their
// entity and the identifiers inside their JSON), the record's own key, and every declared column
// that refers to its entity type (core/db/tables), so no row is left naming an identifier that
// no longer exists. Maps are kept until the local wipe; a later mapping of the same local
// identifier replaces the earlier one.
class IdMapRepository
{
public:
    // The database must outlive the repository.
    explicit IdMapRepository(std::shared_ptr<db::LocalDatabase> database);

    // Stores and applies the mappings in order, in one transaction.
    QCoro::Task<> applyMappings(QString clientActionId,
                                Instant mappedAt,
                                QList<SyncIdMapping> mappings);
    // The server identifier mapped from `localId`, else `localId` itself.
    QCoro::Task<QString> canonicalize(QString localId);

    // The mappings of a push result that the desk takes: only an accepted result's mapping of the
    // record its action created (the action's own entity, of the action's entity type). A server
    // cannot move or remove any other row through a map; every other entry is dropped and logged
    // without its values.
    static QList<SyncIdMapping> mappingsCreatedBy(const std::optional<db::SyncOutboxData> &action,
                                                  const SyncPushResult &result);

    // The same inside the caller's transaction (the result application of the outbox). A mapping
    // whose server identifier is already taken by a row of the mirror replaces the desk's row
    // while that row has no unsynced change, or when `createAccepted` (the mappings come from the
    // server's acceptance of the create, in whatever words and after however many sends, so a
    // pull could bring its copy first) and the server's row holds no unsynced change of its own:
    // the columns that the desk row's open actions changed move onto the server's row, and those
    // actions are re-keyed with every other reference. Otherwise (two different records) the whole
    // mapping is skipped and logged, and both rows stay. With `batch`, the payloads and conflict
    // snapshots are left to the batch's finish (see DeferredIdRewrite); without, they are rewritten
    // before this returns.
    static void applyMappingsIn(sql::Connection &connection,
                                const QString &clientActionId,
                                Instant mappedAt,
                                const QList<SyncIdMapping> &mappings,
                                bool createAccepted = false,
                                DeferredIdRewrite *batch = nullptr);
    static QString canonicalizeIn(sql::Connection &connection, const QString &localId);

    // A column a mapping rewrites: a table's own key (the record itself) or a column whose values
    // name records of the entity type.
    struct Reference
    {
        const db::TableInfo *table;
        const db::ColumnSpec *column;
        bool primaryKey;
    };
    // Every key and referring column of the entity type, from the table declarations: keys first,
    // then the referring columns, each in table order. The outbox's and conflicts' own entity
    // columns, which name a record of any type, are not among them.
    static std::vector<Reference> referencesTo(const QString &entityType);

    // The statements that read the JSON texts a mapping may change (the batch's pass over each
    // column, and the bulk shifts rewritten with each mapping), for the query-plan check.
    static QStringList jsonCandidateStatements();

    // JSON text with every string value equal to a mapping's local identifier (at any depth; keys
    // untouched) replaced by its server identifier, the mappings one after the other in their
    // order; text that is not JSON is replaced only when it is exactly a local identifier.
    static QString rewriteJsonString(const QString &text, const QList<SyncIdMapping> &mappings);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
