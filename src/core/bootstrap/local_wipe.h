#pragma once

// The database part of the local wipe, on a connection of the mirror: what sign-out and
// revocation leave of the clinic's data in the file.

#include "foundation/sql/connection.h"

#include <chrono>
#include <stdexcept>

namespace navira {

// Empties every mirrored and sync table and the reference cache (the installation record stays),
// then rebuilds every full-text and trigram index from its emptied table: a delete only marks
// rows gone in an index's segments, which keep the names, numbers and identifiers they held until
// a merge. Runs inside the caller's transaction.
void wipeMirrorTables(sql::Connection &connection);

// Another connection still reads the mirror after the wipe: the log and the file keep the pages
// of its snapshot, the wiped rows' among them, until it lets go.
class MirrorReadersHeldException : public std::runtime_error
{
public:
    MirrorReadersHeldException()
        : std::runtime_error("another connection still reads the mirror; its pages stay")
    {}
};

// How long the compaction waits for other connections to end their reads.
inline constexpr std::chrono::milliseconds kWipeReaderWait{10'000};

// Gives the wiped file's pages back: the log is checkpointed and emptied, the file rewritten
// without its free pages (which still hold the deleted rows' bytes) and the log emptied again.
// Every checkpoint waits until no other connection reads the file; one still reading after
// `readerWait` throws MirrorReadersHeldException, never a compaction that left the bytes behind.
// Runs outside any transaction; throws sql::SqlError when a step fails.
void compactWipedMirror(sql::Connection &connection,
                        std::chrono::milliseconds readerWait = kWipeReaderWait);

}  // namespace navira
