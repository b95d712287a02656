#include "files/replacing_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Six characters as QTemporaryFile makes them for XXXXXX.
bool TemporarySuffix(QStringView s)
{
    if (s.size() != 6)
        return false;
    for (QChar c : s)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// The copies beside target that killed writers left: each writer holds a
// lock on its copy, so one nobody holds is nobody's.
void SweepLeftovers(const QFileInfo &target)
{
    const QDir dir = target.absoluteDir();
    const QString prefix = u'.' + target.fileName() + u'.';
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix) || !TemporarySuffix(QStringView(name).sliced(prefix.size())))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::stat(path.constData(), &named) == 0 && SameFile(named, held))
            ::unlink(path.constData());
        ::close(fd);
    }
}

// Locks the new copy for as long as it is open. A sweep that met the copy
// between its making and the lock may have removed it: then it is given up.
bool LockAsOurs(QTemporaryFile &file)
{
    const int fd = int(file.handle());
    struct stat held {
    }, named{};
    return ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
           ::stat(QFile::encodeName(file.fileName()).constData(), &named) == 0 && SameFile(named, held);
}

// A new file gets the permissions a plain file would get (0666 less the
// umask), a replaced one keeps its own, as QSaveFile does.
QFileDevice::Permissions PermissionsFor(const QString &path)
{
    if (QFileInfo::exists(path))
        return QFile::permissions(path);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QFileDevice::Permissions permissions;
    const std::pair<mode_t, QFileDevice::Permission> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner},  {S_IWUSR, QFileDevice::WriteOwner}, {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup}, {S_IROTH, QFileDevice::ReadOther},  {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto &[bit, permission] : bits)
        if (!(mask & bit))
            permissions |= permission;
    if (permissions & QFileDevice::ReadOwner)
        permissions |= QFileDevice::ReadUser;
    if (permissions & QFileDevice::WriteOwner)
        permissions |= QFileDevice::WriteUser;
    return permissions;
}

}  // namespace

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

ReplacingFile::ReplacingFile(const QString &path) : target_(path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        target_ = info.symLinkTarget();
}

ReplacingFile::~ReplacingFile() = default;

QString ReplacingFile::Open()
{
    const QFileInfo target(target_);
    if (target.isDir())
        return SystemError(EISDIR);
    SweepLeftovers(target);
    const QString pattern = target.absoluteDir().filePath(u'.' + target.fileName() + QStringLiteral(".XXXXXX"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        copy_ = std::make_unique<QTemporaryFile>(pattern);
        if (!copy_->open())
            return copy_->errorString();
        if (LockAsOurs(*copy_))
            return {};
    }
    copy_.reset();
    return SystemError(EAGAIN);
}

QString ReplacingFile::Commit()
{
    if (!copy_)
        return SystemError(EBADF);
    if (!copy_->flush())
        return copy_->errorString();
    // The copy may also have been written by its name (libxlsxwriter): the
    // file's own descriptor is synced, so it is its bytes that go to disk.
    const int fd = ::open(QFile::encodeName(copy_->fileName()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SystemError(errno);
    const int synced = ::fsync(fd);
    const int syncError = errno;
    ::close(fd);
    if (synced != 0)
        return SystemError(syncError);
    if (!QFile::setPermissions(copy_->fileName(), PermissionsFor(target_)))
        return SystemError(EPERM);
    if (::rename(QFile::encodeName(copy_->fileName()).constData(),
                 QFile::encodeName(QFileInfo(target_).absoluteFilePath()).constData()) != 0)
        return SystemError(errno);
    copy_->setAutoRemove(false);  // it is the file now
    return {};
}

}  // namespace files
