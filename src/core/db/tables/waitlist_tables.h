/*
 * Declares two typed tables from column lists: the waitlist entries, which carry the sync
 * envelope, and the contact attempts that refer to them. NAVIRA_DECLARE_TABLE expands each list
 * into a row record, a companion and a table class, and the templates in table_operations.h read
 * and write through that class. An insert, for instance, takes its set of columns from the record
 * or companion, builds the text from the specs and binds the fields in list order. The tables are
 * linked by waitlistEntryId, whose refersTo names the entity type registered for the entries
 * table.
 */
#pragma once

// Patients waiting for an appointment, and the server's record of the attempts to reach them.

#include "core/db/tables/sync_envelope.h"
#include "core/db/typed/typed_table.h"

// The envelope has to supply id, since the table declaration names it as the key and this list
// does not. Of the columns listed here, patientId alone is NOT NULL without a default, so a
// companion that leaves it absent is refused on insert. The defaults apply only where a companion
// leaves a slot absent. A row record binds each field that is not optional, so a WaitlistEntry
// whose priority was not set does not get NORMAL from the database.
#define NAVIRA_WAITLIST_ENTRIES_COLUMNS(C)                                                       \
    NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                                              \
    C(patientId, patient_id, Text, NotNull, noDefault, refersTo("patient"))                      \
    C(patientDisplayName, patient_display_name, Text, NotNull, defaultText(""), plain)           \
    C(patientPhone, patient_phone, Text, Nullable, noDefault, plain)                             \
    C(preferredTherapistProfileId,                                                               \
      preferred_therapist_profile_id,                                                            \
      Text,                                                                                      \
      Nullable,                                                                                  \
      noDefault,                                                                                 \
      plain)                                                                                     \
    C(preferredTherapistName, preferred_therapist_name, Text, Nullable, noDefault, plain)        \
    C(source, source, Text, Nullable, noDefault, plain)                                          \
    C(preferredWeekdaysJson, preferred_weekdays_json, Text, NotNull, defaultText("[]"), plain)   \
    C(preferredTimeStart, preferred_time_start, Text, Nullable, noDefault, plain)                \
    C(preferredTimeEnd, preferred_time_end, Text, Nullable, noDefault, plain)                    \
    C(preferredType, preferred_type, Text, Nullable, noDefault, plain)                           \
    C(priority, priority, Text, NotNull, defaultText("NORMAL"), plain)                           \
    C(position, position, Integer, NotNull, defaultInteger(0), plain)                            \
    C(status, status, Text, NotNull, defaultText("ACTIVE"), plain)                               \
    C(notes, notes, Text, Nullable, noDefault, plain)                                            \
    C(wantedFrom, wanted_from, DateTime, Nullable, noDefault, plain)                             \
    C(wantedUntil, wanted_until, DateTime, Nullable, noDefault, plain)                           \
    C(createdAt, created_at, DateTime, Nullable, noDefault, plain)                               \
    C(contactedAt, contacted_at, DateTime, Nullable, noDefault, plain)                           \
    C(offeredSlotId, offered_slot_id, Text, Nullable, noDefault, plain)                          \
    C(offerExpiresAt, offer_expires_at, DateTime, Nullable, noDefault, plain)                    \
    C(offeredSlotStartAt, offered_slot_start_at, DateTime, Nullable, noDefault, plain)           \
    C(offeredSlotEndAt, offered_slot_end_at, DateTime, Nullable, noDefault, plain)               \
    C(offeredTherapistProfileId, offered_therapist_profile_id, Text, Nullable, noDefault, plain) \
    C(offeredTherapistName, offered_therapist_name, Text, Nullable, noDefault, plain)            \
    C(bookedAppointmentId,                                                                       \
      booked_appointment_id,                                                                     \
      Text,                                                                                      \
      Nullable,                                                                                  \
      noDefault,                                                                                 \
      refersTo("appointment"))                                                                   \
    C(declineReason, decline_reason, Text, Nullable, noDefault, plain)

// Read-only copies of server data: no sync envelope, only the server's revision and the time of
// the last apply.
#define NAVIRA_WAITLIST_CONTACT_ATTEMPTS_COLUMNS(C)                                             \
    C(id, id, Text, NotNull, noDefault, plain)                                                  \
    C(clinicId, clinic_id, Text, NotNull, noDefault, plain)                                     \
    C(waitlistEntryId, waitlist_entry_id, Text, NotNull, noDefault, refersTo("waitlist_entry")) \
    C(attemptedBy, attempted_by, Text, Nullable, noDefault, plain)                              \
    C(attemptedByName, attempted_by_name, Text, Nullable, noDefault, plain)                     \
    C(attemptedAt, attempted_at, DateTime, NotNull, noDefault, plain)                           \
    C(channel, channel, Text, NotNull, noDefault, plain)                                        \
    C(outcome, outcome, Text, NotNull, noDefault, plain)                                        \
    C(notes, notes, Text, Nullable, noDefault, plain)                                           \
    C(serverRevision, server_revision, Integer, Nullable, noDefault, plain)                     \
    C(localUpdatedAt, local_updated_at, DateTime, NotNull, noDefault, plain)

namespace navira::db {

// List order becomes the Column enum, and so the bit each column takes in the masks of a write.
// The limit of 63 columns leaves 37 for the envelope beside the 26 listed above. Reading matches
// columns by label, so the order in the file may differ from the list. An empty optional in a row
// record is left out of the statement: upserting a WaitlistEntry without offeredSlotId keeps the
// stored value, and clearing it takes a companion with an explicit null.
NAVIRA_DECLARE_TABLE(WaitlistEntriesTable,
                     WaitlistEntry,
                     WaitlistEntriesCompanion,
                     waitlist_entries,
                     id,
                     NAVIRA_WAITLIST_ENTRIES_COLUMNS)

NAVIRA_DECLARE_TABLE(WaitlistContactAttemptsTable,
                     WaitlistContactAttempt,
                     WaitlistContactAttemptsCompanion,
                     waitlist_contact_attempts,
                     id,
                     NAVIRA_WAITLIST_CONTACT_ATTEMPTS_COLUMNS)

// The entity type of each table's records, as actions and the server name it.
NAVIRA_TABLE_ENTITY(WaitlistEntriesTable, "waitlist_entry")

}  // namespace navira::db
