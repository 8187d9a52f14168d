// The one local wipe: everything the workstation holds of the clinic goes, the installation
// record stays.

#include "core/bootstrap/local_wipe.h"

#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/db/money_to_return.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/schema/search_schema.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/db/unasked_wipe_notes.h"
#include "core/time/server_time.h"

#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <thread>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcMirrorWipe, "navira.bootstrap.wipe")

// The mirrored tables, in the order they are emptied.
template<class... D>
void deleteEveryRow(sql::Connection &connection)
{
    (db::deleteWhere<D>(connection), ...);
}

void wipeLocalPhi(sql::Connection &connection)
{
    deleteEveryRow<db::DayNotesTable,
                   db::HolidayOccurrencesTable,
                   db::WaitlistContactAttemptsTable,
                   db::WaitlistEntriesTable,
                   db::AvailabilityExceptionsTable,
                   db::AppointmentStatusHistoryTable,
                   db::AppointmentSeriesDraftsTable,
                   db::PatientsTable,
                   db::PatientCallsTable,
                   db::AppointmentsTable,
                   db::LocalPaymentRecordsTable,
                   db::ReceivableSummariesTable,
                   db::InvoiceSummariesTable,
                   db::LocalFilesTable,
                   db::ShiftCloseoutSavesTable>(connection);
    db::ReferenceCacheRepository::clearIn(connection);
    db::clearSkippedServerRecords(connection);
    db::MoneyToReturn::clearIn(connection);
}

void wipeSyncState(sql::Connection &connection)
{
    deleteEveryRow<db::SyncOutboxTable,
                   db::SyncConflictsTable,
                   db::SyncIdMapsTable,
                   db::SyncCursorsTable,
                   db::ClinicConnectionsTable,
                   db::DeskActorGrantsTable>(connection);
}

// Every index over the wiped rows, rebuilt from its now empty table: the names come from the
// schema's own lists, nothing stored reaches the statements.
void rebuildSearchIndexes(sql::Connection &connection)
{
    const auto rebuild = [&connection](std::string_view name) {
        const QString table = QString::fromLatin1(name.data(), qsizetype(name.size()));
        if (!connection.queryValue("SELECT 1 FROM sqlite_master WHERE name = ? LIMIT 1", table))
            return;
        connection.execute(QStringLiteral("INSERT INTO %1(%1) VALUES ('rebuild')").arg(table));
    };
    for (std::string_view name : db::ftsTableNames())
        rebuild(name);
    for (std::string_view name : db::matchIndexNames())
        rebuild(name);
}

// A checkpoint that copies the whole log into the file and empties it. A connection that still
// reads keeps its snapshot's pages in the log (SQLite then answers "busy" instead of waiting):
// it is asked again until no reader is left, within `wait`.
void checkpointWithoutReaders(sql::Connection &connection, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const std::optional<sql::Value> busy
            = connection.queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
        if (!busy || busy->toInt64() == 0)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw MirrorReadersHeldException();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Made outside the coroutine: a coroutine frame may not hold a lambda. A wipe nobody pressed
// keeps what it takes that the server never had in the same transaction, so no action queued
// between the reading and the wipe goes unnamed.
QCoro::Task<db::MirrorWipeLosses> wipeTables(db::LocalDatabase &database,
                                             bool keepLosses,
                                             Instant now)
{
    return database.transaction([keepLosses, now](sql::Connection &c) {
        db::MirrorWipeLosses losses;
        if (keepLosses) {
            losses = db::MirrorWipeLosses::readIn(c);
            db::UnaskedWipeNotes::addIn(c, losses, now);
        }
        wipeMirrorTables(c);
        return losses;
    });
}

QCoro::Task<std::optional<db::MirrorWipeLosses>> readKeptLosses(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) { return db::UnaskedWipeNotes::readIn(c); });
}

QCoro::Task<> compactFile(db::LocalDatabase &database)
{
    return database.write([](sql::Connection &c) { compactWipedMirror(c); });
}

}  // namespace

void wipeMirrorTables(sql::Connection &connection)
{
    wipeLocalPhi(connection);
    wipeSyncState(connection);
    rebuildSearchIndexes(connection);
}

void compactWipedMirror(sql::Connection &connection, std::chrono::milliseconds readerWait)
{
    // The first checkpoint moves the wipe into the file, so the rewrite starts from it; the last
    // one empties the log of the rewritten pages (and of the old ones the log still held).
    checkpointWithoutReaders(connection, readerWait);
    connection.execute("VACUUM");
    checkpointWithoutReaders(connection, readerWait);
}

QCoro::Task<> DesktopBootstrapRepository::clearLocalCacheForLogout()
{
    const db::MirrorWipeLosses none = co_await clearLocalCache(false);
    static_cast<void>(none);
}

QCoro::Task<db::MirrorWipeLosses> DesktopBootstrapRepository::clearLocalCache(bool keepLosses)
{
    if (m_hooks.resetServerClock)
        m_hooks.resetServerClock();
    else
        configureServerClock(Duration{0});
    co_await runHook(m_hooks.clearPrivatePrintJobs);
    co_await runHook(m_hooks.pauseFileTransfers);
    db::MirrorWipeLosses losses = co_await wipeTables(*m_database, keepLosses, m_clock->now());
    // The rows are gone once the transaction commits; what the rewrite removes are their bytes
    // in free pages and in the log. A rewrite that fails (a full disk) leaves a mirror that is
    // empty to every reader, so sign-out goes on and the next wipe tries again.
    // Another connection still reading keeps the wiped rows' pages in the file and its log: the
    // wipe is not done, and says so once the rest of it has run.
    std::exception_ptr readersHeld;
    try {
        co_await compactFile(*m_database);
    } catch (const sql::SqlError &error) {
        qCWarning(lcMirrorWipe).noquote()
            << QStringLiteral("mirror compaction after the wipe failed: %1").arg(error.code());
    } catch (const MirrorReadersHeldException &) {
        qCWarning(lcMirrorWipe) << "mirror compaction after the wipe waited for a reader in vain";
        readersHeld = std::current_exception();
    }
    // After the commit: a wipe that fails leaves the staged documents with the rows that name
    // them. The eviction logs its own failures and never stops the wipe.
    co_await runHook(m_hooks.evictStagedFiles);
    try {
        co_await runHook(m_hooks.wiped);
    } catch (const std::exception &) {
        qCWarning(lcMirrorWipe) << "telling the wipe to the sync counts failed";
    }
    if (readersHeld)
        std::rethrow_exception(readersHeld);
    co_return losses;
}

QCoro::Task<> DesktopBootstrapRepository::pushBeforeUnaskedWipe()
{
    // A push that meets the change of access itself wipes through requireBootstrap: that wipe
    // does not push again.
    if (m_pushingBeforeWipe)
        co_return;
    m_pushingBeforeWipe = true;
    bool pushed = true;
    try {
        co_await runHook(m_hooks.pushBeforeAccessWipe);
    } catch (...) {
        pushed = false;
    }
    m_pushingBeforeWipe = false;
    if (!pushed)
        qCWarning(lcMirrorWipe) << "the outbox could not be pushed before the wipe";
}

QCoro::Task<> DesktopBootstrapRepository::wipeUnasked()
{
    co_await pushBeforeUnaskedWipe();
    co_await wipeUnaskedPushed();
}

QCoro::Task<> DesktopBootstrapRepository::wipeUnaskedPushed()
{
    const db::MirrorWipeLosses losses = co_await clearLocalCache(true);
    // A second wipe that found nothing leaves the note of the first as it was.
    if (!m_hooks.unaskedWipe || losses.empty())
        co_return;
    std::optional<db::MirrorWipeLosses> kept = co_await readKeptLosses(*m_database);
    m_hooks.unaskedWipe(std::move(kept));
}

}  // namespace navira
