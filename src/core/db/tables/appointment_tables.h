/*
 * Describes three tables as macro lists of columns and hands each list to NAVIRA_DECLARE_TABLE
 * with its class names, SQL name and key column. A column's member name, SQL name, type,
 * nullability, default and reference are stated together in one entry. Appointments put the shared
 * sync envelope columns ahead of their own, the status history spells out its own revision and
 * update time, and the series draft carries only a payload and a time beside its key. The table
 * classes go into the list in all_tables.h, from which the registry builds its lookup data.
 */
#pragma once

// Appointments, the server's history of their status changes, and the one unfinished series
// request of the workstation.

#include "core/db/tables/sync_envelope.h"
#include "core/db/typed/typed_table.h"

// Each entry reads: member name, SQL column, type, nullability, default, reference. base_price is
// NotNull with noDefault and so has nothing to fall back on, while amount_paid falls back to 0.
// refersTo names an entity type, not a table: the three rescheduling ids use "appointment", the
// string given to NAVIRA_TABLE_ENTITY below, and must follow it if it changes. Every line but the
// last needs its closing backslash, and a line comment inside the list would swallow all entries
// after it, because lines are joined before comments are removed.
#define NAVIRA_APPOINTMENTS_COLUMNS(C)                                                             \
    NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                                                \
    C(therapistProfileId, therapist_profile_id, Text, NotNull, noDefault, plain)                   \
    C(patientId, patient_id, Text, Nullable, noDefault, refersTo("patient"))                       \
    C(timeSlotId, time_slot_id, Text, Nullable, noDefault, plain)                                  \
    C(seriesId, series_id, Text, Nullable, noDefault, plain)                                       \
    C(seriesIndex, series_index, Integer, Nullable, noDefault, plain)                              \
    C(linkGroupId, link_group_id, Text, Nullable, noDefault, plain)                                \
    C(appointmentCreatedByUserId, appointment_created_by_user_id, Text, NotNull, noDefault, plain) \
    C(startAt, start_at, DateTime, NotNull, noDefault, plain)                                      \
    C(endAt, end_at, DateTime, NotNull, noDefault, plain)                                          \
    C(type, type, Text, NotNull, noDefault, plain)                                                 \
    C(status, status, Text, NotNull, noDefault, plain)                                             \
    C(isEvaluation, is_evaluation, Boolean, NotNull, noDefault, plain)                             \
    C(sessionGoal, session_goal, Text, Nullable, noDefault, plain)                                 \
    C(sessionLengthMin, session_length_min, Integer, NotNull, noDefault, plain)                    \
    C(confirmedAt, confirmed_at, DateTime, Nullable, noDefault, plain)                             \
    C(checkedInAt, checked_in_at, DateTime, Nullable, noDefault, plain)                            \
    C(completedAt, completed_at, DateTime, Nullable, noDefault, plain)                             \
    C(cancelledAt, cancelled_at, DateTime, Nullable, noDefault, plain)                             \
    C(cancelledBy, cancelled_by, Text, Nullable, noDefault, plain)                                 \
    C(cancellationReason, cancellation_reason, Text, Nullable, noDefault, plain)                   \
    C(isLateCancellation, is_late_cancellation, Boolean, NotNull, defaultBoolean(false), plain)    \
    C(noShowReason, no_show_reason, Text, Nullable, noDefault, plain)                              \
    C(noShowNotedBy, no_show_noted_by, Text, Nullable, noDefault, plain)                           \
    C(rescheduledToId, rescheduled_to_id, Text, Nullable, noDefault, refersTo("appointment"))      \
    C(rescheduledFromId, rescheduled_from_id, Text, Nullable, noDefault, refersTo("appointment"))  \
    C(originalAppointmentId,                                                                       \
      original_appointment_id,                                                                     \
      Text,                                                                                        \
      Nullable,                                                                                    \
      noDefault,                                                                                   \
      refersTo("appointment"))                                                                     \
    C(rescheduleCount, reschedule_count, Integer, NotNull, defaultInteger(0), plain)               \
    C(basePrice, base_price, Integer, NotNull, noDefault, plain)                                   \
    C(discountPercent, discount_percent, Integer, NotNull, defaultInteger(0), plain)               \
    C(discountAmount, discount_amount, Integer, NotNull, defaultInteger(0), plain)                 \
    C(finalAmount, final_amount, Integer, NotNull, noDefault, plain)                               \
    C(amountPaid, amount_paid, Integer, NotNull, defaultInteger(0), plain)                         \
    C(isPaid, is_paid, Boolean, NotNull, defaultBoolean(false), plain)                             \
    C(paymentMethod, payment_method, Text, Nullable, noDefault, plain)                             \
    C(paidAt, paid_at, DateTime, Nullable, noDefault, plain)                                       \
    C(depositApplied, deposit_applied, Boolean, NotNull, defaultBoolean(false), plain)             \
    C(notes, notes, Text, Nullable, noDefault, plain)                                              \
    C(patientDisplayName, patient_display_name, Text, Nullable, noDefault, plain)                  \
    C(patientPhone, patient_phone, Text, Nullable, noDefault, plain)                               \
    C(patientFileNumber, patient_file_number, Text, Nullable, noDefault, plain)                    \
    C(patientIsMinor, patient_is_minor, Boolean, Nullable, noDefault, plain)                       \
    C(guardianSummaryJson, guardian_summary_json, Text, NotNull, noDefault, plain)                 \
    C(therapistDisplayName, therapist_display_name, Text, NotNull, noDefault, plain)               \
    C(resourceSummaryJson, resource_summary_json, Text, NotNull, noDefault, plain)                 \
    C(localConflictLevel, local_conflict_level, Text, NotNull, defaultText("NONE"), plain)         \
    C(localConflictJson, local_conflict_json, Text, Nullable, noDefault, plain)                    \
    C(hasActiveConflict, has_active_conflict, Boolean, NotNull, defaultBoolean(false), plain)      \
    C(conflictSummary, conflict_summary, Text, Nullable, noDefault, plain)                         \
    C(searchText, search_text, Text, NotNull, defaultText(""), plain)

// Read-only copy of the server's history: no sync envelope, only the server's revision and the
// time of the last apply.
#define NAVIRA_APPOINTMENT_STATUS_HISTORY_COLUMNS(C)                                    \
    C(id, id, Text, NotNull, noDefault, plain)                                          \
    C(appointmentId, appointment_id, Text, NotNull, noDefault, refersTo("appointment")) \
    C(clinicId, clinic_id, Text, NotNull, noDefault, plain)                             \
    C(oldStatus, old_status, Text, Nullable, noDefault, plain)                          \
    C(newStatus, new_status, Text, NotNull, noDefault, plain)                           \
    C(changedBy, changed_by, Text, Nullable, noDefault, plain)                          \
    C(changedAt, changed_at, DateTime, NotNull, noDefault, plain)                       \
    C(serverRevision, server_revision, Integer, Nullable, noDefault, plain)             \
    C(localUpdatedAt, local_updated_at, DateTime, NotNull, noDefault, plain)

// Every save leaves the key at its default, so the table holds at most the one row "current".
#define NAVIRA_APPOINTMENT_SERIES_DRAFTS_COLUMNS(C)               \
    C(id, id, Text, NotNull, defaultText("current"), plain)       \
    C(payloadJson, payload_json, Text, NotNull, noDefault, plain) \
    C(updatedAt, updated_at, DateTime, NotNull, noDefault, plain)

namespace navira::db {

// The arguments are the table class, two further type names, the SQL table name, the key column
// and the column list, passed unexpanded so the macro can apply it to its own entry macros. The
// class name must match the entry in NAVIRA_DB_TABLES, and the SQL name is the text findTable
// compares against stored names, so renaming appointments would leave records kept under the old
// name unresolved and dropped on the next apply. A further table also needs its own entry in that
// list and a new count in the static_assert beside it, now 22.
NAVIRA_DECLARE_TABLE(AppointmentsTable,
                     Appointment,
                     AppointmentsCompanion,
                     appointments,
                     id,
                     NAVIRA_APPOINTMENTS_COLUMNS)

NAVIRA_DECLARE_TABLE(AppointmentStatusHistoryTable,
                     AppointmentStatusHistoryData,
                     AppointmentStatusHistoryCompanion,
                     appointment_status_history,
                     id,
                     NAVIRA_APPOINTMENT_STATUS_HISTORY_COLUMNS)

NAVIRA_DECLARE_TABLE(AppointmentSeriesDraftsTable,
                     AppointmentSeriesDraft,
                     AppointmentSeriesDraftsCompanion,
                     appointment_series_drafts,
                     id,
                     NAVIRA_APPOINTMENT_SERIES_DRAFTS_COLUMNS)

// The entity type of each table's records, as actions and the server name it.
NAVIRA_TABLE_ENTITY(AppointmentsTable, "appointment")

}  // namespace navira::db
