#pragma once

#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QtGlobal>

#include <chrono>
#include <cstddef>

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

// Reads the parts of the mirror that the first search and the first day view go through, so that
// they find their pages in the page cache instead of decrypting them from the file one at a time:
// the full-text tables of patients and appointments, the patient rows that name matches lead to,
// the indexes of the palette (phone numbers, start times, payments and payer names) and of the
// day snapshot (therapist days, primary therapists), the payments the palette lists, and the rows
// of the appointments around `now`. Older and later appointment rows are left to be read when
// asked for: they are most of a busy clinic's file. When what it read does not fit the page
// cache with a quarter to spare, the cache grows to that (up to the ceiling) and the reading is
// done again, so the hot set stays in memory; the cache never shrinks here. Reads only, besides
// the cache's size; a missing object (an older file) is skipped.
MirrorWarmUp warmMirrorIn(sql::Connection &connection, Instant now);

// The same warm-up in steps, each a short read of one tree, for a caller that runs them as jobs of
// their own: a read asked for meanwhile (the page opened the moment the desk unlocks) then waits
// for one step rather than the whole warm-up. startMirrorWarmUp before the steps (all of them, in
// order, on one connection); finishMirrorWarmUp after them gives what they read and, when the
// cache was too small to keep it, grows the cache and answers true: the steps are to run again.
// Pages that reads run between the steps brought in count as the warm-up's.
struct MirrorWarmUpStart
{
    qint64 misses = 0;
    qint64 pageSize = 0;
};
std::size_t mirrorWarmUpStepCount();
void warmMirrorStep(sql::Connection &connection, Instant now, std::size_t step);
MirrorWarmUpStart startMirrorWarmUp(sql::Connection &connection);
bool finishMirrorWarmUp(sql::Connection &connection,
                        const MirrorWarmUpStart &start,
                        MirrorWarmUp &warmed);

}  // namespace navira::db
