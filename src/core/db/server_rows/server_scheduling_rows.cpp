// Server records of the scheduling tables: appointments and their status history, therapists'
// availability exceptions, holidays, waitlist entries and their contact attempts.

#include "core/db/server_rows/server_row_mapping.h"
#include "core/db/tables/all_tables.h"

#include <chrono>

namespace navira::db {

// Fills one appointment row per record, with two kinds of optional column. Those with storedOr
// keep the stored value when the record's is missing, null or unreadable; those without it are
// overwritten by null or a constant. A record lacking both patient_phone and notes therefore keeps
// the stored phone but clears the stored notes. An explicit null cannot clear a storedOr column
// either. The clinic is taken from the call even when the record names one.
void upsertServerAppointments(sql::Connection &connection,
                              const json::Json &payload,
                              const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = AppointmentsTable;
    using C = AppointmentsCompanion;
    using Row = Appointment;
    // The guard needs the row's id, so it runs after the required columns. A record it refuses is
    // passed to rememberSkippedServerRecord with its collection key instead of being written.
    ServerRowMapping<D> m({"appointments"}, ServerRowGuard::SyncState);
    // Without readsStoredRow the draft's stored row stays empty, and each storedOr column would
    // write its default or null over good data. The row is loaded after the guard and before the
    // optional columns. Where a column lists two keys, the second is read only if the first is
    // missing or null: an unreadable server_updated_at falls back to the stored time, not to
    // updated_at. Money that is missing, unreadable or beyond kServerMoneyLimit is written as 0.
    m.readsStoredRow()
        .column(&C::id, {"id"}, &R::text, RequiredField{})
        .column(&C::startAt, {"start_at"}, &R::date, RequiredField{})
        .column(&C::endAt, {"end_at"}, &R::date, RequiredField{})
        .computed(&C::clinicId, serverCallClinic<D>)
        .column(&C::locationId, {"location_id"}, &R::text, serverCallLocation<D>)
        .column(&C::serverRevision, {"server_revision"}, &R::intish, storedOr(&Row::serverRevision))
        .column(&C::serverUpdatedAt,
                {"server_updated_at", "updated_at"},
                &R::date,
                storedOr(&Row::serverUpdatedAt))
        // A live record clears a tombstone's deletion time, so a row the server sends again
        // becomes visible instead of staying hidden until the next wipe.
        .column(&C::serverDeletedAt, {"server_deleted_at"}, &R::date)
        .cleanEnvelope()
        .column(&C::therapistProfileId, {"therapist_profile_id"}, &R::text, QString())
        .column(&C::patientId, {"patient_id"}, &R::text)
        .column(&C::timeSlotId, {"time_slot_id"}, &R::text)
        .column(&C::seriesId, {"series_id"}, &R::text)
        .column(&C::seriesIndex, {"series_index"}, &R::intish)
        .column(&C::linkGroupId, {"link_group_id"}, &R::text)
        .column(&C::appointmentCreatedByUserId,
                {"created_by_user_id", "created_by"},
                &R::text,
                [](const ServerRowDraft<D> &d) -> std::optional<QString> {
                    // A stored row answers with its own creator, so the acting user is credited
                    // only for an appointment that has no row yet.
                    if (d.stored)
                        return d.stored->appointmentCreatedByUserId;
                    // With no acting user the result is an empty text, not a missing value.
                    return d.call.actorUserId.value_or(QString());
                })
        .column(&C::type, {"type"}, &R::text, QStringLiteral("IN_PERSON"))
        .column(&C::status, {"status"}, &R::text, QStringLiteral("SCHEDULED"))
        .column(&C::isEvaluation, {"is_evaluation"}, &R::boolish, false)
        .column(&C::sessionGoal, {"session_goal"}, &R::text)
        .column(&C::sessionLengthMin,
                {"session_length_min"},
                &R::intish,
                [](const ServerRowDraft<D> &d) -> std::optional<qint64> {
                    // Both times are required columns, and the loop applies those before the
                    // optional ones wherever they stand in the chain, so the two values are set by
                    // now. Making either one optional would break this.
                    const Duration length = d.row.endAt.value() - d.row.startAt.value();
                    // The cast drops a part minute instead of rounding: a span of 2750 seconds is
                    // stored as 45 minutes.
                    return qint64(std::chrono::duration_cast<std::chrono::minutes>(length).count());
                })
        .column(&C::confirmedAt, {"confirmed_at"}, &R::date)
        .column(&C::checkedInAt, {"checked_in_at"}, &R::date)
        .column(&C::completedAt, {"completed_at"}, &R::date)
        .column(&C::cancelledAt, {"cancelled_at"}, &R::date)
        .column(&C::cancelledBy, {"cancelled_by"}, &R::text)
        .column(&C::cancellationReason, {"cancellation_reason"}, &R::text)
        .column(&C::isLateCancellation, {"is_late_cancellation"}, &R::boolish, false)
        .column(&C::noShowReason, {"no_show_reason"}, &R::text)
        .column(&C::noShowNotedBy, {"no_show_noted_by"}, &R::text)
        .column(&C::rescheduledToId, {"rescheduled_to_id"}, &R::text)
        .column(&C::rescheduledFromId, {"rescheduled_from_id"}, &R::text)
        .column(&C::originalAppointmentId, {"original_appointment_id"}, &R::text)
        .column(&C::basePrice, {"base_price"}, &R::money, qint64(0))
        .column(&C::discountPercent, {"discount_percent"}, &R::intish, qint64(0))
        .column(&C::discountAmount, {"discount_amount"}, &R::money, qint64(0))
        .column(&C::finalAmount, {"final_amount"}, &R::money, qint64(0))
        .column(&C::amountPaid, {"amount_paid"}, &R::money, qint64(0))
        .column(&C::isPaid, {"is_paid"}, &R::boolish, false)
        .column(&C::paymentMethod, {"payment_method"}, &R::text)
        .column(&C::paidAt, {"paid_at"}, &R::date)
        .column(&C::depositApplied, {"deposit_applied"}, &R::boolish, false)
        .column(&C::notes, {"notes"}, &R::text)
        .column(&C::patientDisplayName,
                {"patient_display_name"},
                &R::text,
                storedOr(&Row::patientDisplayName))
        .column(&C::patientPhone, {"patient_phone"}, &R::text, storedOr(&Row::patientPhone))
        .column(&C::patientFileNumber,
                {"patient_file_number"},
                &R::text,
                storedOr(&Row::patientFileNumber))
        .column(
            &C::patientIsMinor, {"patient_is_minor"}, &R::boolish, storedOr(&Row::patientIsMinor))
        .column(&C::guardianSummaryJson,
                {"guardian_summary"},
                &R::jsonText,
                storedOr(&Row::guardianSummaryJson, QStringLiteral("[]")))
        .column(&C::therapistDisplayName,
                {"therapist_display_name"},
                &R::text,
                storedOr(&Row::therapistDisplayName, QString()))
        .column(&C::resourceSummaryJson,
                {"resource_summary"},
                &R::jsonText,
                storedOr(&Row::resourceSummaryJson, QStringLiteral("[]")))
        .computed(&C::localConflictLevel, [](const auto &) { return QStringLiteral("NONE"); })
        .computed(&C::localConflictJson, [](const auto &) { return std::optional<QString>(); })
        .column(&C::hasActiveConflict,
                {"has_active_conflict"},
                &R::boolish,
                storedOr(&Row::hasActiveConflict, false))
        .column(
            &C::conflictSummary, {"conflict_summary"}, &R::text, storedOr(&Row::conflictSummary))
        .finish([](ServerRowDraft<D> &d) {
            // Built from the finished row and not from the record, because some of these fields
            // may have come from the stored row. If a record carries only a new phone, the stored
            // names and file number still go into the text beside it. Building it before the
            // columns are filled would lose them.
            d.row.searchText = serverSearchText({d.row.patientDisplayName.optional(),
                                                 d.row.patientPhone.optional(),
                                                 d.row.patientFileNumber.optional(),
                                                 d.row.therapistDisplayName.optional()});
        });
    // Records are written one by one, so when the third throws on a malformed text, the first two
    // are already in the table until the caller rolls back. A payload whose collection is missing
    // or null writes nothing.
    m.run(connection, payload, call);
}

// Writes each usable history record by its id. The stored row is not read, so an optional field
// the record leaves out is written as null over an earlier value, except the clinic, which falls
// back to the call's.
void upsertServerAppointmentStatusHistory(sql::Connection &connection,
                                          const json::Json &payload,
                                          const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = AppointmentStatusHistoryTable;
    using C = AppointmentStatusHistoryCompanion;
    // With no guard the force flag has no effect, and a record sent again updates its row instead
    // of adding a second one. If one payload repeats an id, the later record wins.
    ServerRowMapping<D> m({"appointment_status_history"}, ServerRowGuard::None);
    // The required fields fail in two ways. A changed_at that is no readable date gives null and
    // the record is skipped quietly, while a new_status holding a number throws json::JsonError
    // and ends the whole run.
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        .column(&C::appointmentId, {"appointment_id"}, &R::text, RequiredField{})
        .column(&C::newStatus, {"new_status"}, &R::text, RequiredField{})
        .column(&C::changedAt, {"changed_at"}, &R::date, RequiredField{})
        .column(&C::clinicId, {"clinic_id"}, &R::text, serverCallClinic<D>)
        .column(&C::oldStatus, {"old_status"}, &R::text)
        .column(&C::changedBy, {"changed_by"}, &R::text)
        .column(&C::serverRevision, {"server_revision"}, &R::intish)
        .computed(&C::localUpdatedAt, serverAppliedAt<D>);
    m.run(connection, payload, call);
}

// Writes therapists' exceptions as complete records: an optional key that is missing becomes null
// or its constant, and a missing server_deleted_at clears a stored deletion time. The location is
// left out of the write, so whatever a stored row holds there stays.
void upsertServerAvailabilityExceptions(sql::Connection &connection,
                                        const json::Json &payload,
                                        const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = AvailabilityExceptionsTable;
    using C = AvailabilityExceptionsCompanion;
    // A block this desk has not sent yet, or whose undo window is open, keeps the desk's copy: an
    // undo would otherwise put the old row back over the server's newer one and call it clean.
    ServerRowMapping<D> m({"availability_exceptions"}, ServerRowGuard::SyncState);
    // The full_day_off reader accepts only the JSON literal true, so 1 or "true" is stored as
    // false, unlike the boolish columns of the other tables. Times are cut to five characters:
    // "09:30:00" becomes "09:30", while "9:30" is kept as it is.
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        .column(&C::therapistProfileId, {"therapist_profile_id"}, &R::text, RequiredField{})
        .column(&C::exceptionDate, {"exception_date"}, &R::date, RequiredField{})
        .serverEnvelope({.location = ServerEnvelope::Location::NotWritten})
        .column(&C::fullDayOff, {"full_day_off"}, &R::literalTrue, false)
        .column(&C::startTime, {"start_time"}, &R::timeOfDay)
        .column(&C::endTime, {"end_time"}, &R::timeOfDay)
        .column(&C::reason, {"reason"}, &R::text)
        .column(&C::cancelledAt, {"cancelled_at"}, &R::date)
        .column(&C::cancelledBy, {"cancelled_by"}, &R::text)
        .column(&C::cancellationReason, {"cancellation_reason"}, &R::text)
        .column(&C::serverCreatedAt, {"created_at"}, &R::date);
    m.run(connection, payload, call);
}

// Writes holidays without a guard, so a server record replaces the stored row whatever its state
// and leaves it marked clean.
void upsertServerHolidayOccurrences(sql::Connection &connection,
                                    const json::Json &payload,
                                    const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = HolidayOccurrencesTable;
    using C = HolidayOccurrencesCompanion;
    ServerRowMapping<D> m({"holiday_occurrences"}, ServerRowGuard::None);
    // A missing location_id is written as null and is not filled from the call, which would narrow
    // a clinic-wide holiday to one location. The start and end times are read as plain text here,
    // so "08:00:00" keeps its seconds and a number throws. A full_day that is missing or
    // unreadable counts as true, whereas is_public_holiday stays null when the server does not
    // say.
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        .column(&C::date, {"date"}, &R::date, RequiredField{})
        // A holiday without a location is the whole clinic's.
        .serverEnvelope({.location = ServerEnvelope::Location::Record})
        .column(&C::nameFa, {"name_fa"}, &R::text, QString())
        .column(&C::kind, {"kind"}, &R::text, QStringLiteral("official"))
        .column(&C::scope, {"scope"}, &R::text, QStringLiteral("OFFICIAL"))
        .column(&C::fullDay, {"full_day"}, &R::boolish, true)
        .column(&C::startTime, {"start_time"}, &R::text)
        .column(&C::endTime, {"end_time"}, &R::text)
        .column(&C::startsAt, {"starts_at"}, &R::date)
        .column(&C::endsAt, {"ends_at"}, &R::date)
        .column(&C::isPublicHoliday, {"is_public_holiday"}, &R::boolish);
    m.run(connection, payload, call);
}

// Merges partial records into waitlist entries. A key that is absent leaves its column out of the
// write, a key present as null writes null or the column's constant, and a key with a value writes
// that value. So a record without priority keeps the stored one, while "priority": null resets it
// to NORMAL.
void upsertServerWaitlistEntries(sql::Connection &connection,
                                 const json::Json &payload,
                                 const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = WaitlistEntriesTable;
    using C = WaitlistEntriesCompanion;
    // An entry holding an unsent change keeps it; the server's version waits (held back, not
    // lost) until the change is sent, undone or discarded.
    ServerRowMapping<D> m({"waitlist_entries"}, ServerRowGuard::SyncState);
    // Even a delta must carry id and patient_id, or it is skipped. The envelope columns do not
    // follow the key-present rule: a record without server_deleted_at clears a stored deletion
    // time, and one without location_id takes the call's location.
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        .column(&C::patientId, {"patient_id"}, &R::text, RequiredField{})
        .serverEnvelope()
        // Delta records may carry only the fields that changed: a key the record lacks keeps the
        // stored value.
        .columnWhenPresent(&C::patientDisplayName, "patient_display_name", &R::text, QString())
        .columnWhenPresent(&C::patientPhone, "patient_phone", &R::text)
        .columnWhenPresent(
            &C::preferredTherapistProfileId, "preferred_therapist_profile_id", &R::text)
        .columnWhenPresent(&C::preferredTherapistName, "preferred_therapist_name", &R::text)
        .columnWhenPresent(&C::source, "source", &R::text)
        .columnWhenPresent(
            &C::preferredWeekdaysJson, "preferred_weekdays", &R::jsonText, QStringLiteral("[]"))
        .columnWhenPresent(&C::preferredTimeStart, "preferred_time_start", &R::timeOfDay)
        .columnWhenPresent(&C::preferredTimeEnd, "preferred_time_end", &R::timeOfDay)
        .columnWhenPresent(&C::preferredType, "preferred_type", &R::text)
        .columnWhenPresent(&C::priority, "priority", &R::text, QStringLiteral("NORMAL"))
        .columnWhenPresent(&C::position, "position", &R::intish, qint64(0))
        .columnWhenPresent(&C::status, "status", &R::text, QStringLiteral("ACTIVE"))
        .columnWhenPresent(&C::notes, "notes", &R::text)
        .columnWhenPresent(&C::wantedFrom, "wanted_from", &R::date)
        .columnWhenPresent(&C::wantedUntil, "wanted_until", &R::date)
        .columnWhenPresent(&C::createdAt, "created_at", &R::date)
        .columnWhenPresent(&C::contactedAt, "contacted_at", &R::date)
        .columnWhenPresent(&C::offeredSlotId, "offered_slot_id", &R::text)
        .columnWhenPresent(&C::offerExpiresAt, "offer_expires_at", &R::date)
        .columnWhenPresent(&C::offeredSlotStartAt, "offered_slot_start_at", &R::date)
        .columnWhenPresent(&C::offeredSlotEndAt, "offered_slot_end_at", &R::date)
        .columnWhenPresent(&C::offeredTherapistProfileId, "offered_therapist_profile_id", &R::text)
        .columnWhenPresent(&C::offeredTherapistName, "offered_therapist_name", &R::text)
        .columnWhenPresent(&C::bookedAppointmentId, "booked_appointment_id", &R::text)
        .columnWhenPresent(&C::declineReason, "decline_reason", &R::text)
        // A deleted entry takes its contact attempts with it; the entry row stays, carrying its
        // deletion time.
        .afterWrite([](sql::Connection &c, const ServerRowDraft<D> &d) {
            // The envelope has always filled this slot by now, with null when the record has no
            // readable deletion time. A record the guard refused does not get this far, so the
            // attempts of a kept entry are not removed.
            if (!d.row.serverDeletedAt.isNull())
                deleteWhere<WaitlistContactAttemptsTable>(
                    c,
                    Where<WaitlistContactAttemptsTable>::eq(
                        WaitlistContactAttemptsTable::waitlistEntryId, d.row.id.value()));
        });
    m.run(connection, payload, call);
}

// Writes contact attempts by id without looking at the entry they belong to, so an attempt is
// stored even when the record of its entry was held back. This must run after the entries, whose
// deletion would otherwise remove attempts just written.
void upsertServerWaitlistContactAttempts(sql::Connection &connection,
                                         const json::Json &payload,
                                         const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = WaitlistContactAttemptsTable;
    using C = WaitlistContactAttemptsCompanion;
    ServerRowMapping<D> m({"waitlist_contact_attempts"}, ServerRowGuard::None);
    // An attempt lacking its entry, time or outcome is skipped. A missing or null channel becomes
    // PHONE, but one of another JSON type throws. The other optional fields are overwritten with
    // null when absent, apart from the clinic, which comes from the call.
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        .column(&C::waitlistEntryId, {"waitlist_entry_id"}, &R::text, RequiredField{})
        .column(&C::attemptedAt, {"attempted_at"}, &R::date, RequiredField{})
        .column(&C::outcome, {"outcome"}, &R::text, RequiredField{})
        .column(&C::clinicId, {"clinic_id"}, &R::text, serverCallClinic<D>)
        .column(&C::attemptedBy, {"attempted_by"}, &R::text)
        .column(&C::attemptedByName, {"attempted_by_name"}, &R::text)
        .column(&C::channel, {"channel"}, &R::text, QStringLiteral("PHONE"))
        .column(&C::notes, {"notes"}, &R::text)
        .column(&C::serverRevision, {"server_revision"}, &R::intish)
        .computed(&C::localUpdatedAt, serverAppliedAt<D>);
    m.run(connection, payload, call);
}

}  // namespace navira::db
