// The one local wipe: everything the workstation holds of the clinic goes, the installation
// record stays.

#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/time/server_time.h"

namespace navira {

namespace {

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

// Made outside the coroutine: a coroutine frame may not hold a lambda.
QCoro::Task<> wipeTables(db::LocalDatabase &database)
{
    return database.transaction([](sql::Connection &c) {
        wipeLocalPhi(c);
        wipeSyncState(c);
    });
}

}  // namespace

QCoro::Task<> DesktopBootstrapRepository::clearLocalCacheForLogout()
{
    if (m_hooks.resetServerClock)
        m_hooks.resetServerClock();
    else
        configureServerClock(Duration{0});
    co_await runHook(m_hooks.clearPrivatePrintJobs);
    co_await runHook(m_hooks.pauseFileTransfers);
    co_await wipeTables(*m_database);
    // After the commit: a wipe that fails leaves the staged documents with the rows that name
    // them. The eviction logs its own failures and never stops the wipe.
    co_await runHook(m_hooks.evictStagedFiles);
}

}  // namespace navira
