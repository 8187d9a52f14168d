/*
 * Declares two tables whose rows begin on the workstation: one describes a file on disk and how
 * far its upload has got, the other keeps a report with its figures as they stood when it was
 * saved. Neither list opens with the sync envelope, so id, clinic, location and time columns are
 * spelled out here. Files still get an entity type, "file", the name that payment records use in
 * their proof_file_id reference. Reports get no entity type here.
 */
#pragma once

// Documents staged on this workstation and the saved shift close-out reports.

#include "core/db/typed/typed_table.h"

// The row holds the path, hash and size of a file, not its content, so row and file on disk must
// be kept in step. A new row starts with upload_status "local" while server_object_key and
// last_error_message are null. patient_id accepts null, so a file can be staged before it belongs
// to a patient. sha256 is not marked unique: the same content can be stored twice under two ids.
// category falls back to OTHER when none is given.
#define NAVIRA_LOCAL_FILES_COLUMNS(C)                                          \
    C(id, id, Text, NotNull, noDefault, plain)                                 \
    C(clinicId, clinic_id, Text, NotNull, noDefault, plain)                    \
    C(locationId, location_id, Text, Nullable, noDefault, plain)               \
    C(ownerUserId, owner_user_id, Text, NotNull, noDefault, plain)             \
    C(fileKind, file_kind, Text, NotNull, noDefault, plain)                    \
    C(localPath, local_path, Text, NotNull, noDefault, plain)                  \
    C(sha256, sha256, Text, NotNull, noDefault, plain)                         \
    C(mimeType, mime_type, Text, NotNull, noDefault, plain)                    \
    C(sizeBytes, size_bytes, Integer, NotNull, noDefault, plain)               \
    C(createdAt, created_at, DateTime, NotNull, noDefault, plain)              \
    C(uploadStatus, upload_status, Text, NotNull, defaultText("local"), plain) \
    C(serverObjectKey, server_object_key, Text, Nullable, noDefault, plain)    \
    C(lastErrorMessage, last_error_message, Text, Nullable, noDefault, plain)  \
    C(patientId, patient_id, Text, Nullable, noDefault, refersTo("patient"))   \
    C(category, category, Text, NotNull, defaultText("OTHER"), plain)          \
    C(fileName, file_name, Text, NotNull, defaultText(""), plain)              \
    C(note, note, Text, Nullable, noDefault, plain)

// Totals, counts and names are stored values, not links to live rows. A report saved with
// grand_total 500 and payments_count 2 still reads so after a third payment arrives, unless its
// row is rewritten. The counts default to 0 but is_clean defaults to false, so a row that omits
// them shows no conflicts and still does not count as clean. is_provisional, grand_total and
// sync_state_at_save have no default, so the writer must decide them.
#define NAVIRA_SHIFT_CLOSEOUT_SAVES_COLUMNS(C)                                                  \
    C(id, id, Text, NotNull, noDefault, plain)                                                  \
    C(clinicId, clinic_id, Text, NotNull, noDefault, plain)                                     \
    C(locationId, location_id, Text, Nullable, noDefault, plain)                                \
    C(day, day, DateTime, NotNull, noDefault, plain)                                            \
    C(savedAt, saved_at, DateTime, NotNull, noDefault, plain)                                   \
    C(generatedAt, generated_at, DateTime, NotNull, noDefault, plain)                           \
    C(operatorName, operator_name, Text, NotNull, defaultText(""), plain)                       \
    C(clinicName, clinic_name, Text, NotNull, defaultText(""), plain)                           \
    C(locationName, location_name, Text, NotNull, defaultText(""), plain)                       \
    C(syncStateAtSave, sync_state_at_save, Text, NotNull, noDefault, plain)                     \
    C(isProvisional, is_provisional, Boolean, NotNull, noDefault, plain)                        \
    C(grandTotal, grand_total, Integer, NotNull, noDefault, plain)                              \
    C(methodTotalsJson, method_totals_json, Text, NotNull, defaultText("[]"), plain)            \
    C(paymentsCount, payments_count, Integer, NotNull, defaultInteger(0), plain)                \
    C(pendingPaymentsCount, pending_payments_count, Integer, NotNull, defaultInteger(0), plain) \
    C(queuedActionCount, queued_action_count, Integer, NotNull, defaultInteger(0), plain)       \
    C(conflictCount, conflict_count, Integer, NotNull, defaultInteger(0), plain)                \
    C(rejectedCount, rejected_count, Integer, NotNull, defaultInteger(0), plain)                \
    C(openItemCount, open_item_count, Integer, NotNull, defaultInteger(0), plain)               \
    C(isClean, is_clean, Boolean, NotNull, defaultBoolean(false), plain)                        \
    C(lastSyncLabel, last_sync_label, Text, NotNull, defaultText(""), plain)                    \
    C(handoffNotesJson, handoff_notes_json, Text, NotNull, defaultText("[]"), plain)

namespace navira::db {

// No column links the two tables. The method totals and handoff notes of a report sit inside its
// row as JSON lists that default to "[]", so they are read and replaced whole, not row by row.
NAVIRA_DECLARE_TABLE(
    LocalFilesTable, LocalFile, LocalFilesCompanion, local_files, id, NAVIRA_LOCAL_FILES_COLUMNS)

NAVIRA_DECLARE_TABLE(ShiftCloseoutSavesTable,
                     ShiftCloseoutSave,
                     ShiftCloseoutSavesCompanion,
                     shift_closeout_saves,
                     id,
                     NAVIRA_SHIFT_CLOSEOUT_SAVES_COLUMNS)

// The entity type of each table's records, as actions and the server name it.
NAVIRA_TABLE_ENTITY(LocalFilesTable, "file")

}  // namespace navira::db
