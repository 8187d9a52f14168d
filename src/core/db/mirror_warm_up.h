#pragma once

#include "foundation/sql/connection.h"
#include "foundation/sql/value.h"
#include "foundation/time/instant.h"

#include <QtGlobal>

#include <chrono>
#include <cstddef>
#include <limits>

namespace navira::db {

// What a warm-up read: the pages of the file it went through that the page cache did not hold
// (each decrypted once into the cache), and the page cache it left, in KiB.
struct MirrorWarmUp
{
    qint64 pagesRead = 0;
    qint64 cacheKiB = 0;
};

// The most the page cache grows to for a large mirror's hot set, in KiB.
inline constexpr qint64 kMirrorPageCacheCeilingKiB = 256 * 1024;

// The appointments whose rows are read ahead: those starting this long before or after now (the
// day, week and month views, and the palette's newest matches among them).
inline constexpr std::chrono::hours kWarmAppointmentReach{35 * 24};

// Reads the parts of the mirror that the first searches and the first pages go through, so that
// they find their pages in the page cache instead of decrypting them from the file one at a time:
// the substring indexes of patients, of their phone numbers and of appointments, the patient rows
// that name matches lead to, the indexes of the palette (phone numbers, names, start times,
// payments and payer names), of the patients list (its count and the first stretch of its name
// order) and of the day views (each therapist's weeks around `now`, the primary therapists), the
// payments, and the rows of the appointments around `now`. Older and later appointment rows, and
// the word indexes no read goes through, are left on disk: they are most of a busy clinic's file.
//
// The reading goes in stretches of a bounded number of rows or index entries, each ended early
// once it has brought a hundred-odd pages into the cache and resumed after the last key the one
// before it read, so that no stretch reads much more than that (one row's pages past it).
// Before each stretch the page cache grows (never shrinks, up to the ceiling) to hold what was
// read so far and the next stretch with a quarter to spare, so nothing read is pushed out again;
// once what was read fills the ceiling's share, the rest is left to be read when asked for (the
// parts are read most needed first). Reads only, besides the cache's size; a missing object (an
// older file) is skipped.
MirrorWarmUp warmMirrorIn(sql::Connection &connection, Instant now);

// The same warm-up a stretch at a time, for a caller that runs each stretch as a job of its own:
// a read asked for meanwhile (the page opened the moment the desk unlocks) then waits for one
// stretch rather than the whole warm-up. start() before the first step, every step() on the same
// connection until one answers false, then finish() gives what was read. Pages that reads run
// between the steps brought in count as the warm-up's.
class MirrorWarmUpRun
{
public:
    explicit MirrorWarmUpRun(Instant now);

    void start(sql::Connection &connection);
    // Reads the next stretch; false once nothing is left to read (or the cache is full).
    bool step(sql::Connection &connection);
    MirrorWarmUp finish(sql::Connection &connection) const;
    // The object the next step reads (empty once nothing is left): for naming the slowest
    // stretch when the warm-up is measured.
    const char *part() const;

private:
    bool stepTarget(sql::Connection &connection);
    void nextTarget();
    void growCacheForNextStretch(sql::Connection &connection);

    Instant m_now;
    qint64 m_startMisses = 0;
    qint64 m_pageSize = 4096;
    std::size_t m_target = 0;
    // Where the current part's walk stands: begun (the part was found in the file), past its
    // entries without a key (a nullable index's first block), at its last key and rowid.
    struct Cursor
    {
        bool begun = false;
        bool pastNulls = false;
        bool haveKey = false;
        sql::Value lastKey;
        qint64 lastRowid = std::numeric_limits<qint64>::min();
    };
    Cursor m_at;
};

}  // namespace navira::db
