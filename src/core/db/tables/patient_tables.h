/*
 * Declares the patient table and the table of calls that point back to it through patient_id, both
 * opening with the sync envelope. A patient row is a flat summary: therapist name, last and next
 * appointment, balance and search text are stored next to the ids, so a list can be shown from
 * this table alone. The price is that these copies must be refreshed when their source changes.
 * The entity name "patient" declared at the end is what patient references in the column lists
 * use.
 */
#pragma once

// The clinic's patients as the workstation mirrors them, and the calls logged with them.

#include "core/db/tables/sync_envelope.h"
#include "core/db/typed/typed_table.h"

// Several columns belong together and should be written in one change: next_appointment_id with
// next_appointment_at, last_appointment_id with last_appointment_at, and the therapist's id with
// the name. If just one half is updated, the row shows the time of one appointment and opens
// another. balance_due accepts null, which differs from 0: null says no figure is stored, 0 says
// the figure is zero. is_minor must be supplied, but child_birth_date may still be null for a
// minor. user_id is a separate column from the envelope's id, and id is the key.
#define NAVIRA_PATIENTS_COLUMNS(C)                                                                \
    NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                                               \
    C(userId, user_id, Text, NotNull, noDefault, plain)                                           \
    C(firstName, first_name, Text, NotNull, noDefault, plain)                                     \
    C(lastName, last_name, Text, NotNull, noDefault, plain)                                       \
    C(displayName, display_name, Text, NotNull, noDefault, plain)                                 \
    C(phone, phone, Text, Nullable, noDefault, plain)                                             \
    C(email, email, Text, Nullable, noDefault, plain)                                             \
    C(city, city, Text, Nullable, noDefault, plain)                                               \
    C(fileNumber, file_number, Text, NotNull, noDefault, plain)                                   \
    C(status, status, Text, NotNull, noDefault, plain)                                            \
    C(primaryTherapistProfileId, primary_therapist_profile_id, Text, Nullable, noDefault, plain)  \
    C(primaryTherapistName, primary_therapist_name, Text, Nullable, noDefault, plain)             \
    C(referralSource, referral_source, Text, Nullable, noDefault, plain)                          \
    C(sourceId, source_id, Text, Nullable, noDefault, plain)                                      \
    C(sourceLabelFa, source_label_fa, Text, Nullable, noDefault, plain)                           \
    C(referralNote, referral_note, Text, Nullable, noDefault, plain)                              \
    C(isMinor, is_minor, Boolean, NotNull, noDefault, plain)                                      \
    C(childBirthDate, child_birth_date, DateTime, Nullable, noDefault, plain)                     \
    C(guardianSummaryJson, guardian_summary_json, Text, NotNull, noDefault, plain)                \
    C(balanceDue, balance_due, Integer, Nullable, noDefault, plain)                               \
    C(lastAppointmentId, last_appointment_id, Text, Nullable, noDefault, refersTo("appointment")) \
    C(lastAppointmentAt, last_appointment_at, DateTime, Nullable, noDefault, plain)               \
    C(nextAppointmentId, next_appointment_id, Text, Nullable, noDefault, refersTo("appointment")) \
    C(nextAppointmentAt, next_appointment_at, DateTime, Nullable, noDefault, plain)               \
    C(lastCallAt, last_call_at, DateTime, Nullable, noDefault, plain)                             \
    C(openFlagsJson, open_flags_json, Text, NotNull, noDefault, plain)                            \
    C(searchText, search_text, Text, NotNull, noDefault, plain)                                   \
    C(notesPreview, notes_preview, Text, Nullable, noDefault, plain)                              \
    C(serverCreatedAt, server_created_at, DateTime, Nullable, noDefault, plain)

// called_at is stored apart from the envelope's local_created_at, so a call held at 10:00 and
// entered at 11:30 can keep both times. duration_sec may be null, which is not the same as 0
// seconds. logged_by_user_id is required although the envelope's created_by_user_id is not.
// follow_up_at and follow_up_note are independently nullable, so one can be present without the
// other.
#define NAVIRA_PATIENT_CALLS_COLUMNS(C)                                     \
    NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                         \
    C(patientId, patient_id, Text, NotNull, noDefault, refersTo("patient")) \
    C(outcome, outcome, Text, NotNull, noDefault, plain)                    \
    C(note, note, Text, Nullable, noDefault, plain)                         \
    C(durationSec, duration_sec, Integer, Nullable, noDefault, plain)       \
    C(calledAt, called_at, DateTime, NotNull, noDefault, plain)             \
    C(followUpAt, follow_up_at, DateTime, Nullable, noDefault, plain)       \
    C(followUpNote, follow_up_note, Text, Nullable, noDefault, plain)       \
    C(loggedByUserId, logged_by_user_id, Text, NotNull, noDefault, plain)   \
    C(loggedByName, logged_by_name, Text, Nullable, noDefault, plain)       \
    C(serverCreatedAt, server_created_at, DateTime, Nullable, noDefault, plain)

namespace navira::db {

// Both tables are keyed by the envelope's id. The string "patient" given to PatientsTable below is
// repeated in the patient_id columns of calls, files, payments, receivables and invoices, so all
// of them must change together.
NAVIRA_DECLARE_TABLE(
    PatientsTable, Patient, PatientsCompanion, patients, id, NAVIRA_PATIENTS_COLUMNS)

NAVIRA_DECLARE_TABLE(PatientCallsTable,
                     PatientCall,
                     PatientCallsCompanion,
                     patient_calls,
                     id,
                     NAVIRA_PATIENT_CALLS_COLUMNS)

// The entity type of each table's records, as actions and the server name it.
NAVIRA_TABLE_ENTITY(PatientsTable, "patient")
NAVIRA_TABLE_ENTITY(PatientCallsTable, "patient_call")

}  // namespace navira::db
