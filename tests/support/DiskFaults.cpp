// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/DiskFaults.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace pel::test {

namespace disk_faults {

// Puts an SQLite file layer over the default one and makes it the new default. Each file operation
// is handed to the real file, but writes and syncs first ask verdict, which counts the calls on
// files with the armed name ending and decides which of them fail. The test arms and reads the
// counters through the DiskFaults functions while connections may be writing on other threads, so
// that state is used under its mutex. Install has to run before a connection is opened, as a file
// keeps the methods it was opened with.
struct Arming {
    std::mutex mutex;
    QByteArray ending;
    int code = SQLITE_OK;
    int skip = 0;
    int times = 0;
    int matched = 0;
    int failed = 0;
};

Arming& arming()
{
    static Arming a;
    return a;
}

// The former default and the tables of the layer. They are globals because SQLite keeps pointers
// to a registered layer and to the methods of an open file.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_layer;
sqlite3_io_methods g_methods;

// SQLite allocates this block and sees only a sqlite3_file, so base must stay the first member for
// the casts to hold. The real file lies in the same block, right behind this struct.
struct LayerFile {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;  // SQLite keeps it alive until the file is closed
};

sqlite3_file* realOf(sqlite3_file* f)
{
    return reinterpret_cast<LayerFile*>(f)->real;
}

// SQLITE_OK to go ahead, else the code to fail with.
int verdict(sqlite3_file* f)
{
    const char* name = reinterpret_cast<LayerFile*>(f)->name;
    Arming& a = arming();
    std::lock_guard lock(a.mutex);
    // SQLite opens temporary files without a name, and those never match. An empty ending would
    // match every name, so it counts as unarmed.
    if (!name || a.ending.isEmpty() || !QByteArray(name).endsWith(a.ending))
        return SQLITE_OK;
    // n is the number of matching calls before this one. With skip 2 and times 1, calls 0 and 1
    // pass, call 2 fails and call 3 passes again. A negative times drops the upper bound.
    const int n = a.matched++;
    if (a.code == SQLITE_OK || n < a.skip || (a.times >= 0 && n >= a.skip + a.times))
        return SQLITE_OK;
    ++a.failed;
    return a.code;
}

int close(sqlite3_file* f)
{
    sqlite3_file* real = realOf(f);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    // Null methods mark the file as closed for SQLite, which also owns the memory.
    f->pMethods = nullptr;
    return rc;
}
int read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), out, amount, offset);
}
int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    // Decided before the real call, so a failed write leaves the file untouched.
    if (const int rc = verdict(f); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xWrite(realOf(f), data, amount, offset);
}
int truncate(sqlite3_file* f, sqlite3_int64 size)
{
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int sync(sqlite3_file* f, int flags)
{
    // A full disk is reported as it is. Any other armed code, such as SQLITE_IOERR_WRITE, becomes
    // the code SQLite uses for a failed sync.
    if (const int rc = verdict(f); rc != SQLITE_OK)
        return rc == SQLITE_FULL ? rc : SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int lock(sqlite3_file* f, int level)
{
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int unlock(sqlite3_file* f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int checkReservedLock(sqlite3_file* f, int* out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int sectorSize(sqlite3_file* f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int deviceCharacteristics(sqlite3_file* f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void shmBarrier(sqlite3_file* f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int shmUnmap(sqlite3_file* f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, p);
}

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<LayerFile*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // Cleared first, so that a non-null value after xOpen shows that the real file needs closing.
    file->real->pMethods = nullptr;
    file->name = name;
    f->pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    // SQLite calls xClose whenever the methods are set, even if opening failed. The layer
    // therefore follows the real file and not rc; otherwise a half-opened file would never be
    // closed.
    if (file->real->pMethods) {
        // SQLite checks this version before it calls the shared-memory methods (from 2) or the
        // fetch methods (from 3).
        g_methods.iVersion = file->real->pMethods->iVersion;
        f->pMethods = &g_methods;
    }
    return rc;
}

}  // namespace disk_faults

void DiskFaults::install()
{
    using namespace disk_faults;
    static std::once_flag once;
    std::call_once(once, [] {
        // Must come before the registration below, after which the default is this layer and it
        // would forward to itself.
        g_real = sqlite3_vfs_find(nullptr);
        // The copy keeps the default layer's functions for deleting, checking access and the rest,
        // along with the data they use. Only opening is replaced.
        g_layer = *g_real;
        g_layer.zName = "pel-disk-faults";
        // Room for both structs, since open places the real file behind the layer's own.
        g_layer.szOsFile = int(sizeof(LayerFile)) + g_real->szOsFile;
        g_layer.pNext = nullptr;
        g_layer.xOpen = open;
        g_methods = sqlite3_io_methods{};
        g_methods.iVersion = 3;
        g_methods.xClose = close;
        g_methods.xRead = read;
        g_methods.xWrite = write;
        g_methods.xTruncate = truncate;
        g_methods.xSync = sync;
        g_methods.xFileSize = fileSize;
        g_methods.xLock = lock;
        g_methods.xUnlock = unlock;
        g_methods.xCheckReservedLock = checkReservedLock;
        g_methods.xFileControl = fileControl;
        g_methods.xSectorSize = sectorSize;
        g_methods.xDeviceCharacteristics = deviceCharacteristics;
        g_methods.xShmMap = shmMap;
        g_methods.xShmLock = shmLock;
        g_methods.xShmBarrier = shmBarrier;
        g_methods.xShmUnmap = shmUnmap;
        g_methods.xFetch = fetch;
        g_methods.xUnfetch = unfetch;
        // The 1 makes it the default, so connections that name no layer get it.
        sqlite3_vfs_register(&g_layer, 1);
    });
}

// Replaces the previous arming as a whole and starts both counters at zero, so skip counts from
// this call on.
void DiskFaults::failWrites(QByteArray nameEnding, int code, int skip, int times)
{
    disk_faults::Arming& a = disk_faults::arming();
    std::lock_guard lock(a.mutex);
    a.ending = std::move(nameEnding);
    a.code = code;
    a.skip = skip;
    a.times = times;
    a.matched = 0;
    a.failed = 0;
}

int DiskFaults::matched()
{
    disk_faults::Arming& a = disk_faults::arming();
    std::lock_guard lock(a.mutex);
    return a.matched;
}

int DiskFaults::failed()
{
    disk_faults::Arming& a = disk_faults::arming();
    std::lock_guard lock(a.mutex);
    return a.failed;
}

// Ending and counters stay: matching calls are still counted, and failed can be read afterwards
// until the next arming.
void DiskFaults::clear()
{
    disk_faults::Arming& a = disk_faults::arming();
    std::lock_guard lock(a.mutex);
    a.code = SQLITE_OK;
    a.times = 0;
}

}  // namespace pel::test
