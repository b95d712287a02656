#pragma once

// A disk that fails where a test says, under SQLite: a VFS in front of the
// default one, made the default while the object lives. It passes every call
// on and, when armed, makes the first release of a write lock report
// SQLITE_IOERR_UNLOCK after the lock is released: the moment just after a
// commit, when the rows are in the file.

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace support {

class FailingVfs {
public:
    FailingVfs()
    {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "velmiro-failing";
        vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = Open;
        Instance() = this;
        if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK)
            throw std::runtime_error("cannot register the failing VFS");
    }
    ~FailingVfs()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
        Instance() = nullptr;
    }
    FailingVfs(const FailingVfs &) = delete;
    FailingVfs &operator=(const FailingVfs &) = delete;

    // The next release of an exclusive lock on a main database file fails.
    void FailNextUnlockAfterWrite() { armed_ = true; }
    bool Failed() const { return failed_; }

private:
    struct File {
        sqlite3_file base;
        FailingVfs *owner;
        bool mainDb;
        int level;
        sqlite3_file *Real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
    };

    static File *Of(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
    // The real VFS's other calls take its pAppData, so this one is found here.
    static FailingVfs *&Instance()
    {
        static FailingVfs *instance = nullptr;
        return instance;
    }

    static int Open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        FailingVfs *self = Instance();
        File *f = Of(file);
        f->owner = self;
        f->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        f->level = SQLITE_LOCK_NONE;
        const int rc = self->real_->xOpen(self->real_, name, f->Real(), flags, outFlags);
        // Methods of our own only over a file the real VFS opened.
        file->pMethods = rc == SQLITE_OK && f->Real()->pMethods ? &kMethods : nullptr;
        return rc;
    }

    static int Close(sqlite3_file *f) { return Of(f)->Real()->pMethods->xClose(Of(f)->Real()); }
    static int Read(sqlite3_file *f, void *b, int n, sqlite3_int64 o)
    {
        return Of(f)->Real()->pMethods->xRead(Of(f)->Real(), b, n, o);
    }
    static int Write(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
    {
        return Of(f)->Real()->pMethods->xWrite(Of(f)->Real(), b, n, o);
    }
    static int Truncate(sqlite3_file *f, sqlite3_int64 s)
    {
        return Of(f)->Real()->pMethods->xTruncate(Of(f)->Real(), s);
    }
    static int Sync(sqlite3_file *f, int flags) { return Of(f)->Real()->pMethods->xSync(Of(f)->Real(), flags); }
    static int FileSize(sqlite3_file *f, sqlite3_int64 *s)
    {
        return Of(f)->Real()->pMethods->xFileSize(Of(f)->Real(), s);
    }
    static int Lock(sqlite3_file *f, int level)
    {
        const int rc = Of(f)->Real()->pMethods->xLock(Of(f)->Real(), level);
        if (rc == SQLITE_OK)
            Of(f)->level = level;
        return rc;
    }
    static int Unlock(sqlite3_file *f, int level)
    {
        File *file = Of(f);
        const bool wrote = file->level == SQLITE_LOCK_EXCLUSIVE;
        const int rc = file->Real()->pMethods->xUnlock(file->Real(), level);
        if (rc == SQLITE_OK)
            file->level = level;
        if (rc == SQLITE_OK && wrote && file->mainDb && file->owner->armed_.exchange(false)) {
            file->owner->failed_ = true;
            return SQLITE_IOERR_UNLOCK;
        }
        return rc;
    }
    static int CheckReservedLock(sqlite3_file *f, int *out)
    {
        return Of(f)->Real()->pMethods->xCheckReservedLock(Of(f)->Real(), out);
    }
    static int FileControl(sqlite3_file *f, int op, void *arg)
    {
        return Of(f)->Real()->pMethods->xFileControl(Of(f)->Real(), op, arg);
    }
    static int SectorSize(sqlite3_file *f) { return Of(f)->Real()->pMethods->xSectorSize(Of(f)->Real()); }
    static int DeviceCharacteristics(sqlite3_file *f)
    {
        return Of(f)->Real()->pMethods->xDeviceCharacteristics(Of(f)->Real());
    }
    static int ShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **p)
    {
        return Of(f)->Real()->pMethods->xShmMap(Of(f)->Real(), region, size, extend, p);
    }
    static int ShmLock(sqlite3_file *f, int offset, int n, int flags)
    {
        return Of(f)->Real()->pMethods->xShmLock(Of(f)->Real(), offset, n, flags);
    }
    static void ShmBarrier(sqlite3_file *f) { Of(f)->Real()->pMethods->xShmBarrier(Of(f)->Real()); }
    static int ShmUnmap(sqlite3_file *f, int deleteFlag)
    {
        return Of(f)->Real()->pMethods->xShmUnmap(Of(f)->Real(), deleteFlag);
    }
    // Memory-mapped reads stay off: version 2 of the methods.
    static constexpr sqlite3_io_methods kMethods = {2,
                                                    Close,
                                                    Read,
                                                    Write,
                                                    Truncate,
                                                    Sync,
                                                    FileSize,
                                                    Lock,
                                                    Unlock,
                                                    CheckReservedLock,
                                                    FileControl,
                                                    SectorSize,
                                                    DeviceCharacteristics,
                                                    ShmMap,
                                                    ShmLock,
                                                    ShmBarrier,
                                                    ShmUnmap,
                                                    nullptr,
                                                    nullptr};

    sqlite3_vfs *real_ = nullptr;
    sqlite3_vfs vfs_{};
    std::atomic<bool> armed_{false};
    std::atomic<bool> failed_{false};
};

}  // namespace support
