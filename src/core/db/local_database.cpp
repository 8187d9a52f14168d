#include "core/db/local_database.h"

#include "core/db/desk_change_set.h"
#include "core/db/local_database_security_exception.h"
#include "core/db/local_db_key_store.h"
#include "core/db/local_mirror_rebuild.h"
#include "core/db/schema/search_schema.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/platform/private_files.h"

#include <QDir>

#include <stdexcept>
#include <string_view>

namespace navira::db {

namespace {

constexpr int kSqliteMisuseCode = 21;
bool sqliteHasCipher(sql::Connection &connection)
{
    // A build without the encryption extension does not know the pragma and answers no row.
    return connection.queryValue("PRAGMA cipher;").has_value();
}

std::function<QCoro::Task<>()> keyDeletionOf(LocalDbKeyStore &keyStore)
{
    return [&keyStore] {
        return keyStore.deleteSealedKey();
    };
}

std::function<QCoro::Task<QString>()> keyCreationOf(LocalDbKeyStore &keyStore)
{
    return [&keyStore] {
        return keyStore.getOrCreateSealedKey();
    };
}

}  // namespace

void configureMirrorConnection(sql::Connection &connection)
{
    connection.execute("PRAGMA foreign_keys = ON");
    connection.execute("PRAGMA journal_mode = WAL");
    connection.execute("PRAGMA synchronous = FULL");
    // Negative: a size in KiB rather than in pages.
    connection.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kMirrorPageCacheKiB));
    // kSearchKeyFunction and kCollationKeyFunction are defined on every connection from its
    // opening on, by the search schema (its triggers and indexes need them on any connection
    // that writes patients).
}

namespace detail {

// Runs on the worker: opens the file, proves the cipher, keys the connection and prepares it.
struct MirrorConnectionOpener
{
    QString path;
    QString key;
    std::function<bool(sql::Connection &)> cipherAvailable;
    MigrationHook migration;

    sql::Connection operator()() const
    {
        // The library adds its log and index files beside with the mirror's own mode.
        platform::makePrivateFile(path);
        sql::Connection connection(path);
        if (!cipherAvailable(connection))
            throw LocalDatabaseSecurityException(
                QString::fromLatin1(LocalDatabaseSecurityException::kCipherUnavailable));
        connection.applyKey(key);
        configureMirrorConnection(connection);
        migration(connection);
        for (const FollowedKeyColumns &followed : followedKeyColumns())
            connection.followKeys(followed.table, followed.columns);
        return connection;
    }
};

}  // namespace detail

LocalDatabase::LocalDatabase(LocalDatabaseEnvironment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    if (!m_environment.secureStorage || !m_environment.clock || !m_environment.supportFolder)
        throw std::invalid_argument("LocalDatabase needs secure storage, a clock and a folder");
    if (!m_environment.migration)
        m_environment.migration = migrateSchema;
    if (!m_environment.cipherAvailable)
        m_environment.cipherAvailable = sqliteHasCipher;
    connect(&m_worker,
            &sql::DatabaseWorker::changesCommitted,
            this,
            [this](const sql::CommittedChanges &changes) { forwardChanges(changes); });
}

LocalDatabase::~LocalDatabase() = default;

QCoro::Task<MirrorWarmUp> LocalDatabase::warmMirror()
{
    // Lives in this frame, which outlives each job that reads a stretch of it.
    MirrorWarmUpRun run(m_environment.clock->now());
    const auto start = [&run](sql::Connection &c) {
        run.start(c);
    };
    co_await read(start);
    const auto stretch = [&run](sql::Connection &c) {
        return run.step(c);
    };
    // Awaited into a local: g++ 12 corrupts the frame of an await in a loop's condition.
    for (;;) {
        const bool more = co_await read(stretch);
        if (!more)
            break;
    }
    const auto finish = [&run](sql::Connection &c) {
        return run.finish(c);
    };
    co_return co_await read(finish);
}

QCoro::Task<> LocalDatabase::ensureOpen()
{
    switch (m_state) {
        case State::Open:
            co_return;
        case State::Failed:
            std::rethrow_exception(m_failure);
        case State::Closed:
            throw sql::SqlError(kSqliteMisuseCode, QStringLiteral("the database is closed"));
        case State::Idle:
            m_state = State::Opening;
            m_opening.emplace(runOpening());
            break;
        case State::Opening:
            break;
    }
    // Every caller that arrives while the opening runs waits for that one opening; its failure
    // reaches each of them.
    co_await *m_opening;
    if (m_state == State::Closed)
        throw sql::SqlError(kSqliteMisuseCode, QStringLiteral("the database is closed"));
}

QCoro::Task<> LocalDatabase::runWhenOpen(std::unique_ptr<sql::detail::Job> job)
{
    co_await ensureOpen();
    co_await m_worker.run(std::move(job));
}

QCoro::Task<> LocalDatabase::runOpening()
{
    try {
        const QString folder = m_environment.supportFolder();
        const QString path = QDir(folder).filePath(QString::fromLatin1(kDatabaseFileName));
        m_databasePath = path;

        LocalDbKeyStore keyStore(*m_environment.secureStorage, folder, *m_environment.clock);
        auto keyLookup = openSealedKeyOrRebuildMirror(
            path, folder, keyDeletionOf(keyStore), keyCreationOf(keyStore), *m_environment.clock);
        detail::MirrorConnectionOpener opener;
        opener.path = path;
        opener.key = co_await std::move(keyLookup);
        opener.cipherAvailable = m_environment.cipherAvailable;
        opener.migration = m_environment.migration;
        // Named rather than temporaries inside the co_await: GCC 12 mishandles the lifetime of
        // aggregate temporaries in a co_await operand.
        auto opening = m_worker.open(std::move(opener));
        co_await std::move(opening);
        m_state = State::Open;
    } catch (...) {
        m_failure = std::current_exception();
        m_state = State::Failed;
        throw;
    }
}

QCoro::Task<> LocalDatabase::close()
{
    if (m_opening && !m_opening->isReady()) {
        try {
            co_await *m_opening;
        } catch (...) {
            // A failed opening left nothing open.
        }
    }
    const bool wasOpen = m_state == State::Open;
    m_state = State::Closed;
    if (wasOpen)
        co_await m_worker.close();
}

void LocalDatabase::forwardChanges(const sql::CommittedChanges &changes)
{
    // What the opening itself wrote (schema objects, full-text bookkeeping) concerns no watcher.
    if (m_state != State::Open)
        return;
    sql::CommittedChanges announced = changes;
    const QString referenceCache
        = QString::fromUtf8(kReferenceCacheTable.data(), qsizetype(kReferenceCacheTable.size()));
    announced.tables.remove(referenceCache);
    announced.keys.remove(referenceCache);
    for (std::string_view quiet : {kSkippedServerRecordsTable, kServerRereadMarksTable}) {
        const QString name = QString::fromUtf8(quiet.data(), qsizetype(quiet.size()));
        announced.tables.remove(name);
        announced.keys.remove(name);
    }
    if (announced.isEmpty())
        return;
    emit tablesChanged(announced.tables);
    emit changesCommitted(DeskChangeSet(std::move(announced)));
}

}  // namespace navira::db
