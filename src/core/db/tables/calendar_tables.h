/*
 * Declares three database tables as macro column lists, each handed to NAVIRA_DECLARE_TABLE with
 * the names of its table, row and companion types, its SQL name and its key column. Each list
 * opens with the shared sync envelope, so a row carries its sync state and server revision next to
 * its own data. Times of day are kept as nullable text, calendar days as DateTime. Day notes and
 * availability exceptions also get an entity type name here; holiday occurrences get none.
 */
#pragma once

// What shapes a clinic day beyond its appointments: the desk's notes for the day, the clinic's
// holidays and closings, and the days and hours a therapist is not available.

#include "core/db/tables/sync_envelope.h"
#include "core/db/typed/typed_table.h"

// C is the name of another macro, which the list applies once per column with six arguments:
// member name, SQL name, type, nullability, default and a mark such as plain or refersTo. The
// envelope already brings id, clinicId and locationId, so they must not be declared again. A note
// given just a date and a body besides its envelope starts with refs "[]", metadata "{}",
// visibility LOCATION and done false.
#define NAVIRA_DAY_NOTES_COLUMNS(C)                                                  \
    NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                                  \
    C(noteDate, note_date, DateTime, NotNull, noDefault, plain)                      \
    C(authorUserId, author_user_id, Text, Nullable, noDefault, plain)                \
    C(title, title, Text, Nullable, noDefault, plain)                                \
    C(body, body, Text, NotNull, noDefault, plain)                                   \
    C(resourceRefsJson, resource_refs_json, Text, NotNull, defaultText("[]"), plain) \
    C(metadataJson, metadata_json, Text, NotNull, defaultText("{}"), plain)          \
    C(visibility, visibility, Text, NotNull, defaultText("LOCATION"), plain)         \
    C(done, done, Boolean, NotNull, defaultBoolean(false), plain)                    \
    C(archivedAt, archived_at, DateTime, Nullable, noDefault, plain)

// full_day defaults to true and all four time columns accept null, so a whole-day closing needs no
// times. A writer that sets full_day to false has to fill the times itself. is_public_holiday is
// nullable with no default, so readers meet three states: true, false and null.
#define NAVIRA_HOLIDAY_OCCURRENCES_COLUMNS(C)                           \
    NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                     \
    C(date, date, DateTime, NotNull, noDefault, plain)                  \
    C(nameFa, name_fa, Text, NotNull, noDefault, plain)                 \
    C(kind, kind, Text, NotNull, noDefault, plain)                      \
    C(scope, scope, Text, NotNull, noDefault, plain)                    \
    C(fullDay, full_day, Boolean, NotNull, defaultBoolean(true), plain) \
    C(startTime, start_time, Text, Nullable, noDefault, plain)          \
    C(endTime, end_time, Text, Nullable, noDefault, plain)              \
    C(startsAt, starts_at, DateTime, Nullable, noDefault, plain)        \
    C(endsAt, ends_at, DateTime, Nullable, noDefault, plain)            \
    C(isPublicHoliday, is_public_holiday, Boolean, Nullable, noDefault, plain)

// The default is the reverse of the holidays': full_day_off is false unless set, so a whole-day
// absence must be written explicitly. A cancelled exception can stay as a row with cancelled_at
// filled, so the date alone does not tell whether it still applies.
#define NAVIRA_AVAILABILITY_EXCEPTIONS_COLUMNS(C)                                \
    NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                              \
    C(therapistProfileId, therapist_profile_id, Text, NotNull, noDefault, plain) \
    C(exceptionDate, exception_date, DateTime, NotNull, noDefault, plain)        \
    C(fullDayOff, full_day_off, Boolean, NotNull, defaultBoolean(false), plain)  \
    C(startTime, start_time, Text, Nullable, noDefault, plain)                   \
    C(endTime, end_time, Text, Nullable, noDefault, plain)                       \
    C(reason, reason, Text, Nullable, noDefault, plain)                          \
    C(cancelledAt, cancelled_at, DateTime, Nullable, noDefault, plain)           \
    C(cancelledBy, cancelled_by, Text, Nullable, noDefault, plain)               \
    C(cancellationReason, cancellation_reason, Text, Nullable, noDefault, plain) \
    C(serverCreatedAt, server_created_at, DateTime, Nullable, noDefault, plain)

namespace navira::db {

// The fifth argument names the key column by its member name, not its SQL name. The last is the
// bare name of the list macro, which must be defined before the declaration that expands it.
NAVIRA_DECLARE_TABLE(
    DayNotesTable, DayNote, DayNotesCompanion, day_notes, id, NAVIRA_DAY_NOTES_COLUMNS)

NAVIRA_DECLARE_TABLE(HolidayOccurrencesTable,
                     HolidayOccurrence,
                     HolidayOccurrencesCompanion,
                     holiday_occurrences,
                     id,
                     NAVIRA_HOLIDAY_OCCURRENCES_COLUMNS)

NAVIRA_DECLARE_TABLE(AvailabilityExceptionsTable,
                     AvailabilityException,
                     AvailabilityExceptionsCompanion,
                     availability_exceptions,
                     id,
                     NAVIRA_AVAILABILITY_EXCEPTIONS_COLUMNS)

// The entity type of each table's records, as actions and the server name it.
NAVIRA_TABLE_ENTITY(DayNotesTable, "day_note")
NAVIRA_TABLE_ENTITY(AvailabilityExceptionsTable, "availability_exception")

}  // namespace navira::db
