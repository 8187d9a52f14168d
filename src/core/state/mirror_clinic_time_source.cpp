/*
 * Answers questions about the clinic connections and the cached reference values by reading the
 * local database, and turns database commits and sync raises into its own signals. A connection
 * row is reduced to its clinic and location ids before it leaves the read. The factory supplies
 * the database and links the sync counter, which the class itself knows nothing about.
 */
#include "core/state/mirror_clinic_time_source.h"

#include "core/db/desk_change_set.h"
#include "core/db/local_database_providers.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/state/sync_refresh_counter.h"

#include <QPointer>

namespace navira {

namespace {

using Connections = db::ClinicConnectionsTable;

std::optional<ClinicConnectionScope> scopeOf(const std::optional<db::ClinicConnection> &row)
{
    if (!row)
        return std::nullopt;
    return ClinicConnectionScope{row->clinicId, row->locationId};
}

}  // namespace

MirrorClinicTimeSource::MirrorClinicTimeSource(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{
    // `this` is the context object, so the connection ends with this source even when the
    // database, which others may share, lives on.
    connect(m_database.get(),
            &db::LocalDatabase::tablesChanged,
            this,
            [this](const QSet<QString> &tables) {
                if (tables.intersects(db::tableNames<Connections>()))
                    emit connectionsChanged();
            });
}

QCoro::Task<std::optional<ClinicConnectionScope>> MirrorClinicTimeSource::activeConnection()
{
    // The coroutine frame keeps its own pointer, so the database survives the wait even if this
    // source is destroyed while the read is pending.
    const std::shared_ptr<db::LocalDatabase> database = m_database;
    co_return co_await database->read([](sql::Connection &c) {
        return scopeOf(
            db::selectOne<Connections>(c, db::Where<Connections>::eq(Connections::isActive, true)));
    });
}

QCoro::Task<std::optional<ClinicConnectionScope>> MirrorClinicTimeSource::latestConnection()
{
    const std::shared_ptr<db::LocalDatabase> database = m_database;
    co_return co_await database->read([](sql::Connection &c) {
        // Unlike activeConnection(), this sets no condition on isActive, so a connection that is
        // no longer active can still be the answer. At most one row is fetched, and an empty table
        // gives no scope.
        std::vector<db::ClinicConnection> rows
            = db::select<Connections>(c, std::nullopt, {{Connections::connectedAt, true}}, 1);
        return rows.empty() ? std::nullopt : scopeOf(std::move(rows.front()));
    });
}

QCoro::Task<std::optional<QString>> MirrorClinicTimeSource::readReferenceCache(
    ClinicConnectionScope scope, QString key)
{
    const std::shared_ptr<db::LocalDatabase> database = m_database;
    // Scope and key are captured by value, so the reader carries its own copies wherever it is
    // run.
    auto readRow = [scope, key](sql::Connection &c) {
        return db::ReferenceCacheRepository::readIn(c, key, scope.clinicId, scope.locationId);
    };
    co_return co_await database->read(std::move(readRow));
}

std::shared_ptr<ClinicTimeSource> makeMirrorClinicTimeSource(state::Ref &ref)
{
    auto source = std::make_shared<MirrorClinicTimeSource>(ref.watch(db::localDatabaseProvider));
    // The listener holds a QPointer rather than the shared pointer, so it does not keep the source
    // alive; once the source is destroyed the pointer reads null and a raise is ignored. The
    // counter's value is not used, only the fact that it changed.
    ref.listen(syncRefreshCounterProvider,
               [weak = QPointer<ClinicTimeSource>(source.get())](quint64) {
                   if (weak)
                       emit weak->referenceRefreshed();
               });
    return source;
}

}  // namespace navira
