#pragma once

// Putting files in place beside meibo.mdb without a moment in which the name
// holds half a file, and keeping what other programs left there. Failures
// throw dao::Error with the system's reason.

#include <QByteArray>
#include <QString>

#include <functional>

namespace store::detail {

[[noreturn]] void FailFile(const QString &what, int error);
// Something has that name, even a dangling symbolic link.
bool NameTaken(const QByteArray &name);
// Moves from into to unless to exists; never replaces a file.
void MoveNoReplace(const QByteArray &from, const QByteArray &to);
// Makes the directory entries of name's directory durable; not reported.
void SyncDirectoryOf(const QByteArray &name);

// The file name's chain of symbolic links followed to the name it ends at,
// which need not exist; name itself when it is no link.
QByteArray FollowLinks(const QByteArray &name);
QByteArray DirectoryOf(const QByteArray &name);
// The file starts as every SQLite database does.
bool IsSqliteFile(const QByteArray &name);
// A new file at to with the bytes of from, on disk when this returns.
void CopyFileBytes(const QByteArray &from, const QByteArray &to);

// name.YYYYMMDD-HHMMSS.bak (name.<tag>YYYYMMDD-HHMMSS.bak with a tag), or
// with -2, -3, ... when that is taken.
QByteArray KeptName(const QByteArray &name, const QByteArray &tag = {});
// A hidden name beside path for a copy put in place when whole:
// .<file name>.copy-<16 hex digits>.tmp.
QByteArray CopyNameBeside(const QByteArray &path);

// A journal or WAL that belongs to no file of that name (the file was removed
// or moved, its crash journal left): moved aside under a kept name, so that
// SQLite never plays it into a new file there. Returns the last kept name.
QByteArray MoveStrayJournalsAside(const QByteArray &name);

// Removes a file and what SQLite may have left beside it; not reported.
void RemoveWithJournals(const QByteArray &name);

// A BSD lock on a directory. Whoever makes a temporary file there (creation,
// backup, restore) holds it shared from before the file exists until it is
// gone or in place; removing left-overs needs it exclusively, so it never
// meets a file in use. Independent of SQLite's own (POSIX) locks.
class DirectoryLock {
public:
    DirectoryLock(const QByteArray &directory, int operation);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

    bool locked() const { return locked_; }
    // Held by someone else, as opposed to a file system without such locks.
    bool busy() const;
    // Throws unless locked, or the file system has no such locks.
    void require() const;

private:
    int fd_ = -1;
    int error_ = 0;
    bool locked_ = false;
};

// Removes, in directory, the temporary files of creations and copies that
// were killed half-way (.meibo.mdb.<16 hex>.tmp, .<name>.copy-<16 hex>.tmp and
// their journals), none while any of them is under way there. Returns how
// many files went; fails silently. alsoUnderLock runs while the lock is held
// (not at all without it); what it throws goes to the caller.
int RemoveLeftovers(const QByteArray &directory, const std::function<void()> &alsoUnderLock = {});

}  // namespace store::detail
