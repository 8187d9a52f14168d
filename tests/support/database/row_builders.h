#pragma once

// Rows of the 22 mirror tables with valid defaults, for tests that need a row and care about a
// few of its columns:
//
//   const db::Appointment a = testing::AppointmentRowBuilder{}.id("apt-1").startAt(nine).build();
//   testing::PatientRowBuilder{}.id("p-1").firstName("مریم").insertInto(connection);
//
// Every column of a table has a setter named after its field. The defaults pass the table's
// integrity rules: required columns are set, primary keys and unique columns are distinct for
// every row built, identifiers of the clinic and location are "clinic-1" and "location-1",
// instants are kRowBuilderInstant, JSON columns hold an empty object or list, and a few tables get
// values of their own vocabulary (a scheduled appointment, an active patient, a queued action).

#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/db/typed/typed_table.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>

#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

namespace navira::testing {

// 2026-03-01 09:00 in the clinic zone (Asia/Tehran, +03:30).
inline constexpr Instant kRowBuilderInstant = Instant::fromUnixSeconds(1'772'343'000);

namespace detail {

inline QString nextRowKey(std::string_view table, std::string_view column)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2-%3")
        .arg(QString::fromUtf8(table.data(), qsizetype(table.size())),
             QString::fromUtf8(column.data(), qsizetype(column.size())))
        .arg(++counter);
}

inline bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

template<class D>
void fillRowDefault(const db::ColumnSpec &column, bool isKey, QString &field)
{
    const std::string_view name = column.sqlName;
    if (isKey || column.unique)
        field = nextRowKey(D::kEntityName, name);
    else if (column.defaultValue.kind == db::ColumnDefault::Kind::Text)
        field = QString::fromUtf8(column.defaultValue.text.data(),
                                  qsizetype(column.defaultValue.text.size()));
    else if (name == "clinic_id")
        field = QStringLiteral("clinic-1");
    else if (name == "location_id")
        field = QStringLiteral("location-1");
    else if (endsWith(name, "s_json") || name == "depends_on_action_ids_json")
        field = QStringLiteral("[]");
    else if (endsWith(name, "_json"))
        field = QStringLiteral("{}");
    else
        field = QString::fromUtf8(name.data(), qsizetype(name.size()));
}

template<class D>
void fillRowDefault(const db::ColumnSpec &column, bool, qint64 &field)
{
    field = column.defaultValue.has() ? column.defaultValue.integer : 0;
}

template<class D>
void fillRowDefault(const db::ColumnSpec &column, bool, bool &field)
{
    field = column.defaultValue.has() && column.defaultValue.integer != 0;
}

template<class D>
void fillRowDefault(const db::ColumnSpec &, bool, Instant &field)
{
    field = kRowBuilderInstant;
}

template<class D, class T>
void fillRowDefault(const db::ColumnSpec &column, bool, std::optional<T> &field)
{
    // Nullable columns stay null, but for the location, which most rows carry.
    if constexpr (std::is_same_v<T, QString>) {
        if (column.sqlName == "location_id")
            field = QStringLiteral("location-1");
    }
}

}  // namespace detail

// Values of a table's own vocabulary on top of the generic defaults.
template<class D>
struct RowDefaults
{
    static void apply(typename D::Row &) {}
};

template<>
struct RowDefaults<db::AppointmentsTable>
{
    static void apply(db::Appointment &row)
    {
        row.therapistProfileId = QStringLiteral("therapist-1");
        row.patientId = QStringLiteral("patient-1");
        row.appointmentCreatedByUserId = QStringLiteral("user-1");
        row.startAt = kRowBuilderInstant;
        row.endAt = kRowBuilderInstant + std::chrono::minutes(45);
        row.type = QStringLiteral("IN_PERSON");
        row.status = QStringLiteral("SCHEDULED");
        row.sessionLengthMin = 45;
        row.basePrice = 500'000;
        row.finalAmount = 500'000;
        row.therapistDisplayName = QStringLiteral("دکتر نمونه");
        row.resourceSummaryJson = QStringLiteral("[]");
    }
};

template<>
struct RowDefaults<db::PatientsTable>
{
    static void apply(db::Patient &row)
    {
        row.firstName = QStringLiteral("مریم");
        row.lastName = QStringLiteral("احمدی");
        row.displayName = QStringLiteral("مریم احمدی");
        row.fileNumber = QStringLiteral("1001");
        row.status = QStringLiteral("ACTIVE");
        row.searchText = QStringLiteral("مریم احمدی");
    }
};

template<>
struct RowDefaults<db::SyncOutboxTable>
{
    static void apply(db::SyncOutboxData &row)
    {
        row.deviceId = QStringLiteral("device-1");
        row.actorUserId = QStringLiteral("user-1");
        row.actionType = QStringLiteral("ConfirmAppointment");
        row.entityType = QStringLiteral("appointment");
        row.entityId = QStringLiteral("apt-1");
        row.payloadJson = QStringLiteral("{}");
        row.localSummary = QStringLiteral("تایید نوبت");
    }
};

// A row of table D with every default above.
template<class D>
typename D::Row defaultRow()
{
    typename D::Row row;
    int index = 0;
    D::forEachField(row, [&index](const db::ColumnSpec &column, auto &field) {
        detail::fillRowDefault<D>(column, index++ == D::kPrimaryKey, field);
    });
    RowDefaults<D>::apply(row);
    return row;
}

// What every builder does besides its setters.
template<class D, class Self>
class RowBuilder
{
public:
    using Table = D;
    using Row = typename D::Row;

    Row build() const { return m_row; }
    operator Row() const { return m_row; }
    // Any change the setters do not cover in one go.
    template<class F>
    Self &with(F &&change)
    {
        change(m_row);
        return static_cast<Self &>(*this);
    }
    // Inserts the row inside the caller's database job and returns it.
    Row insertInto(sql::Connection &connection) const
    {
        db::insert<D>(connection, m_row);
        return m_row;
    }

protected:
    Row m_row = defaultRow<D>();
};

// The builder of each table, for code that covers all of them.
template<class D>
struct RowBuilderOf;

#define NAVIRA_ROW_BUILDER_SETTER(field, sql, kind, null, def, extra)                            \
    auto &field(                                                                                 \
        ::navira::db::FieldType<::navira::db::ColumnKind::kind, ::navira::db::decl::null> value) \
    {                                                                                            \
        this->m_row.field = std::move(value);                                                    \
        return *this;                                                                            \
    }
#define NAVIRA_ROW_BUILDER(Builder, TableClass, COLUMNS)                 \
    class Builder : public RowBuilder<::navira::db::TableClass, Builder> \
    {                                                                    \
    public:                                                              \
        COLUMNS(NAVIRA_ROW_BUILDER_SETTER)                               \
    };                                                                   \
    template<>                                                           \
    struct RowBuilderOf<::navira::db::TableClass>                        \
    {                                                                    \
        using type = Builder;                                            \
    };

NAVIRA_ROW_BUILDER(DeskInstallationRowBuilder,
                   DeskInstallationsTable,
                   NAVIRA_DESK_INSTALLATIONS_COLUMNS)
NAVIRA_ROW_BUILDER(ClinicConnectionRowBuilder,
                   ClinicConnectionsTable,
                   NAVIRA_CLINIC_CONNECTIONS_COLUMNS)
NAVIRA_ROW_BUILDER(DeskActorGrantRowBuilder, DeskActorGrantsTable, NAVIRA_DESK_ACTOR_GRANTS_COLUMNS)
NAVIRA_ROW_BUILDER(SyncCursorRowBuilder, SyncCursorsTable, NAVIRA_SYNC_CURSORS_COLUMNS)
NAVIRA_ROW_BUILDER(PatientRowBuilder, PatientsTable, NAVIRA_PATIENTS_COLUMNS)
NAVIRA_ROW_BUILDER(PatientCallRowBuilder, PatientCallsTable, NAVIRA_PATIENT_CALLS_COLUMNS)
NAVIRA_ROW_BUILDER(DayNoteRowBuilder, DayNotesTable, NAVIRA_DAY_NOTES_COLUMNS)
NAVIRA_ROW_BUILDER(HolidayOccurrenceRowBuilder,
                   HolidayOccurrencesTable,
                   NAVIRA_HOLIDAY_OCCURRENCES_COLUMNS)
NAVIRA_ROW_BUILDER(WaitlistEntryRowBuilder, WaitlistEntriesTable, NAVIRA_WAITLIST_ENTRIES_COLUMNS)
NAVIRA_ROW_BUILDER(WaitlistContactAttemptRowBuilder,
                   WaitlistContactAttemptsTable,
                   NAVIRA_WAITLIST_CONTACT_ATTEMPTS_COLUMNS)
NAVIRA_ROW_BUILDER(AvailabilityExceptionRowBuilder,
                   AvailabilityExceptionsTable,
                   NAVIRA_AVAILABILITY_EXCEPTIONS_COLUMNS)
NAVIRA_ROW_BUILDER(AppointmentStatusHistoryRowBuilder,
                   AppointmentStatusHistoryTable,
                   NAVIRA_APPOINTMENT_STATUS_HISTORY_COLUMNS)
NAVIRA_ROW_BUILDER(AppointmentRowBuilder, AppointmentsTable, NAVIRA_APPOINTMENTS_COLUMNS)
NAVIRA_ROW_BUILDER(AppointmentSeriesDraftRowBuilder,
                   AppointmentSeriesDraftsTable,
                   NAVIRA_APPOINTMENT_SERIES_DRAFTS_COLUMNS)
NAVIRA_ROW_BUILDER(LocalPaymentRecordRowBuilder,
                   LocalPaymentRecordsTable,
                   NAVIRA_LOCAL_PAYMENT_RECORDS_COLUMNS)
NAVIRA_ROW_BUILDER(ReceivableSummaryRowBuilder,
                   ReceivableSummariesTable,
                   NAVIRA_RECEIVABLE_SUMMARIES_COLUMNS)
NAVIRA_ROW_BUILDER(InvoiceSummaryRowBuilder,
                   InvoiceSummariesTable,
                   NAVIRA_INVOICE_SUMMARIES_COLUMNS)
NAVIRA_ROW_BUILDER(LocalFileRowBuilder, LocalFilesTable, NAVIRA_LOCAL_FILES_COLUMNS)
NAVIRA_ROW_BUILDER(ShiftCloseoutSaveRowBuilder,
                   ShiftCloseoutSavesTable,
                   NAVIRA_SHIFT_CLOSEOUT_SAVES_COLUMNS)
NAVIRA_ROW_BUILDER(OutboxRowBuilder, SyncOutboxTable, NAVIRA_SYNC_OUTBOX_COLUMNS)
NAVIRA_ROW_BUILDER(SyncConflictRowBuilder, SyncConflictsTable, NAVIRA_SYNC_CONFLICTS_COLUMNS)
NAVIRA_ROW_BUILDER(SyncIdMapRowBuilder, SyncIdMapsTable, NAVIRA_SYNC_ID_MAPS_COLUMNS)

#undef NAVIRA_ROW_BUILDER
#undef NAVIRA_ROW_BUILDER_SETTER

}  // namespace navira::testing
