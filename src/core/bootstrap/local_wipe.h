#pragma once

// The database part of the local wipe, on a connection of the mirror: what sign-out and
// revocation leave of the clinic's data in the file.

#include "foundation/sql/connection.h"

namespace navira {

// Empties every mirrored and sync table and the reference cache (the installation record stays),
// then rebuilds every full-text and trigram index from its emptied table: a delete only marks
// rows gone in an index's segments, which keep the names, numbers and identifiers they held until
// a merge. Runs inside the caller's transaction.
void wipeMirrorTables(sql::Connection &connection);

// Gives the wiped file's pages back: the log is checkpointed and emptied, the file rewritten
// without its free pages (which still hold the deleted rows' bytes) and the log emptied again.
// Runs outside any transaction; throws sql::SqlError when a step fails.
void compactWipedMirror(sql::Connection &connection);

}  // namespace navira
