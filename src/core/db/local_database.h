#pragma once

#include "core/db/desk_change_set.h"
#include "core/db/mirror_warm_up.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/typed_table.h"
#include "foundation/platform/secure_storage.h"
#include "foundation/sql/connection.h"
#include "foundation/sql/database_worker.h"
#include "foundation/sql/sql_error.h"
#include "foundation/time/clock.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace navira::db {

// Brings a freshly keyed connection to the current schema and prepares it, before any caller's
// statement runs. Called once per database object, on the database worker's thread.
using MigrationHook = std::function<void(sql::Connection &)>;

// The mirror's page cache, in KiB. Every page read from the file is decrypted on the way in, and
// SQLite's default cache of 2 MB holds a small share of a busy clinic's mirror (about 62 MB with
// 100,000 patients), so every search would decrypt the same pages again. The cache fills only as
// pages are read, so a small clinic's mirror costs no more than its file.
inline constexpr int kMirrorPageCacheKiB = 64 * 1024;

// Prepares a keyed connection to the mirror file the way the application runs it: foreign keys,
// write-ahead logging with full synchronous writes and the page cache above, and the functions
// its statements compare Persian texts with (see kSearchKeyFunction).
void configureMirrorConnection(sql::Connection &connection);

// SQL functions of every mirror connection. `desk_search_key(text)` is the search key of the
// text (PersianSearchNormalizer::normalize), so a statement can match a typed query against
// columns that are not stored in that form; `desk_collation_key(text)` is FaCollator::sortKey,
// a blob that orders names in Persian collation under ORDER BY.
inline constexpr char kSearchKeyFunction[] = "desk_search_key";
inline constexpr char kCollationKeyFunction[] = "desk_collation_key";

// What the database object needs from its surroundings; the object shares the storage and the
// clock for its whole life.
struct LocalDatabaseEnvironment
{
    std::shared_ptr<platform::SecureStorage> secureStorage;
    // Resolves the application support folder; what it throws fails the opening.
    std::function<QString()> supportFolder;
    std::shared_ptr<const Clock> clock;
    // Empty: migrateSchema (the versioned schema of this build).
    MigrationHook migration;
    // Whether the SQLite library that was loaded can encrypt; empty: "PRAGMA cipher;" answers a
    // row. Runs on the raw connection before anything reads or writes the file.
    std::function<bool(sql::Connection &)> cipherAvailable;
};

// The process's one encrypted mirror database. Creating it touches nothing on disk: the file is
// opened at the first job that any caller issues. The opening obtains the key (rebuilding an
// empty mirror when the sealed key is incomplete), checks the cipher, keys the connection, sets
// write-ahead logging with full synchronous writes and runs the migration; it happens once, and
// jobs issued meanwhile wait for it. A failed opening stays failed: that job and every later one
// fail with the same error, until a new object (a restart) tries again.
//
// Jobs are plain functions of sql::Connection& that run on the database worker's thread, one
// after the other; a transaction job commits all its writes or none. tablesChanged is emitted on
// this object's thread after a commit, naming the typed tables written, and changesCommitted
// right after it with the keys of the rows touched in the tables views key on (DeskChangeSet);
// writes to the reference cache are never announced.
//
// Every call happens on the thread that owns the object (the UI thread). Await close() before
// destroying an object whose opening may still be running.
class LocalDatabase : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kDatabaseFileName = "navira_desk_offline.sqlite";

    explicit LocalDatabase(LocalDatabaseEnvironment environment, QObject *parent = nullptr);
    ~LocalDatabase() override;

    // A job that reads, or writes statement by statement. fn may be move-only.
    template<typename Fn>
    QCoro::Task<sql::detail::JobResult<Fn>> read(Fn fn)
    {
        return submit<false>(std::move(fn));
    }
    template<typename Fn>
    QCoro::Task<sql::detail::JobResult<Fn>> write(Fn fn)
    {
        return submit<false>(std::move(fn));
    }
    // A job that runs as one transaction (a nested transaction inside joins it as a savepoint).
    template<typename Fn>
    QCoro::Task<sql::detail::JobResult<Fn>> transaction(Fn fn)
    {
        return submit<true>(std::move(fn));
    }

    // Reads into the page cache what the first searches and the first pages go through
    // (warmMirrorIn), a stretch per read job on the worker so that a read asked for meanwhile
    // waits for one short stretch; opens the file when it is not open yet.
    QCoro::Task<MirrorWarmUp> warmMirror();

    // The schema version this build brings the file to.
    int schemaVersion() const { return kSchemaVersion; }

    // Opens now unless already open; rethrows the opening's failure.
    QCoro::Task<> ensureOpen();

    // Closes the connection when it is open; waits for an opening that is running, then closes.
    // Never opened: touches nothing. Jobs issued afterwards fail.
    QCoro::Task<> close();

    // The database file, once the application support folder has been resolved by the opening.
    std::optional<QString> databasePath() const { return m_databasePath; }

    // The one table object of this database for a table class, without alias.
    template<class Table>
    const TableObject<Table> &table() const
    {
        return std::get<TableObject<Table>>(m_tables);
    }

    // One accessor per typed table, named as in the table list (deskInstallations(), …,
    // syncIdMaps()).
#define NAVIRA_DB_TABLE_ACCESSOR(Table, accessor) \
    const TableObject<Table> &accessor() const    \
    {                                             \
        return table<Table>();                    \
    }
    NAVIRA_DB_TABLES(NAVIRA_DB_TABLE_ACCESSOR)
#undef NAVIRA_DB_TABLE_ACCESSOR

signals:
    void tablesChanged(const QSet<QString> &tables);
    void changesCommitted(const navira::db::DeskChangeSet &change);

private:
    enum class State { Idle, Opening, Open, Failed, Closed };

    // The caller's job on the worker's own job types; the wait for the opening and for the job is
    // one untyped coroutine (runWhenOpen), so a job adds no coroutine but its result type's.
    template<bool kTransaction, typename Fn>
    QCoro::Task<sql::detail::JobResult<Fn>> submit(Fn fn)
    {
        using R = sql::detail::JobResult<Fn>;
        auto state = std::make_shared<sql::detail::JobState<R>>();
        QCoro::Task<> done
            = runWhenOpen(std::make_unique<sql::detail::ConnectionJob<R, Fn, kTransaction>>(
                std::move(fn), state));
        return sql::detail::resultOf<R>(std::move(done), std::move(state));
    }

    template<class List>
    struct TableObjectsOf;
    template<class... Tables>
    struct TableObjectsOf<TableList<Tables...>>
    {
        using type = std::tuple<TableObject<Tables>...>;
        static type make(const void *database) { return type{TableObject<Tables>(database)...}; }
    };
    using TableObjects = TableObjectsOf<AllTables>;

    // Waits for the opening, then hands the job to the worker and waits for it.
    QCoro::Task<> runWhenOpen(std::unique_ptr<sql::detail::Job> job);
    QCoro::Task<> runOpening();
    void forwardChanges(const sql::CommittedChanges &changes);

    LocalDatabaseEnvironment m_environment;
    sql::DatabaseWorker m_worker;
    State m_state = State::Idle;
    std::exception_ptr m_failure;
    std::optional<QCoro::Task<>> m_opening;
    std::optional<QString> m_databasePath;

    TableObjects::type m_tables = TableObjects::make(this);
};

}  // namespace navira::db
