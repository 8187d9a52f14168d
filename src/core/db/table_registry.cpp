#include "core/db/table_registry.h"

#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/calendar_tables.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/tables/file_tables.h"
#include "core/db/tables/money_tables.h"
#include "core/db/tables/patient_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/db/tables/waitlist_tables.h"

#include <array>

namespace navira::db {

std::span<const TableInfo> allTables()
{
    // Creation order of a new file.
    static const std::array<TableInfo, 22> tables{
        tableInfo<DeskInstallationsTable>(),
        tableInfo<ClinicConnectionsTable>(),
        tableInfo<DeskActorGrantsTable>(),
        tableInfo<SyncCursorsTable>(),
        tableInfo<PatientsTable>(),
        tableInfo<PatientCallsTable>(),
        tableInfo<DayNotesTable>(),
        tableInfo<HolidayOccurrencesTable>(),
        tableInfo<WaitlistEntriesTable>(),
        tableInfo<WaitlistContactAttemptsTable>(),
        tableInfo<AvailabilityExceptionsTable>(),
        tableInfo<AppointmentStatusHistoryTable>(),
        tableInfo<AppointmentsTable>(),
        tableInfo<AppointmentSeriesDraftsTable>(),
        tableInfo<LocalPaymentRecordsTable>(),
        tableInfo<ReceivableSummariesTable>(),
        tableInfo<InvoiceSummariesTable>(),
        tableInfo<LocalFilesTable>(),
        tableInfo<ShiftCloseoutSavesTable>(),
        tableInfo<SyncOutboxTable>(),
        tableInfo<SyncConflictsTable>(),
        tableInfo<SyncIdMapsTable>(),
    };
    return tables;
}

const TableInfo *findTable(QStringView sqlName)
{
    for (const TableInfo &table : allTables()) {
        if (sqlName == QLatin1String(table.name.data(), qsizetype(table.name.size())))
            return &table;
    }
    return nullptr;
}

const ColumnSpec &checkedColumn(QStringView table, QStringView column)
{
    const TableInfo *info = findTable(table);
    if (!info)
        throw TypedTableError(
            QStringLiteral("unknown table %1").arg(table.toString()).toStdString());
    const auto index = info->columnIndex(column);
    if (!index)
        throw TypedTableError(QStringLiteral("unknown column %1.%2")
                                  .arg(table.toString(), column.toString())
                                  .toStdString());
    return info->columns[std::size_t(*index)];
}

}  // namespace navira::db
