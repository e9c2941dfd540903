#include "firebase/store/wal_write_vfs.h"

#include "firebase/store/sqlite_db.h"

#include <sqlite3.h>

#include <cstddef>
#include <new>
#include <vector>

namespace orvane::platform::firebase::store {

namespace {

// Frames gathered past this many bytes are handed on at once: a transaction
// larger than the page cache writes frames long before its commit.
constexpr std::size_t maxGatheredBytes = std::size_t(4) << 20;

sqlite3_vfs* platformVfs = nullptr; // set at registration

// The platform's file, allocated right after this one, and for a WAL the
// bytes that extend it, not yet handed on.
struct GatheringFile {
    sqlite3_file base;
    sqlite3_file* real = nullptr;
    bool wal = false;
    bool commitPageNext = false; // the last write was the header of a commit frame
    sqlite3_int64 gatheredAt = 0;
    std::vector<char> gathered;
};

GatheringFile& gatheringFile(sqlite3_file* file)
{
    return *reinterpret_cast<GatheringFile*>(file);
}

sqlite3_file* realFile(sqlite3_file* file)
{
    return gatheringFile(file).real;
}

// The platform's layer takes writes of less than 128 KiB; the gathered bytes
// go in pieces that end on a boundary of the file system's 4 KiB pages, so
// that no memory page is written twice.
constexpr sqlite3_int64 largestWrite = 120 * 1024;
constexpr sqlite3_int64 memoryPageBytes = 4096;

int handOn(GatheringFile& file)
{
    file.commitPageNext = false;
    const char* data = file.gathered.data();
    sqlite3_int64 offset = file.gatheredAt;
    sqlite3_int64 left = sqlite3_int64(file.gathered.size());
    int rc = SQLITE_OK;
    while (left > 0 && rc == SQLITE_OK) {
        sqlite3_int64 piece = left;
        if (piece > largestWrite)
            piece = (offset + largestWrite) / memoryPageBytes * memoryPageBytes - offset;
        rc = file.real->pMethods->xWrite(file.real, data, int(piece), offset);
        data += piece;
        offset += piece;
        left -= piece;
    }
    file.gathered.clear();
    return rc;
}

// What is gathered goes before any other use of the file.
int handedOn(sqlite3_file* file)
{
    return handOn(gatheringFile(file));
}

// Bytes 4 to 7 of a frame's header hold the file's size in pages after the
// commit in the commit's last frame, and zero in every other frame.
bool isCommitFrameHeader(const void* data, int amount, sqlite3_int64 offset)
{
    if (amount != SqliteDatabase::walFrameHeaderBytes || offset < SqliteDatabase::walHeaderBytes)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

int gatheringClose(sqlite3_file* file)
{
    GatheringFile& self = gatheringFile(file);
    (void)handOn(self);
    const int rc = self.real->pMethods->xClose(self.real);
    self.~GatheringFile();
    return rc;
}

int gatheringRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    if (const int rc = handedOn(file); rc != SQLITE_OK)
        return rc;
    return realFile(file)->pMethods->xRead(realFile(file), data, amount, offset);
}

int gatheringWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    GatheringFile& self = gatheringFile(file);
    if (!self.wal)
        return self.real->pMethods->xWrite(self.real, data, amount, offset);
    // A write elsewhere than the WAL's end (a frame written again within its
    // transaction) goes after what is gathered, as it came.
    if (!self.gathered.empty() && offset != self.gatheredAt + sqlite3_int64(self.gathered.size()))
        if (const int rc = handOn(self); rc != SQLITE_OK)
            return rc;
    if (self.gathered.empty())
        self.gatheredAt = offset;
    const bool commitPage = self.commitPageNext;
    self.commitPageNext = isCommitFrameHeader(data, amount, offset);
    const auto* bytes = static_cast<const char*>(data);
    self.gathered.insert(self.gathered.end(), bytes, bytes + amount);
    if (commitPage || self.gathered.size() >= maxGatheredBytes)
        return handOn(self);
    return SQLITE_OK;
}

int gatheringTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    if (const int rc = handedOn(file); rc != SQLITE_OK)
        return rc;
    return realFile(file)->pMethods->xTruncate(realFile(file), size);
}

int gatheringSync(sqlite3_file* file, int flags)
{
    if (const int rc = handedOn(file); rc != SQLITE_OK)
        return rc;
    return realFile(file)->pMethods->xSync(realFile(file), flags);
}

int gatheringFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    if (const int rc = handedOn(file); rc != SQLITE_OK)
        return rc;
    return realFile(file)->pMethods->xFileSize(realFile(file), size);
}

int gatheringLock(sqlite3_file* file, int level)
{
    if (const int rc = handedOn(file); rc != SQLITE_OK)
        return rc;
    return realFile(file)->pMethods->xLock(realFile(file), level);
}

int gatheringUnlock(sqlite3_file* file, int level)
{
    if (const int rc = handedOn(file); rc != SQLITE_OK)
        return rc;
    return realFile(file)->pMethods->xUnlock(realFile(file), level);
}

int gatheringCheckReservedLock(sqlite3_file* file, int* reserved)
{
    return realFile(file)->pMethods->xCheckReservedLock(realFile(file), reserved);
}

int gatheringFileControl(sqlite3_file* file, int op, void* argument)
{
    if (const int rc = handedOn(file); rc != SQLITE_OK)
        return rc;
    return realFile(file)->pMethods->xFileControl(realFile(file), op, argument);
}

int gatheringSectorSize(sqlite3_file* file)
{
    return realFile(file)->pMethods->xSectorSize(realFile(file));
}

int gatheringDeviceCharacteristics(sqlite3_file* file)
{
    return realFile(file)->pMethods->xDeviceCharacteristics(realFile(file));
}

int gatheringShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    sqlite3_file* real = realFile(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmMap)
        return SQLITE_IOERR_SHMMAP;
    return real->pMethods->xShmMap(real, region, size, extend, memory);
}

int gatheringShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    sqlite3_file* real = realFile(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmLock)
        return SQLITE_IOERR_SHMLOCK;
    return real->pMethods->xShmLock(real, offset, count, flags);
}

void gatheringShmBarrier(sqlite3_file* file)
{
    sqlite3_file* real = realFile(file);
    if (real->pMethods->iVersion >= 2 && real->pMethods->xShmBarrier)
        real->pMethods->xShmBarrier(real);
}

int gatheringShmUnmap(sqlite3_file* file, int deleteFlag)
{
    sqlite3_file* real = realFile(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmUnmap)
        return SQLITE_OK;
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int gatheringFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer)
{
    sqlite3_file* real = realFile(file);
    if (real->pMethods->iVersion < 3 || !real->pMethods->xFetch) {
        *pointer = nullptr;
        return SQLITE_OK;
    }
    return real->pMethods->xFetch(real, offset, amount, pointer);
}

int gatheringUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer)
{
    sqlite3_file* real = realFile(file);
    if (real->pMethods->iVersion < 3 || !real->pMethods->xUnfetch)
        return SQLITE_OK;
    return real->pMethods->xUnfetch(real, offset, pointer);
}

const sqlite3_io_methods gatheringMethods = {
    3,
    gatheringClose,
    gatheringRead,
    gatheringWrite,
    gatheringTruncate,
    gatheringSync,
    gatheringFileSize,
    gatheringLock,
    gatheringUnlock,
    gatheringCheckReservedLock,
    gatheringFileControl,
    gatheringSectorSize,
    gatheringDeviceCharacteristics,
    gatheringShmMap,
    gatheringShmLock,
    gatheringShmBarrier,
    gatheringShmUnmap,
    gatheringFetch,
    gatheringUnfetch,
};

int gatheringOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* self = new (file) GatheringFile;
    self->base.pMethods = nullptr;
    self->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(GatheringFile));
    self->real->pMethods = nullptr;
    self->wal = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = platformVfs->xOpen(platformVfs, name, self->real, flags, outFlags);
    if (!self->real->pMethods) {
        self->~GatheringFile();
        file->pMethods = nullptr;
        return rc;
    }
    file->pMethods = &gatheringMethods;
    return rc;
}

static_assert(sizeof(GatheringFile) % 8 == 0, "the platform's file follows this one at an aligned address");

} // namespace

const char* walWriteVfsName()
{
    static const char* const name = [] {
        // The platform's other calls (paths, access, time, randomness) take
        // the layer as it is and use no state of their own but what is copied.
        platformVfs = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs vfs = *platformVfs;
        vfs.szOsFile = int(sizeof(GatheringFile)) + platformVfs->szOsFile;
        vfs.zName = "orvane-gathered-wal";
        vfs.pNext = nullptr;
        vfs.xOpen = gatheringOpen;
        if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK)
            return static_cast<const char*>(nullptr);
        return static_cast<const char*>(vfs.zName);
    }();
    return name;
}

} // namespace orvane::platform::firebase::store
