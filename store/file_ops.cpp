/*
 * Small POSIX file steps from which a new file is put in place whole, or an old one kept under
 * another name. A copy is typically written under a hidden name beside its target, flushed, moved
 * in without replacing anything, and its directory then synced. Failures go through FailFile as
 * dao::Error, except in the clean-up steps, which stay silent. DirectoryLock ties the steps
 * together: makers of temporary files hold it shared, and RemoveLeftovers takes it exclusively
 * before it deletes any.
 */
#include "store/file_ops.h"

#include "dao/dao.h"
#include "store/customer_db.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringBuilder>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store::detail {

[[noreturn]] void FailFile(const QString &what, int error)
{
    // A full disk is told as SQLite tells it, so that both say the same.
    throw dao::Error(error == ENOSPC || error == EDQUOT ? SQLITE_FULL : dao::Error::kLayerError,
                     (what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

// lstat, so that even a dangling symbolic link counts as taken.
bool NameTaken(const QByteArray &name)
{
    struct stat info;
    if (::lstat(name.constData(), &info) == 0)
        return true;
    // Only ENOENT proves the name free. Any other error, such as a directory that may not be
    // searched, throws, so that a name that could not be looked at is never taken for a free one.
    if (errno != ENOENT)
        FailFile(QStringLiteral("cannot look at %1").arg(QFile::decodeName(name)), errno);
    return false;
}

// Moves from into to unless to exists; never replaces a file.
void MoveNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    // Only these two errors mean that the flag or the call is unsupported and lead on to link().
    // All others, EEXIST for a taken name among them, end here.
    if (errno != EINVAL && errno != ENOSYS)
        FailFile(QStringLiteral("cannot put %1 in place").arg(QFile::decodeName(to)), errno);
    // File systems without RENAME_NOREPLACE: link() refuses an existing name too.
    if (::link(from.constData(), to.constData()) != 0)
        FailFile(QStringLiteral("cannot put %1 in place").arg(QFile::decodeName(to)), errno);
    ::unlink(from.constData());
}

// Never gives an empty name, so the result can be opened as it is: "meibo.mdb" gives ".",
// "/meibo.mdb" gives "/", "/data/meibo.mdb" gives "/data".
QByteArray DirectoryOf(const QByteArray &name)
{
    const int slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

// Makes the new directory entry durable; a failure here cannot undo a file
// that is already in place, so it is not reported.
void SyncDirectoryOf(const QByteArray &name)
{
    const int fd = ::open(DirectoryOf(name).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray FollowLinks(const QByteArray &name)
{
    QByteArray at = name;
    // Links that point at each other would go round forever; after 40 hops the chain is reported
    // as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(at.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return at;
        // One byte more than the link's stated length: readlink() cuts a long target silently, so
        // a result that fills the buffer may be incomplete and is refused below. A file system
        // that states length 0 gets room for 255 bytes.
        QByteArray target(std::size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(at.constData(), target.data(), std::size_t(target.size()));
        if (n < 0 || n >= target.size())
            FailFile(QStringLiteral("cannot follow the link %1").arg(QFile::decodeName(at)), n < 0 ? errno : ENAMETOOLONG);
        target.truncate(n);
        // A relative link names a file beside the link.
        at = target.startsWith('/') || !at.contains('/') ? target : DirectoryOf(at) + '/' + target;
    }
    FailFile(QStringLiteral("cannot follow the link %1").arg(QFile::decodeName(name)), ELOOP);
}

bool IsSqliteFile(const QByteArray &name)
{
    // The header is 15 characters and a closing zero byte, hence the explicit 16. A file that is
    // shorter, empty or cannot be opened gives false, not an exception.
    QFile file(QFile::decodeName(name));
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

void CopyFileBytes(const QByteArray &from, const QByteArray &to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        FailFile(QStringLiteral("cannot read %1").arg(QFile::decodeName(from)), errno);
    // O_EXCL makes an existing file, or even a link, at to an error. The file is therefore this
    // call's own, and the unlink after a failure cannot remove someone else's.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(in);
        FailFile(QStringLiteral("cannot create %1").arg(QFile::decodeName(to)), error);
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                error = errno;
            break;
        }
        // write() may take fewer bytes than asked: of 65536 it may take 40000, and the next turn
        // writes the remaining 25536 from there. After EINTR done is unchanged and the same piece
        // is tried again.
        for (ssize_t done = 0; done < n && !error;) {
            const ssize_t w = ::write(out, buffer + done, std::size_t(n - done));
            if (w < 0 && errno != EINTR)
                error = errno;
            else if (w > 0)
                done += w;
        }
        if (error)
            break;
    }
    // Flushed before the caller gives the file its final name, so that a crash cannot leave that
    // name on missing bytes. The directory entry is not covered; that is SyncDirectoryOf's part.
    if (!error && ::fsync(out) != 0)
        error = errno;
    ::close(in);
    // close() can be the first to report a failed write, so it counts too, but it does not hide an
    // earlier error.
    if (::close(out) != 0 && !error)
        error = errno;
    if (error) {
        ::unlink(to.constData());
        FailFile(QStringLiteral("cannot copy %1").arg(QFile::decodeName(from)), error);
    }
}

QByteArray KeptName(const QByteArray &name, const QByteArray &tag)
{
    const QByteArray stamp =
        tag + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    // The stamp is in whole seconds of local time, so a second file kept within the same second
    // gets -2.
    for (int n = 1;; ++n) {
        const QByteArray kept =
            n == 1 ? name + '.' + stamp + ".bak" : name + '.' + stamp + '-' + QByteArray::number(n) + ".bak";
        if (!NameTaken(kept))
            return kept;
    }
}

// The directory part stays, so the copy lies on the same file system as path and can be renamed
// into place: "/data/meibo.mdb" gives "/data/.meibo.mdb.copy-", 16 digits and ".tmp". The digits
// are padded with zeros because leftoverName() matches exactly 16; a change of form here must be
// made there too.
QByteArray CopyNameBeside(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray() : path.left(slash + 1);
    const QByteArray file = slash < 0 ? path : path.mid(slash + 1);
    return dir + '.' + file + ".copy-" +
           QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') + ".tmp";
}

// Call it only when no database of that name is in use: the name itself is not looked at, and a
// live database would lose its journal. With both kinds present the WAL's kept name is returned,
// with neither an empty one.
QByteArray MoveStrayJournalsAside(const QByteArray &name)
{
    QByteArray kept;
    for (const char *suffix : {"-journal", "-wal"}) {
        const QByteArray stray = name + suffix;
        if (!NameTaken(stray))
            continue;
        kept = KeptName(stray);
        // ENOENT means the stray went away after the check, which is as good as moved.
        if (::rename(stray.constData(), kept.constData()) != 0 && errno != ENOENT)
            FailFile(QStringLiteral("cannot move %1 aside").arg(QFile::decodeName(stray)), errno);
    }
    // Without its WAL a shared-memory index is of no use to anyone.
    if (!kept.isEmpty() && !NameTaken(name + "-wal"))
        ::unlink((name + "-shm").constData());
    return kept;
}

void RemoveWithJournals(const QByteArray &name)
{
    ::unlink(name.constData());
    for (const char *side : {"-journal", "-wal", "-shm"})
        ::unlink((name + side).constData());
}

// Does not throw on failure: the outcome stays in locked_ and error_ for the caller to ask, since
// some go on without a lock.
DirectoryLock::DirectoryLock(const QByteArray &directory, int operation)
{
    fd_ = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    // A shared lock waits a little for a removal under way, never forever.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Always tried without blocking. A shared request tries up to 200 times, 10 ms apart,
        // about two seconds in all; an exclusive one gives up at the first refusal, so a sweep
        // never waits for work under way.
        if (::flock(fd_, operation | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        error_ = errno;
        if (error_ != EWOULDBLOCK || !(operation & LOCK_SH))
            return;
        ::usleep(10000);
    }
}

DirectoryLock::~DirectoryLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // releases the lock
}

bool DirectoryLock::busy() const
{
    return error_ == EWOULDBLOCK;
}

void DirectoryLock::require() const
{
    if (!locked_ && busy())
        throw dao::Error(dao::Error::kLayerError, "the directory stays locked by another program");
}

namespace {

// What a creation or a copy leaves when killed: its file and SQLite's beside it.
const QRegularExpression &leftoverName()
{
    // Two forms: a creation's file, with at most a -journal beside it, and a copy of any file
    // name, which may also have -wal or -shm. The anchors and the exact 16 digits keep a user's
    // own hidden .tmp file from matching.
    static const QRegularExpression name(u"^\\.(" % QRegularExpression::escape(kFileName) %
                                         uR"(\.[0-9a-f]{16}\.tmp(-journal)?|.+\.copy-[0-9a-f]{16}\.tmp(-journal|-wal|-shm)?)$)");
    return name;
}

}  // namespace

int RemoveLeftovers(const QByteArray &directory, const std::function<void()> &alsoUnderLock)
{
    const DirectoryLock sweeping(directory, LOCK_EX);
    if (!sweeping.locked())
        return 0;  // something is under way, or the file system has no such locks
    int removed = 0;
    // Whatever stops the sweep is swallowed, so that alsoUnderLock still runs. The call itself
    // stands outside the try, and the lock's destructor releases the lock even when it throws.
    try {
        const QDir dir(QFile::decodeName(directory));
        // The pattern only narrows the listing; leftoverName() decides. Hidden is needed because
        // the names begin with a dot.
        const QStringList names = dir.entryList({QStringLiteral(".*.tmp*")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            if (!leftoverName().match(name).hasMatch())
                continue;
            struct stat info;
            const QByteArray native = QFile::encodeName(dir.filePath(name));
            // lstat, so that a symbolic link with a matching name is left alone.
            if (::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(native.constData()) == 0)
                ++removed;
        }
    } catch (...) {
    }
    if (alsoUnderLock)
        alsoUnderLock();
    return removed;
}

}  // namespace store::detail
