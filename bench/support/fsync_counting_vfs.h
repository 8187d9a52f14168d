/*
 * Puts a thin layer between SQLite and the platform's file calls that adds one to a process-wide
 * counter on each file sync. Opening a file builds two file objects in one block of memory, the
 * counting one in front and the platform's behind it, and each later call on the first is
 * forwarded to the second. Install the counter before opening the connections to be measured,
 * since a connection keeps the VFS it was opened with. A bench then reads the total before and
 * after its work and subtracts.
 */
#pragma once

// Counts the file syncs SQLite asks of the operating system, for benchmarks that report fsyncs
// beside commits. A small VFS passes every call through to the platform's VFS and counts xSync;
// the cipher's VFS is then made again over it as the default, so every connection opened
// afterwards (keyed or not) goes cipher -> counter -> platform.

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>

namespace navira::bench {

namespace fsync_counting_detail {

// Atomic because connections on several threads may sync at the same time.
inline std::atomic<long long> syncs{0};
// The platform's VFS, null until installFsyncCounter() finds it; a non-null value also marks the
// install as begun. The VFS functions below use it unchecked, so they must not run before that.
inline sqlite3_vfs *inner = nullptr;
// SQLite keeps a pointer to a registered VFS rather than a copy, so this object has to live as
// long as the process uses SQLite.
inline sqlite3_vfs vfs{};

struct CountingFile
{
    // Must stay the first member: SQLite hands back a sqlite3_file pointer, and realOf() casts it
    // to the whole struct.
    sqlite3_file base;
    sqlite3_file *real;  // placed right after this struct
};

// Valid only for a file that countingOpen() set up.
inline sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<CountingFile *>(file)->real;
}

inline int countingClose(sqlite3_file *f)
{
    // There is nothing else to release: both file objects lie in the block SQLite allocated and
    // frees itself.
    return realOf(f)->pMethods->xClose(realOf(f));
}
inline int countingRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
inline int countingWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
inline int countingTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
inline int countingSync(sqlite3_file *f, int flags)
{
    // Counted before the call, so a sync that fails counts too, and full, normal and data-only
    // syncs each count as one.
    ++syncs;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
inline int countingFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
inline int countingLock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
inline int countingUnlock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
inline int countingCheckReservedLock(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
inline int countingFileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
inline int countingSectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
inline int countingDeviceCharacteristics(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
inline int countingShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
inline int countingShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
inline void countingShmBarrier(sqlite3_file *f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
inline int countingShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
inline int countingFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
inline int countingUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

// One table per method version of the file underneath, so that SQLite asks this file for no more
// than the real one offers.
inline sqlite3_io_methods methodsOfVersion(int version)
{
    // Zeroed first, so the methods beyond `version` stay null.
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = countingClose;
    m.xRead = countingRead;
    m.xWrite = countingWrite;
    m.xTruncate = countingTruncate;
    m.xSync = countingSync;
    m.xFileSize = countingFileSize;
    m.xLock = countingLock;
    m.xUnlock = countingUnlock;
    m.xCheckReservedLock = countingCheckReservedLock;
    m.xFileControl = countingFileControl;
    m.xSectorSize = countingSectorSize;
    m.xDeviceCharacteristics = countingDeviceCharacteristics;
    // Shared memory, which WAL mode uses, came with version 2 of the method table.
    if (version >= 2) {
        m.xShmMap = countingShmMap;
        m.xShmLock = countingShmLock;
        m.xShmBarrier = countingShmBarrier;
        m.xShmUnmap = countingShmUnmap;
    }
    // Memory-mapped reads came with version 3.
    if (version >= 3) {
        m.xFetch = countingFetch;
        m.xUnfetch = countingUnfetch;
    }
    return m;
}
// Open files point at these tables, so they are built once and kept for the whole process.
inline const sqlite3_io_methods methodsV1 = methodsOfVersion(1);
inline const sqlite3_io_methods methodsV2 = methodsOfVersion(2);
inline const sqlite3_io_methods methodsV3 = methodsOfVersion(3);

inline int countingOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out)
{
    auto *file = reinterpret_cast<CountingFile *>(f);
    // SQLite allocates szOsFile bytes per file, and the install makes that large enough for both
    // objects. Where CountingFile takes 16 bytes, the platform's file starts at byte 16.
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    // Null methods tell SQLite that there is nothing to close.
    file->base.pMethods = nullptr;
    const int rc = inner->xOpen(inner, name, file->real, flags, out);
    // Tests the methods and not `rc`: SQLite calls xClose even after a failed open if the methods
    // are set, so the platform's file still gets its close.
    if (file->real->pMethods) {
        const int version = file->real->pMethods->iVersion;
        // A version above 3 is served as 3, so the file offers no method that this layer does not
        // forward.
        file->base.pMethods = version >= 3 ? &methodsV3 : version == 2 ? &methodsV2 : &methodsV1;
    }
    return rc;
}
inline int countingDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    // A directory sync made inside this call goes straight to the platform and is not in the
    // count.
    return inner->xDelete(inner, name, syncDir);
}
inline int countingAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return inner->xAccess(inner, name, flags, out);
}
inline int countingFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return inner->xFullPathname(inner, name, size, out);
}
inline void *countingDlOpen(sqlite3_vfs *, const char *name)
{
    return inner->xDlOpen(inner, name);
}
inline void countingDlError(sqlite3_vfs *, int size, char *out)
{
    inner->xDlError(inner, size, out);
}
// Returns a pointer to a function that takes and returns nothing, the shape SQLite declares for a
// looked-up symbol.
inline void (*countingDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return inner->xDlSym(inner, handle, symbol);
}
inline void countingDlClose(sqlite3_vfs *, void *handle)
{
    inner->xDlClose(inner, handle);
}
inline int countingRandomness(sqlite3_vfs *, int size, char *out)
{
    return inner->xRandomness(inner, size, out);
}
inline int countingSleep(sqlite3_vfs *, int micros)
{
    return inner->xSleep(inner, micros);
}
inline int countingCurrentTime(sqlite3_vfs *, double *out)
{
    return inner->xCurrentTime(inner, out);
}
inline int countingGetLastError(sqlite3_vfs *, int size, char *out)
{
    return inner->xGetLastError ? inner->xGetLastError(inner, size, out) : 0;
}
inline int countingCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return inner->xCurrentTimeInt64(inner, out);
}

}  // namespace fsync_counting_detail

// Installs the counter under the cipher once per process; later calls do nothing.
inline void installFsyncCounter()
{
    namespace d = fsync_counting_detail;
    if (d::inner)
        return;
    sqlite3_initialize();
    // Asked for by name, because the default VFS may already be the cipher's, and the counter has
    // to sit below that one.
    d::inner = sqlite3_vfs_find("unix");
    // Version 2 is the first with xCurrentTimeInt64, which countingCurrentTimeInt64() calls
    // without a check.
    if (!d::inner || d::inner->iVersion < 2)
        throw std::runtime_error("no platform VFS to count syncs under");
    // Stops at 2, so SQLite does not look for the system-call methods of version 3, which are left
    // null here.
    d::vfs.iVersion = 2;
    // Room for the counting file and, right behind it, the platform's own.
    d::vfs.szOsFile = int(sizeof(d::CountingFile)) + d::inner->szOsFile;
    d::vfs.mxPathname = d::inner->mxPathname;
    d::vfs.zName = "navira-bench-fsync-counter";
    d::vfs.xOpen = d::countingOpen;
    d::vfs.xDelete = d::countingDelete;
    d::vfs.xAccess = d::countingAccess;
    d::vfs.xFullPathname = d::countingFullPathname;
    d::vfs.xDlOpen = d::countingDlOpen;
    d::vfs.xDlError = d::countingDlError;
    d::vfs.xDlSym = d::countingDlSym;
    d::vfs.xDlClose = d::countingDlClose;
    d::vfs.xRandomness = d::countingRandomness;
    d::vfs.xSleep = d::countingSleep;
    d::vfs.xCurrentTime = d::countingCurrentTime;
    d::vfs.xGetLastError = d::countingGetLastError;
    d::vfs.xCurrentTimeInt64 = d::countingCurrentTimeInt64;
    // The order matters: the cipher's VFS finds the one beneath it by name, so the counter is
    // registered first. The 0 keeps the counter from becoming the default itself; the 1 makes the
    // cipher's new VFS the default.
    if (sqlite3_vfs_register(&d::vfs, 0) != SQLITE_OK
        || sqlite3mc_vfs_create(d::vfs.zName, 1) != SQLITE_OK)
        throw std::runtime_error("the fsync counter could not be installed");
}

// The total since the process started, over all files opened through the counter; it stays 0 if
// the counter was not installed.
inline long long fsyncsSoFar()
{
    return fsync_counting_detail::syncs.load();
}

}  // namespace navira::bench
