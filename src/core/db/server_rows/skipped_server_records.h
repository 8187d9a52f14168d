#pragma once

// Server versions the overwrite rule held back. A delta page or a bootstrap brings the server's
// copy of a record while the mirror's row holds an unsent local change; the rule keeps the local
// row, and the sync cursor moves past that version. When the row is clean again without the
// server's copy (an undo, a discarded action), the version held back is the newest the server
// sent, and no later page repeats it: it is kept here and written once the row may take it. Once
// the server accepts the desk's own change of the row instead, a version held back is older than
// what the server holds and is dropped; when that verdict did not carry the record, the row is
// marked to be read again from the server, which holds both changes.
//
// The table holds clinic data and is emptied by the local wipe. Its writes are not announced to
// table watchers: nothing shows it.

#include "core/db/server_rows/server_row_mappers.h"
#include "foundation/json/json.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>
#include <QStringList>

#include <string_view>

namespace navira::db {

inline constexpr std::string_view kSkippedServerRecordsTable = "skipped_server_records";
inline constexpr std::string_view kServerRereadMarksTable = "server_records_to_reread";

// Makes the table when it is missing.
void createSkippedServerRecordsTable(sql::Connection &connection);
// The table of records to read again from the server, made by the schema migrator.
void createServerRereadMarksTable(sql::Connection &connection);

// Keeps the record the rule refused for the row `id` of `table`, read from `collection`, with
// the call's clinic and location; an earlier one is replaced unless it carries a newer server
// revision.
void rememberSkippedServerRecord(sql::Connection &connection,
                                 std::string_view table,
                                 const QString &id,
                                 std::string_view collection,
                                 const json::Json &record,
                                 const ServerRowContext &call);

// Writes every kept record whose row may now take a server write (no row, or a clean or deleted
// one), unless the row already holds the same or a newer server revision; each one written or
// outdated is dropped, the others stay. Runs in the caller's transaction.
void applySkippedServerRecords(sql::Connection &connection, Instant now);

// Drops the version kept for one row: the server deleted the row after sending it, and a kept
// version written later would bring the row back to life.
void forgetSkippedServerRecord(sql::Connection &connection,
                               std::string_view table,
                               const QString &id);

// The server accepted the desk's change of the row `id` (record identifiers are unique across
// tables): every version kept for it came before that change and is dropped. True when one was.
bool dropSkippedServerRecordsOf(sql::Connection &connection, const QString &id);

// Marks the row `id` to be read again from the server, whose copy now holds a change this mirror
// never received; the next sync run reads the server's records once more and clears the marks.
void markServerRecordForReread(sql::Connection &connection, const QString &id);
bool serverRecordsAwaitReread(sql::Connection &connection);
// The records marked to be read again.
QStringList serverRereadMarks(sql::Connection &connection);
// Clears the marks of `ids` only: a mark set since they were read stays for the next re-read.
void clearServerRereadMarks(sql::Connection &connection, const QStringList &ids);
// Clears every mark (the local wipe).
void clearServerRereadMarks(sql::Connection &connection);

// Empties the table and the re-read marks (the local wipe).
void clearSkippedServerRecords(sql::Connection &connection);

}  // namespace navira::db
