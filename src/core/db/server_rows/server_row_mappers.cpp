/*
 * Decides whether server data may replace a stored row, and drives the fixed sequence that writes
 * a whole payload. The two predicates look up the row's sync or upload state, and the mapping loop
 * asks them before it writes to a guarded table. The sequence hands the same connection, payload
 * and context to one mapper after another, so their writes all fall inside the transaction the
 * caller opened.
 */
#include "core/db/server_rows/server_row_mappers.h"

#include "core/db/table_registry.h"
#include "core/db/typed/column.h"

#include <array>

namespace navira::db {

bool canApplyServerUpsert(sql::Connection &connection,
                          std::string_view table,
                          const QString &id,
                          bool force)
{
    if (force)
        return true;
    // Only a declared table with a sync state is ever named in the statement.
    const QString tableName = QString::fromUtf8(table.data(), qsizetype(table.size()));
    checkedColumn(tableName, u"sync_state");
    const std::optional<sql::Value> state = connection.queryValue(
        QStringLiteral("SELECT sync_state FROM ") + quoteIdentifier(tableName)
            + QStringLiteral(" WHERE id = ? LIMIT 1"),
        id);
    if (!state)
        return true;
    // A NULL state becomes an empty text, which matches neither word below, so that row is kept.
    const QString text = state->isNull() ? QString() : state->toText();
    return text == u"clean" || text == u"deleted";
}

bool serverFileRecordMayOverwrite(sql::Connection &connection, const QString &id, bool force)
{
    if (force)
        return true;
    const std::optional<sql::Value> status
        = connection.queryValue("SELECT upload_status FROM local_files WHERE id = ? LIMIT 1", id);
    if (!status || status->isNull())
        return true;
    const QString text = status->toText();
    // A NULL status was let through above, the reverse of how a NULL sync state is treated.
    return text != u"local" && text != u"staged";
}

std::span<const ServerReadModelStep> serverReadModelSteps()
{
    // Static because the returned span points into this array and is used after the call ends.
    static const std::array<ServerReadModelStep, 13> kSteps{{
        {"patients", &upsertServerPatients},
        {"patient_calls", &upsertServerPatientCalls},
        {"waitlist_entries", &upsertServerWaitlistEntries},
        {"waitlist_contact_attempts", &upsertServerWaitlistContactAttempts},
        {"availability_exceptions", &upsertServerAvailabilityExceptions},
        {"appointment_status_history", &upsertServerAppointmentStatusHistory},
        {"day_notes", &upsertServerDayNotes},
        {"holiday_occurrences", &upsertServerHolidayOccurrences},
        {"appointments", &upsertServerAppointments},
        {"receivable_summaries", &upsertServerReceivableSummaries},
        {"invoice_summaries", &upsertServerInvoiceSummaries},
        {"local_payment_records", &upsertServerLocalPaymentRecords},
        {"local_files", &upsertServerLocalFiles},
    }};
    return kSteps;
}

void upsertServerReadModels(sql::Connection &connection,
                            const json::Json &payload,
                            const ServerRowContext &context)
{
    // Nothing is caught here: an exception from one step skips the later ones and leaves the
    // earlier writes to the caller's rollback.
    for (const ServerReadModelStep &step : serverReadModelSteps())
        step.upsert(connection, payload, context);
}

}  // namespace navira::db
