#pragma once

// The 22 typed tables of the mirror, listed once, in the order a new file creates them. The
// registry (allTables), the database object's table accessors and the tests that cover every
// table all derive from this list; a new table is added here and nowhere else.

#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/calendar_tables.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/tables/file_tables.h"
#include "core/db/tables/money_tables.h"
#include "core/db/tables/patient_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/db/tables/waitlist_tables.h"

#include <cstddef>

// Each entry: the table class and the name of the database object's accessor.
#define NAVIRA_DB_TABLES(T)                                    \
    T(DeskInstallationsTable, deskInstallations)               \
    T(ClinicConnectionsTable, clinicConnections)               \
    T(DeskActorGrantsTable, deskActorGrants)                   \
    T(SyncCursorsTable, syncCursors)                           \
    T(PatientsTable, patients)                                 \
    T(PatientCallsTable, patientCalls)                         \
    T(DayNotesTable, dayNotes)                                 \
    T(HolidayOccurrencesTable, holidayOccurrences)             \
    T(WaitlistEntriesTable, waitlistEntries)                   \
    T(WaitlistContactAttemptsTable, waitlistContactAttempts)   \
    T(AvailabilityExceptionsTable, availabilityExceptions)     \
    T(AppointmentStatusHistoryTable, appointmentStatusHistory) \
    T(AppointmentsTable, appointments)                         \
    T(AppointmentSeriesDraftsTable, appointmentSeriesDrafts)   \
    T(LocalPaymentRecordsTable, localPaymentRecords)           \
    T(ReceivableSummariesTable, receivableSummaries)           \
    T(InvoiceSummariesTable, invoiceSummaries)                 \
    T(LocalFilesTable, localFiles)                             \
    T(ShiftCloseoutSavesTable, shiftCloseoutSaves)             \
    T(SyncOutboxTable, syncOutbox)                             \
    T(SyncConflictsTable, syncConflicts)                       \
    T(SyncIdMapsTable, syncIdMaps)

namespace navira::db {

// A list of table classes, for code that does the same for each of them.
template<class... Tables>
struct TableList
{
    static constexpr std::size_t size = sizeof...(Tables);
};

namespace detail {
struct TableListHead
{};
template<class List>
struct DropListHead;
template<class... Tables>
struct DropListHead<TableList<TableListHead, Tables...>>
{
    using type = TableList<Tables...>;
};
}  // namespace detail

#define NAVIRA_DB_TABLE_LIST_ENTRY(Table, accessor) , Table
using AllTables = typename detail::DropListHead<
    TableList<detail::TableListHead NAVIRA_DB_TABLES(NAVIRA_DB_TABLE_LIST_ENTRY)>>::type;
#undef NAVIRA_DB_TABLE_LIST_ENTRY

static_assert(AllTables::size == 22);

}  // namespace navira::db
