#include "store/file_ops.h"

#include "dao/dao.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store::detail {

[[noreturn]] void FailFile(const QString &what, int error)
{
    throw dao::Error(dao::Error::kLayerError,
                     (what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

// lstat, so that even a dangling symbolic link counts as taken.
bool NameTaken(const QByteArray &name)
{
    struct stat info;
    if (::lstat(name.constData(), &info) == 0)
        return true;
    if (errno != ENOENT)
        FailFile(QStringLiteral("cannot look at %1").arg(QFile::decodeName(name)), errno);
    return false;
}

// Moves from into to unless to exists; never replaces a file.
void MoveNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        FailFile(QStringLiteral("cannot put %1 in place").arg(QFile::decodeName(to)), errno);
    // File systems without RENAME_NOREPLACE: link() refuses an existing name too.
    if (::link(from.constData(), to.constData()) != 0)
        FailFile(QStringLiteral("cannot put %1 in place").arg(QFile::decodeName(to)), errno);
    ::unlink(from.constData());
}

// Makes the new directory entry durable; a failure here cannot undo a file
// that is already in place, so it is not reported.
void SyncDirectoryOf(const QByteArray &name)
{
    const int slash = name.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace store::detail
