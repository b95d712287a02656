#include "store/backup.h"

#include "dao/dao.h"
#include "store/customer_db.h"
#include "store/file_ops.h"
#include "store/trouble.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace store {
namespace {

using detail::FailFile;

// A name for a file made beside path and moved onto it when whole. Not the
// pattern of a creation's temporary file, which a later creation may sweep.
QString TempNameBeside(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral(".%1.copy-%2.tmp")
                                   .arg(info.fileName())
                                   .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
}

void RemoveQuietly(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    ::unlink((native + "-journal").constData());
}

bool SameFile(const QString &a, const QString &b)
{
    struct stat one, two;
    return ::stat(QFile::encodeName(a).constData(), &one) == 0 && ::stat(QFile::encodeName(b).constData(), &two) == 0 &&
           one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// The copy at path is a customer list in one piece.
void RequireSoundCustomerList(const QString &path)
{
    dao::Database db = dao::DBEngine::Workspaces(0).OpenDatabase(path, dao::OpenOptions{.sqlFunctions = false});
    RequireCustomerTable(db);
    dao::Recordset check = db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"));
    const QString verdict = check.Eof() ? QString() : check.Fields(QStringLiteral("integrity_check")).Value();
    check.Close();
    db.Close();
    if (verdict != QStringLiteral("ok"))
        throw Failure(Trouble::NotACustomerList,
                      QStringLiteral("%1 fails the integrity check: %2").arg(path, verdict).toStdString());
}

// name.YYYYMMDD-HHMMSS.bak, or with -2, -3, ... when that is taken.
QByteArray KeptName(const QString &name)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString kept = n == 1 ? QStringLiteral("%1.%2.bak").arg(name, stamp)
                                    : QStringLiteral("%1.%2-%3.bak").arg(name, stamp).arg(n);
        const QByteArray native = QFile::encodeName(kept);
        if (!detail::NameTaken(native))
            return native;
    }
}

}  // namespace

void BackUpCustomerList(const QString &target)
{
    if (SameFile(target, kFileName))
        throw dao::Error(dao::Error::kLayerError, "a backup cannot be written over the customer list itself");
    const QString temp = TempNameBeside(target);
    dao::DBEngine::Workspaces(0).CopyDatabase(kFileName, temp);
    try {
        RequireSoundCustomerList(temp);
        const QByteArray native = QFile::encodeName(target);
        if (::rename(QFile::encodeName(temp).constData(), native.constData()) != 0)
            FailFile(QStringLiteral("cannot put %1 in place").arg(target), errno);
        detail::SyncDirectoryOf(native);
    } catch (...) {
        RemoveQuietly(temp);
        throw;
    }
}

QString RestoreCustomerList(const QString &backup)
{
    dao::Workspace &workspace = dao::DBEngine::Workspaces(0);
    const QString temp = TempNameBeside(kFileName);
    workspace.CopyDatabase(backup, temp);
    const QByteArray file = QFile::encodeName(kFileName);
    const QByteArray journal = file + "-journal";
    const QByteArray tempNative = QFile::encodeName(temp);
    try {
        RequireSoundCustomerList(temp);
        QByteArray kept;
        if (detail::NameTaken(file)) {
            // Taking the old file's write lock first rolls back a journal a
            // crash left beside it, into the file it belongs to; held until the
            // restored copy is in place, it keeps every writer out meanwhile.
            // A file that is no database has no journal of its own to roll back.
            dao::Database old;
            try {
                old = workspace.OpenDatabase(kFileName, dao::OpenOptions{.sqlFunctions = false});
                old.Execute(QStringLiteral("BEGIN EXCLUSIVE"));
            } catch (const dao::Error &e) {
                if (!e.IsNotADatabase())
                    throw;
                old = dao::Database();
            }
            kept = KeptName(kFileName);
            if (::link(file.constData(), kept.constData()) != 0)
                FailFile(QStringLiteral("cannot keep %1 as %2").arg(kFileName, QFile::decodeName(kept)), errno);
            if (::rename(tempNative.constData(), file.constData()) != 0) {
                const int error = errno;
                ::unlink(kept.constData());
                FailFile(QStringLiteral("cannot put the restored list in place"), error);
            }
            old = dao::Database();  // rolls back the empty transaction; the lock goes with it
        } else {
            // A journal without its file belongs to no list; beside the restored
            // one SQLite would take it for that file's own.
            if (detail::NameTaken(journal)) {
                kept = KeptName(QFile::decodeName(journal));
                if (::rename(journal.constData(), kept.constData()) != 0)
                    FailFile(QStringLiteral("cannot move the journal aside"), errno);
            }
            detail::MoveNoReplace(tempNative, file);
        }
        detail::SyncDirectoryOf(file);
        return QFile::decodeName(kept);
    } catch (...) {
        RemoveQuietly(temp);
        throw;
    }
}

}  // namespace store
